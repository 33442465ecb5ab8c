#pragma once
// The colour chart window ("Custom Color Charts"): a hue chosen by name, by angle or on
// the hue strip, the chart of that hue page, printed as an L*a*b* bitmap through the
// print callback and saved as a spot colour list.

#include <filesystem>

#include "colour/colour_engine.h"
#include "platform/ui.h"
#include "platform/ui/form.h"
#include "profiles/gma_windows/colour_chart.h"
#include "profiles/gma_windows/gma_window_list.h"

namespace quendra::profiles {

class TColourChart : public platform::ui::Form {
public:
    // hostDir: the host program directory (the list goes to its Profiles\ColorCharts);
    // rememberedProfile: its name starts the proposed chart name.
    TColourChart(platform::Ui& ui, colour::ColourEngine& engine, std::filesystem::path hostDir,
                 std::filesystem::path rememberedProfile, PrintCallback print);

    double hue() const;
    std::string chartName() const;   // "Cyan (180)"
    // The spot colour list last saved (empty before).
    const std::filesystem::path& savedList() const { return saved_; }

    // Event handlers.
    void HueChange();
    void StandardColorsChange();
    void StripMouseDown(int x, int y);
    void StripMouseMove(int x, int y);
    void StripMouseUp(int x, int y);
    void PrintClick();

private:
    void drawChart();
    void drawStrip();
    platform::Ui& ui_;
    colour::ColourEngine& engine_;
    std::filesystem::path hostDir_, remembered_, saved_;
    PrintCallback print_;
    bool dragging_ = false;
};

// A chart name that is a plain file name: not empty, no folder part, not "." or "..".
bool isPlainFileName(std::string_view name);

}  // namespace quendra::profiles
