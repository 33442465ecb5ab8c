#pragma once
// The settings dialog "Printer Settings": the driver's main window. Its pages show the
// settings record (Show) and write it back, some fields at once and the rest at Collect;
// while Show runs (the refresh flag) no control writes into the record. It also carries
// the custom media form's two pages, and the Advanced menu of test prints and switches.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/form.h"
#include "plugin/driver.h"
#include "plugin/presets.h"
#include "settings_ui/forms/custom_media_form.h"

namespace quendra::settings_ui {

// The Dither page's texts of a method (0 ... 5); none outside that range.
struct DitherTexts {
    std::string_view name, description;
};
std::optional<DitherTexts> ditherTexts(int ditherType);

// "GCR ID: " + the hash h := h * 131 + byte over the 40 bytes of the block, from 0.
std::string gcrIdText(const plugin::UcrSettings& ucr);

// The Dither page's preview: the source picture screened by the method and noise of the
// screening state, one dot = 0 and no dot = 255 per channel.
platform::Bitmap ditherPreview(separation::ScreeningState& screening, int ditherType, const double (&angles)[8],
                               const platform::Bitmap& source, bool singleChannel);

class Tfsettings : public platform::ui::Form {
public:
    explicit Tfsettings(plugin::Driver& driver);

    // Fills every page from the settings record.
    void Show();
    // Writes the fields that are not written at once.
    void Collect();

    // Opens the page of that name ("TabSize"), or the one with that caption ("Page Size").
    // False when the dialog has none.
    bool activatePage(std::string_view page);

    // The profile library browser (selector 24): true when a profile was chosen and
    // made current. Set by whoever opens the dialog; without it the button says so.
    std::function<bool()> selectProfile;
    // The paths dialog; without it the button says it is not available.
    std::function<void()> setPaths;
    // The GMA preview (selector 11).
    std::function<void()> editGmaWindow;
    // The black-generation editor (selector 12).
    std::function<void()> editBlackGeneration;

    // Event handlers.
    void PresetListChange();
    void StoreClick();
    void RemoveClick();
    void ModeClick(std::string_view printMode);
    void QueueListChange();
    void RipToFileClick();
    void FileNameBrowseClick();
    void QueueButtonClick(bool properties);
    void SelectProfileClick();
    void FindClosestClick();
    // The closest profile of the profile folder made the current one (false: none).
    bool findClosestProfile();
    void DitherMethodClick(int tag);
    void NoiseChange();
    void ChannelListClick();
    void AngleChange();
    void AnglesClick(bool defaults);
    void SolidClick();
    void GradientClick();
    void UcrPresetClick(int preset);
    void UcrModeClick(int mode);
    void CustomGcrClick();
    void DefaultGcrClick();
    void OKClick();
    void ResetDefaultClick();
    void MoreInfoClick(std::string_view topic);
    void ChartClick(std::string_view command);
    void SwitchClick(std::string_view item, bool separation::RunTimeSwitches::*flag);
    void DebugPrintModeClick();

private:
    void refreshDither();
    void refreshGcr();
    void drawCurve();
    void drawDitherPreview();
    void showProfileCheck();
    void showProfilePreviews();
    plugin::Driver& driver_;
    platform::Ui& ui_;
    std::unique_ptr<Tfcustommedia> media_;
    // The preview screens on its own state: its draws from the screening's generator
    // would otherwise change the noise of the next print.
    std::unique_ptr<separation::ScreeningState> previewScreening_;
    plugin::PresetList presets_;
    platform::Bitmap ditherSource_;
    bool refreshing_ = false;
    bool problem_ = false;
    std::string problemText_;
};

// Selectors 1 and 22: the dialog shown modally on the page asked for; OK saves the record
// in the registry. True when it closed with OK.
bool runSettingsDialog(plugin::Driver& driver, std::string_view page, std::function<bool()> selectProfile,
                       std::function<void()> editGmaWindow, std::function<void()> editBlackGeneration);

}  // namespace quendra::settings_ui
