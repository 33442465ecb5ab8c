#pragma once
// The GMA editor ("Gamut Mapping Editor V1.0"): a factory tool that shapes the colour
// engine's active GMA record by hand, shows its effect on a hue slice of the gamuts and
// on a preview picture, stores it in the profile sections [GMA_0] ... [GMA_9] and
// repairs the profile's gamut boundary.

#include <filesystem>
#include <optional>
#include <string>

#include "colour/colour_engine.h"
#include "platform/bitmap.h"
#include "platform/ui.h"
#include "platform/ui/form.h"
#include "profiles/gma_editor/gma_editor_pictures.h"
#include "profiles/gma_presets.h"

namespace quendra::plugin {
class Driver;
}

namespace quendra::profiles::gma_editor {

class Tfmakegma : public platform::ui::Form {
public:
    // profile may be empty ("Click to Load Profile"); preview may be null (the window
    // then shows an empty preview).
    Tfmakegma(platform::Ui& ui, colour::ColourEngine& engine, const std::filesystem::path& profile,
              const platform::Bitmap* preview);

    const std::filesystem::path& profilePath() const { return profile_; }
    int editMode() const { return mode_; }
    int currentHue() const { return hue_; }
    int selectedAnchor() const { return selected_; }
    bool wroteProfile() const { return wrote_; }
    colour::GmaRecord& record() { return engine_.gma.active; }

    // Event handlers.
    void FormShow();
    void FormKey(std::string_view key);
    void GraphMouseMove(int x, int y);
    void GraphMouseDown(int x, int y);
    void GraphMouseUp(int x, int y);
    void NudgeClick(int direction);
    void HueScroll();
    void GlobalChange(int global);
    void GlobalEndScroll();
    void DescChange();
    void IntentChange();
    void MethodChange();
    void ModeChange(int mode);
    void WriteClick();
    void ReadClick();
    void ClipboardClick();
    void ResetClick();
    void BackupClick();
    void RestoreClick();
    void SlotClick(int slot);
    void SlotStoreClick(int slot);
    void PresetClick(GmaPreset preset);
    void PresetReadClick(GmaPreset preset);
    void HueToolClick();
    void LTToolClick();
    void LSToolClick();
    void KPointToolClick();
    void ClearToolClick();
    void HToolClick();
    void H1ToolClick();
    void InspectClick();
    void LoadClick();
    void SliceMouseMove(int x, int y);
    void SliceMouseDown(int x, int y);
    void UpperBarMouseDown(int x, int y);
    void PreviewMouseDown(int x, int y);
    void PreviewRightClick();
    void DrawRGBClick();
    void ShowMappedClick();
    void OpenProfileClick();
    void EditCurrentClick();
    void CRTClick();
    void SetViewClick();
    void SetBlackPointClick();
    void ClearBlackLocusClick();
    void SmoothClick(bool hue, bool lightness);
    void SetMinAngleClick();
    void SaveGBDClick();
    void RecalcPolarClick();
    void TestBlackClick();
    void ProbeSwatchClick();
    void GetPreviewClick();
    void SetPreviewClick();

private:
    void refreshControls();
    void selectSection(std::string_view section);
    void redrawGraph(const GraphOverlay& overlay = {});
    void redrawSlice();
    void redrawPreview();
    void redrawAll();
    void setProbe(platform::Rgb colour);
    void loadProfile(const std::filesystem::path& path);
    void recordChanged();
    bool haveProfile();
    std::optional<double> askNumber(std::string_view caption, std::string_view prompt, std::string_view initial);

    platform::Ui& ui_;
    colour::ColourEngine& engine_;
    std::filesystem::path profile_;
    platform::Bitmap picture_;
    platform::Bitmap slice_;
    int mode_ = 0, hue_ = 0, hot_ = -1, selected_ = -1;
    bool dragging_ = false, refreshing_ = false, wrote_ = false;
    int minAngle_ = -45;
    std::optional<platform::Rgb> probe_;
};

// Opens the editor modally on `working` (the preview's record, made the engine's active
// one while the window is open), for the profile and with the preview picture. When
// it closes, working holds the edited record. True when the editor wrote to the profile
// (a record or the boundary): the caller then reloads it.
bool showGmaEditor(plugin::Driver& driver, colour::GmaRecord& working, const std::filesystem::path& profile,
                   const platform::Bitmap* preview = nullptr);

}  // namespace quendra::profiles::gma_editor
