/*
 * Opens modeless help windows, one for each request, and owns them until they can be freed.
 * createHelpPopup reads the topic and places the window; showHelp shows it and stores it in a list
 * that lives as long as the program. Losing focus or pressing Escape closes and hides a popup but
 * does not destroy it, because its own handler is still running; the next showHelp call removes
 * the closed ones.
 */
#include "settings_ui/forms/help_popup.h"

#include <algorithm>
#include <vector>

namespace quendra::settings_ui {

using platform::ui::Bounds;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

// 13303807 is the pale yellow (255, 255, 202).
constexpr FormDef kForm{"TfhelpPopup", "Help", 315, 308, "tool sizeable colour=255,255,202"};

const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::Label, "label_Shortcut", "", Bounds{8, 9, 210, 14}, "Shortcut:  Ctrl + S", "", "bold"},
        {Kind::SpeedButton, "SpeedButton2", "", Bounds{224, 4, 24, 22}, "?"},
        {Kind::SpeedButton, "SpeedButton3", "", Bounds{250, 4, 24, 22}, "*", "Animation"},
        {Kind::SpeedButton, "dPDFhelp", "", Bounds{276, 4, 34, 22}, "PDF", "More Information"},
        {Kind::Bevel, "Bevel1", "", Bounds{4, 30, 307, 2}},
        {Kind::Memo, "memo1", "", Bounds{6, 36, 303, 266}, "", "", "readonly colour=255,255,202"},
    };
    return table;
}

// The list owns the popups, since a modeless window outlives the call that showed it. Each popup
// keeps a reference to its Ui, which must therefore outlive it.
std::vector<std::unique_ptr<TfhelpPopup>>& openPopups() {
    static std::vector<std::unique_ptr<TfhelpPopup>> popups;
    return popups;
}

}  // namespace

TfhelpPopup::TfhelpPopup(platform::Ui& ui, const HelpTopic& topic, std::string_view topicName,
                         std::filesystem::path hostDir)
    : Form(kForm, layout()), ui_(ui), pdf_(topic.pdf), hostDir_(std::move(hostDir)) {
    description = "help popup";
    keyPreview = true;
    caption = topic.title + "  [" + std::string(topicName) + "]";
    (*this)["memo1"].text = topic.text;
    (*this)["label_Shortcut"].caption = topic.key;
    (*this)["dPDFhelp"].enabled = !pdf_.empty();
    (*this)["dPDFhelp"].onClick = [this] { dPDFhelpClick(); };
    // The handlers capture this, so the popup must stay at one address; it is held by unique_ptr
    // for that reason.
    onDeactivate = [this] { FormDeactivate(); };
    onKey = [this](std::string_view key) { FormKey(key); };
}

// The remembered text is the reader's command line after the program: the document
// (beside the host program) and what the reader makes of the rest, a page. Here the
// document goes to the desktop's reader as one argument; nothing passes through a shell.
void TfhelpPopup::dPDFhelpClick() {
    // Keeps the text before the first blank: "guide.pdf page=3" gives "guide.pdf". Without a
    // blank, find returns npos and the whole text is taken.
    const std::string document = pdf_.substr(0, pdf_.find(' '));
    if (document.empty()) return;
    std::filesystem::path path(document);
    if (path.is_relative()) path = hostDir_ / path;
    // The error code overload reports an unreadable path as "not a regular file" and does not
    // throw out of the click handler.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        ui_.messageDlg("The help document " + path.string() + " is missing.", platform::MsgType::Error,
                       platform::mbOK);
        return;
    }
    if (!ui_.startProgram({"xdg-open", path.string()}))
        ui_.messageDlg("No reader could be started for " + path.string() + " (xdg-open).", platform::MsgType::Error,
                       platform::mbOK);
}

void TfhelpPopup::FormDeactivate() {
    // Escape and a later loss of focus can both arrive here, and the test keeps the form from
    // being closed twice.
    if (!closed()) close(platform::ModalResult::Cancel);
    ui_.hideForm(*this);
}

void TfhelpPopup::FormKey(std::string_view key) {
    if (key == "Escape") FormDeactivate();
}

std::unique_ptr<TfhelpPopup> createHelpPopup(platform::Ui& ui, const std::filesystem::path& helpFile,
                                             std::string_view topic, std::optional<HelpAnchor> anchor,
                                             const std::filesystem::path& hostDir) {
    const HelpTopic t = readHelpTopic(helpFile, topic);
    // An empty title is how a topic that was not found shows itself, so null is returned after the
    // message.
    if (t.title.empty()) {
        ui.showMessage(std::string(topic) + " not found!");
        return nullptr;
    }
    auto popup = std::make_unique<TfhelpPopup>(ui, t, topic, hostDir);
    if (anchor) {
        // Lines up the popup's right edge with the anchor's: an anchor at x 400 with width 80 and
        // a popup 315 wide give 400 + 80 - 315 = 165.
        popup->left = anchor->x + anchor->width - popup->clientWidth;
        popup->top = anchor->y;
    } else {
        popup->centred = true;
    }
    return popup;
}

void showHelp(platform::Ui& ui, const std::filesystem::path& helpFile, std::string_view topic,
              std::optional<HelpAnchor> anchor, const std::filesystem::path& hostDir) {
    auto& popups = openPopups();
    // Popups that lost focus are freed here, never inside their own handlers.
    std::erase_if(popups, [](const std::unique_ptr<TfhelpPopup>& p) { return p->closed(); });
    auto popup = createHelpPopup(ui, helpFile, topic, anchor, hostDir);
    if (!popup) return;
    ui.showForm(*popup);
    // Moving the pointer into the list leaves the popup object where it is, so the window already
    // on show stays valid.
    popups.push_back(std::move(popup));
}

}  // namespace quendra::settings_ui
