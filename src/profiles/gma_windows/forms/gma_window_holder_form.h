#pragma once
// The window holder ("GMA Window List"): the GMA windows drawn in its panel, moved by
// their top panels (snapping to each other), toggled small or large, and clicked to hand
// their record to the GMA preview. The preview's commands that the holder offers ("Add
// all Presets", "Edit Current", "Print Samples") are hooks the preview sets.

#include <filesystem>
#include <functional>
#include <optional>

#include "colour/colour_engine.h"
#include "platform/ui.h"
#include "platform/ui/form.h"
#include "profiles/gma_windows/gma_window_list.h"

namespace quendra::profiles {

class TGmaWindowHolder : public platform::ui::Form {
public:
    // The list lives as long as the driver; the holder shows it. hostDir: the initial
    // folder of the file dialogs; rememberedProfile: the profile whose colour data the
    // engine loaded last (its file name goes into saved lists).
    TGmaWindowHolder(platform::Ui& ui, colour::ColourEngine& engine, GmaWindowList& list,
                     std::filesystem::path hostDir, std::filesystem::path rememberedProfile);

    // The GMA preview's commands.
    std::function<void()> onAddAll, onEditCurrent, onPrintSamples;

    // The preview added a window to the list: update the holder and redraw.
    void windowAdded();
    // Redraws the panel and the status bar from the list.
    void refresh();
    // Opens a window-list file (no dialog); false when nothing was loaded.
    bool openWindowList(const std::filesystem::path& file);
    void saveWindowList(const std::filesystem::path& file);

    // Event handlers.
    void ClearClick();
    void OpenClick();
    void SaveClick();
    void TileClick();
    void FormResize();
    void CascadeClick();
    void SmallClick();
    void LargeClick();
    void PanelMouseDown(int x, int y);
    void PanelMouseMove(int x, int y);
    void PanelMouseUp(int x, int y);

private:
    std::optional<std::size_t> windowAt(int x, int y) const;
    int layOutToolBar();
    void drawPanel();
    platform::Ui& ui_;
    colour::ColourEngine& engine_;
    GmaWindowList& list_;
    std::filesystem::path hostDir_, remembered_;
    std::optional<std::size_t> dragging_;
    int dragDx_ = 0, dragDy_ = 0;
};

}  // namespace quendra::profiles
