/*
 * Turns one table of folder settings into a row of label, edit and browse button for each, and
 * carries text between the edits and the registry. The value name of a setting is the key
 * throughout: it forms the names of the controls and is passed on when a path is read, defaulted
 * or saved. Loading, browsing and restoring the defaults change only the form; storing happens in
 * OKClick alone.
 */
#include "profiles/forms/paths_form.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "plugin/path_settings.h"

namespace quendra::profiles {

using platform::ModalResult;
using platform::ui::Bounds;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"Tfpaths", "System Path Editor", 470, 420, "centred"};

struct PathField {
    std::string_view value, label, group;
};
// Settings of one group must stay together, because the layout restarts its row count whenever the
// group changes. The group must also be the name of one of the boxes made there.
constexpr PathField kFields[] = {
    {"DocumentDir", "Documents:", "WorkGroup"}, {"ImageDir", "Images:", "WorkGroup"},
    {"EMFDir", "Layer Files", "WorkGroup"},     {"ProfileDir", "Profiles:", "SystemGroup"},
    {"DataDir", "Data Files:", "SystemGroup"},  {"CacheDir", "Cached:", "SystemGroup"},
    {"TempDir", "Temp Files:", "SystemGroup"},  {"RipDir", "Ripped Files:", "OutputGroup"},
    {"CutDir", "Cutfiles:", "OutputGroup"},     {"SpoolDir", "Spool Files:", "OutputGroup"},
};

// Names that outlive the table: the controls keep string_views into them.
std::vector<std::string>& names() {
    // Three names per setting in a fixed order, so those of setting i are at i * 3, i * 3 + 1 and
    // i * 3 + 2. The list is finished before anything refers to it and must not change later,
    // since growing it could move the strings.
    static std::vector<std::string> n = [] {
        std::vector<std::string> v;
        for (const PathField& f : kFields) {
            v.push_back("Label" + std::string(f.value));
            v.push_back(pathEditName(f.value));
            v.push_back("Browse" + std::string(f.value));
        }
        return v;
    }();
    return n;
}

const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table = [] {
        std::vector<ControlDef> t{
            {Kind::GroupBox, "WorkGroup", "", Bounds{8, 8, 454, 100}, "Work files"},
            {Kind::GroupBox, "SystemGroup", "", Bounds{8, 114, 454, 126}, "System Files"},
            {Kind::GroupBox, "OutputGroup", "", Bounds{8, 246, 454, 100}, "Output"},
        };
        int row = 0;
        std::string_view group;
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            const PathField& f = kFields[i];
            if (f.group != group) group = f.group, row = 0;
            // Rows are 26 apart within their box: the fourth starts at 20 + 3 * 26 = 98 and its
            // edit ends at 120, inside the 126 of the system box. A further row needs a taller
            // box.
            const int y = 20 + row++ * 26;
            t.push_back({Kind::Label, names()[i * 3], f.group, Bounds{10, y + 3, 90, 16}, f.label});
            t.push_back({Kind::Edit, names()[i * 3 + 1], f.group, Bounds{104, y, 300, 22}});
            t.push_back({Kind::SpeedButton, names()[i * 3 + 2], f.group, Bounds{410, y, 32, 22}, "...",
                         kSelectPath});
        }
        t.push_back({Kind::Button, "DefaultButton", "", Bounds{8, 360, 150, 28}, "Restore Factory Settings"});
        t.push_back({Kind::Button, "OKButton", "", Bounds{246, 360, 104, 28}, "Update Paths", "", "bold"});
        t.push_back({Kind::Button, "CancelButton", "", Bounds{358, 360, 104, 28}, "Forget It", "", "modal=cancel"});
        return t;
    }();
    return table;
}

}  // namespace

std::string pathEditName(std::string_view valueName) { return "Edit" + std::string(valueName); }

Tfpaths::Tfpaths(platform::Registry& registry, const platform::Folders& folders, platform::Ui& ui)
    : Form(kForm, layout()), registry_(registry), folders_(folders), ui_(ui) {
    description = "paths dialog";
    (*this)["DefaultButton"].onClick = [this] { DefaultClick(); };
    (*this)["OKButton"].onClick = [this] { OKClick(); };
    // The captured view points into the constant table, so it stays valid for as long as the
    // handler exists.
    for (const PathField& f : kFields)
        (*this)["Browse" + std::string(f.value)].onClick = [this, v = f.value] { BrowseClick(v); };
    onShow = [this] { FormShow(); };
    // Also called here, so the edits hold the stored paths before the form is first shown.
    FormShow();
}

void Tfpaths::FormShow() {
    for (const PathField& f : kFields) {
        platform::ui::Control& e = (*this)[pathEditName(f.value)];
        e.text = plugin::getPath(registry_, folders_, f.value);
        // The hint keeps the path as it was loaded; browsing and the defaults change only the
        // text.
        e.hint = e.text;
    }
    changed();
}

void Tfpaths::DefaultClick() {
    // Nothing is stored yet, so cancelling afterwards leaves the registry as it was.
    for (const PathField& f : kFields) (*this)[pathEditName(f.value)].text = plugin::defaultPath(folders_, f.value);
    changed();
}

void Tfpaths::BrowseClick(std::string_view valueName) {
    platform::ui::Control& e = (*this)[pathEditName(valueName)];
    // The browser starts from the text in the edit, stored or not. Without a chosen folder the
    // edit stays unchanged.
    if (auto folder = ui_.folderDialog(kSelectPath, e.text)) {
        e.text = *folder;
        changed();
    }
}

void Tfpaths::OKClick() {
    if (ui_.messageDlg(kUpdatePaths, platform::MsgType::Confirmation, platform::mbYesNo) == ModalResult::Yes) {
        for (const PathField& f : kFields) {
            const std::string text = (*this)[pathEditName(f.value)].text;
            // With an error code the test does not throw: a path that cannot be examined counts as
            // not being there and leads to the question. Empty text skips the question and is
            // saved as it is. Refusing one folder leaves out that setting only.
            std::error_code ec;
            // A folder that is not there is made only when the user says so.
            if (!text.empty() && !std::filesystem::is_directory(text, ec) &&
                ui_.messageDlg("The folder " + text + " does not exist.\rDo you want to create it?",
                               platform::MsgType::Confirmation, platform::mbYesNo) != ModalResult::Yes)
                continue;
            plugin::savePath(registry_, f.value, text);
        }
    }
    // Reached after either answer, so a true result from editPaths means that the button was
    // pressed and not that paths were stored.
    close(ModalResult::OK);
}

bool editPaths(platform::Registry& registry, const platform::Folders& folders, platform::Ui& ui) {
    Tfpaths form(registry, folders, ui);
    return ui.showModal(form) == ModalResult::OK;
}

}  // namespace quendra::profiles
