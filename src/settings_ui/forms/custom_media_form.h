#pragma once
// The custom media form: the printer-mode and media fields of the settings record on
// two pages, "Properties" and "Page Size". The settings dialog takes the pages over and
// drives the form through Show and Collect; on its own it has OK and Cancel.

#include <functional>

#include "platform/ui.h"
#include "platform/ui/form.h"
#include "model/records.h"

namespace quendra::settings_ui {

// A numeric edit that holds millimetres and shows them in millimetres or inches.
class TmmNumEdit {
public:
    explicit TmmNumEdit(platform::ui::Control& edit) : edit_(edit) {}
    void setMillimetres(double mm);
    // The millimetres the edit holds; none when its text is not a number.
    std::optional<double> millimetres() const;
    void setInches(bool inches);
    bool inches() const { return inches_; }
    // The user typed: the value is what the text says from now on.
    void textTyped() { typed_ = true; }

private:
    platform::ui::Control& edit_;
    double mm_ = 0;
    bool inches_ = false, typed_ = false;
};

class Tfcustommedia : public platform::ui::Form {
public:
    Tfcustommedia(plugin::DriverSettings& settings, platform::Ui& ui);
    // The pages shown inside another window (rows from customMediaPages): the handlers
    // work on that window's controls.
    Tfcustommedia(plugin::DriverSettings& settings, platform::Ui& ui, platform::ui::Form& host);

    // Fills the controls from the settings record.
    void Show();
    // Writes the controls into the settings record; a failed read installs the print defaults.
    void Collect();

    // The settings dialog's Collect and Show, and its Show (set by the dialog that embeds
    // the pages; on their own the form's).
    std::function<void()> collectAndShow = [this] {
        Collect();
        Show();
    };
    std::function<void()> showSettings = [this] { Show(); };

    // Event handlers.
    void InkSetListChange();
    void SpinChange();
    void InksetNumberChange();
    void PresetClick(std::string_view printMode);
    void PrinterWidthChange();
    void MediaClick();
    void PaperListClick();
    void OrientationClick();
    void UnitClick();

private:
    Tfcustommedia(plugin::DriverSettings& settings, platform::Ui& ui, platform::ui::Form* host);
    void drawInkPicture();
    platform::ui::Form& host_;
    plugin::DriverSettings& settings_;
    platform::Ui& ui_;
    TmmNumEdit pageWidth_, pageHeight_;
    bool refreshing_ = false, landscape_ = false;
};

// The rows of the form's two pages for another window's page control, "Page Size" first.
std::vector<platform::ui::ControlDef> customMediaPages(std::string_view pageControl);

// The form on its own: OK collects into the record, anything else leaves it as it was.
bool editCustomMedia(platform::Ui& ui, plugin::DriverSettings& settings);

}  // namespace quendra::settings_ui
