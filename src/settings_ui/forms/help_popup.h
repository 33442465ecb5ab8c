#pragma once
// The help popup (`TfhelpPopup`): a small yellow window with the help text of one topic
// next to the "More Info..." button that asked for it, and a button that opens the
// topic's longer document. It closes when it loses focus or on Escape.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui.h"
#include "platform/ui/form.h"
#include "settings_ui/help_file.h"

namespace quendra::settings_ui {

class TfhelpPopup : public platform::ui::Form {
public:
    TfhelpPopup(platform::Ui& ui, const HelpTopic& topic, std::string_view topicName,
                std::filesystem::path hostDir);

    void dPDFhelpClick();
    void FormDeactivate();
    void FormKey(std::string_view key);

    const std::string& pdf() const { return pdf_; }

private:
    platform::Ui& ui_;
    std::string pdf_;
    std::filesystem::path hostDir_;
};

// Where the popup goes: the anchor's top-left corner on the screen and its width.
struct HelpAnchor {
    int x = 0, y = 0, width = 0;
};

// ShowHelp: the popup for the topic, shown without waiting (modeless) and kept until it
// closes; none, after the message "<topic> not found!", for a topic the file lacks.
std::unique_ptr<TfhelpPopup> createHelpPopup(platform::Ui& ui, const std::filesystem::path& helpFile,
                                             std::string_view topic, std::optional<HelpAnchor> anchor,
                                             const std::filesystem::path& hostDir);
void showHelp(platform::Ui& ui, const std::filesystem::path& helpFile, std::string_view topic,
              std::optional<HelpAnchor> anchor, const std::filesystem::path& hostDir);

}  // namespace quendra::settings_ui
