#pragma once
// The "Monitor Calibration Tool": edits the driver's monitor record (primaries, gammas,
// white, flare, field brightness, flare ratio, palette level) with a visual gamma match
// and the list of named setups of "Monitors.ini". Preview applies the record to the
// colour engine; Apply also stores it as [MON_0]; Reset and Cancel put back the record
// the window opened with.

#include <functional>

#include "platform/ui/form.h"
#include "plugin/driver.h"
#include "plugin/monitor_settings.h"

namespace quendra::plugin {

inline constexpr int kMonitorFormHeight = 385, kMonitorFormGammaHeight = 600;
inline constexpr int kFieldBrightnessBarMax = 80;

class Tfmonitor : public platform::ui::Form {
public:
    // onPreview: redraws the GMA preview window after the record was applied (may be empty).
    Tfmonitor(Driver& driver, std::function<void()> onPreview);

    const MonitorRecord& backup() const { return backup_; }

    // Event handlers.
    void FormShow();
    void GammaClick();
    void GammaScrollChange(int channel);
    void GammaScrollEnd(int channel);
    void FieldBrightnessChange();
    void FlareRatioChange();
    void PaletteChange();
    void ContrastClick(int step);
    void SaturationClick(int step);
    void MonitorListClick();
    void AddClick();
    void EditListClick();
    void ApplyClick();
    void ResetClick();
    void CancelClick();

    // Reads the fields into the record and applies it; false (and a message, the record
    // unchanged) when the fields make the conversion singular.
    bool Preview();

private:
    void nudgeBar(const std::string& name, int step, void (Tfmonitor::*showField)());
    void fillFields();
    void fillList(int select);
    void showSums();
    void drawGammaPatches();
    bool readFields(MonitorRecord& r);

    Driver& driver_;
    std::function<void()> onPreview_;
    MonitorRecord backup_;
    std::vector<MonitorSetup> setups_;   // the list's entries with their sections
};

// Opens the tool modally on the driver's monitor record; true when it closed with Apply.
// onPreview is called after every Preview (the GMA preview's redraw).
bool showMonitorTool(Driver& driver, std::function<void()> onPreview);

}  // namespace quendra::plugin
