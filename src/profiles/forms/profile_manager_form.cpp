/*
 * Shows the profiles of one folder as a filtered tree with details of the chosen one, and starts
 * other programs to compile, open or update them. fillFilters scans the folder into profiles_,
 * buildTree filters that into tree_, and showProfile fills the details. The rows of tree_ hold
 * indexes into profiles_, so each scan must be followed by a new tree before a row is used. The
 * chosen path is kept in the hidden SelectedFile label, where the handlers and selectProfile read
 * it.
 */
#include "profiles/forms/profile_manager_form.h"

#include "profiles/forms/paths_form.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "plugin/activation.h"
#include "plugin/driver.h"
#include "plugin/settings.h"
#include "profiles/profile_info.h"
#include "profiles/profile_previews.h"
#include "separation/separation_tables.h"

namespace quendra::profiles {

namespace fs = std::filesystem;
using platform::ModalResult;
using platform::MsgType;
using platform::ui::Bounds;
using platform::ui::Control;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"Tfprofilemanager", "Profile Manager V2.0 - Quendra Pro colour library", 800, 560,
                        "centred sizeable"};

// The position is the link to the library functions: list f of filterLists fills filter f, and the
// choices go to the tree builder in this same order.
constexpr const char* kFilters[kFilterCount] = {"PrinterFilter", "MediaFilter", "InkFilter", "InkSetFilter",
                                                "ResolutionFilter"};

const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::MenuItem, "FileMenu", "", {}, "&File"},
        {Kind::MenuItem, "OpenProfileItem", "FileMenu", {}, "Open Profile"},
        {Kind::MenuItem, "WebUpdateItem", "FileMenu", {}, "Web Update"},
        {Kind::MenuItem, "CompileItem", "FileMenu", {}, "Compile Profile"},
        {Kind::MenuItem, "OpenFileItem", "FileMenu", {}, "Open File"},
        {Kind::MenuItem, "ExitItem", "FileMenu", {}, "Exit"},
        {Kind::MenuItem, "OptionsMenu", "", {}, "&Options"},
        {Kind::MenuItem, "SetPathsItem", "OptionsMenu", {}, "Set Paths"},
        {Kind::MenuItem, "FlushItem", "OptionsMenu", {}, "Flush Cached Data"},
        {Kind::SpeedButton, "IntroduceButton", "", Bounds{8, 6, 140, 26}, "Introduce New Profile"},
        {Kind::SpeedButton, "WebUpdateButton", "", Bounds{152, 6, 96, 26}, "Web Update"},
        {Kind::SpeedButton, "CompileButton", "", Bounds{252, 6, 86, 26}, "Compile"},
        {Kind::SpeedButton, "ExpandButton", "", Bounds{342, 6, 90, 26}, "Expand All"},
        {Kind::SpeedButton, "CollapseButton", "", Bounds{436, 6, 96, 26}, "Collapse All"},
        {Kind::SpeedButton, "ResetButton", "", Bounds{536, 6, 70, 26}, "Reset"},
        {Kind::ComboBox, "PrinterFilter", "", Bounds{8, 40, 150, 22}},
        {Kind::ComboBox, "MediaFilter", "", Bounds{164, 40, 150, 22}},
        {Kind::ComboBox, "InkFilter", "", Bounds{320, 40, 150, 22}},
        {Kind::ComboBox, "InkSetFilter", "", Bounds{476, 40, 150, 22}},
        {Kind::ComboBox, "ResolutionFilter", "", Bounds{632, 40, 160, 22}},
        {Kind::TreeView, "ProfileTree", "", Bounds{8, 70, 380, 418}},
        {Kind::GroupBox, "DetailsGroup", "", Bounds{396, 66, 396, 422}, "Profile"},
        {Kind::Memo, "InfoMemo", "DetailsGroup", Bounds{10, 18, 376, 194}, "", "", "readonly colour=255,255,255"},
        {Kind::Label, "GamutCaption", "DetailsGroup", Bounds{10, 216, 150, 16}, "Gamut Diagram"},
        {Kind::Image, "GamutImage", "DetailsGroup", Bounds{10, 234, 150, 150}},
        {Kind::Label, "CurvesCaption", "DetailsGroup", Bounds{200, 216, 180, 16}, "Tone Reproduction Curves"},
        {Kind::Image, "CurvesImage", "DetailsGroup", Bounds{200, 234, 150, 150}},
        {Kind::CheckBox, "CompiledBox", "DetailsGroup", Bounds{10, 394, 90, 20}, "Compiled", "", "disabled"},
        {Kind::Label, "NotCompiledLabel", "DetailsGroup", Bounds{110, 396, 160, 16}, "Not compiled yet!", "",
         "bold font=255,0,0 hidden"},
        {Kind::Label, "SelectedFile", "", Bounds{8, 496, 10, 10}, "", "", "hidden"},
        {Kind::Button, "SelectButton", "", Bounds{612, 496, 86, 28}, "Select", "", "bold disabled"},
        {Kind::Button, "CancelButton", "", Bounds{706, 496, 86, 28}, "Cancel", "", "modal=cancel"},
        {Kind::StatusBar, "StatusCount", "", Bounds{0, 536, 200, 24}},
        {Kind::StatusBar, "StatusPath", "", Bounds{200, 536, 600, 24}},
    };
    return table;
}

// The lengths are compared first, because std::equal reads as many characters from b as a has. The
// casts are needed since tolower is undefined for negative values, which a plain char can hold.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// On Linux this link leads to the executable of the running process, not to a library loaded into
// it. If it cannot be read the result is an empty path.
fs::path runningProgramDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

}  // namespace

Tfprofilemanager::Tfprofilemanager(plugin::Driver& driver, fs::path folder)
    : Form(kForm, layout()), programDir(runningProgramDir()), driver_(driver), folder_(std::move(folder)) {
    description = "profile manager";
    for (const char* f : kFilters) (*this)[f].onChange = [this] { FilterChange(); };
    (*this)["ProfileTree"].onChange = [this] { TreeChange(); };
    (*this)["SelectButton"].onClick = [this] { SelectClick(); };
    (*this)["CompileButton"].onClick = [this] { CompileClick(); };
    (*this)["CompileItem"].onClick = [this] { CompileClick(); };
    (*this)["IntroduceButton"].onClick = [this] { IntroduceClick(); };
    (*this)["OpenProfileItem"].onClick = [this] { IntroduceClick(); };
    (*this)["WebUpdateButton"].onClick = [this] { WebUpdateClick(); };
    (*this)["WebUpdateItem"].onClick = [this] { WebUpdateClick(); };
    (*this)["OpenFileItem"].onClick = [this] { OpenFileClick(); };
    (*this)["FlushItem"].onClick = [this] { FlushClick(); };
    (*this)["SetPathsItem"].onClick = [this] { SetPathsClick(); };
    (*this)["ResetButton"].onClick = [this] { ResetClick(); };
    (*this)["ExpandButton"].onClick = [this] { ExpandClick(); };
    (*this)["CollapseButton"].onClick = [this] { CollapseClick(); };
    (*this)["ExitItem"].onClick = [this] { close(ModalResult::Cancel); };
    // The empty path puts the buttons, pictures and texts into their state without a profile. The
    // scan must then come before the tree that is built from it.
    showProfile("");
    fillFilters();
    buildTree();
}

const std::string& Tfprofilemanager::selectedFile() const { return (*this)["SelectedFile"].caption; }

void Tfprofilemanager::fillFilters() {
    // Reads the folder again and sets each filter to its first entry, so earlier choices are lost.
    // Each list must have at least one entry, since front() is taken without a test.
    profiles_ = scanLibrary(folder_);
    const auto lists = filterLists(profiles_);
    for (int f = 0; f < kFilterCount; ++f) {
        Control& c = (*this)[kFilters[f]];
        c.items = lists[static_cast<std::size_t>(f)];
        c.itemIndex = 0;
        c.text = c.items.front();
    }
    changed();
}

void Tfprofilemanager::buildTree() {
    // An entry for each filter is needed even when nothing is chosen, as the meaning lies in the
    // position; an empty string stands in then.
    std::vector<std::string> selected;
    for (const char* f : kFilters) {
        const Control& c = (*this)[f];
        selected.push_back(c.itemIndex >= 0 ? c.items[static_cast<std::size_t>(c.itemIndex)] : "");
    }
    int count = 0;
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // library function.
    tree_ = profiles::buildTree(profiles_, selected, &count);
    Control& t = (*this)["ProfileTree"];
    t.items.clear();
    t.itemLevels.clear();
    // The control gets one row per node in the same order, which lets TreeChange and prepare use a
    // row number as an index into tree_.
    for (const TreeNode& n : tree_) {
        t.items.push_back(n.text);
        t.itemLevels.push_back(n.level);
    }
    // The old row number means nothing in the new tree. The details are not cleared, so they and
    // SelectedFile keep the profile shown before.
    t.itemIndex = -1;
    t.expanded = true;
    (*this)["StatusCount"].text = "Matching Profiles: " + std::to_string(count) + " profiles found";
    changed();
}

void Tfprofilemanager::prepare(std::string_view currentName, std::string_view printerCategory) {
    // The category is normalised before it is compared with the filter's entries. The search
    // starts at entry 1, leaving out the first one that fillFilters selects by default; without a
    // match that default stays.
    const std::string printer = normaliseCategory(printerCategory);
    Control& pf = (*this)["PrinterFilter"];
    for (std::size_t i = 1; i < pf.items.size(); ++i)
        if (equalNoCase(pf.items[i], printer)) {
            pf.itemIndex = static_cast<int>(i);
            pf.text = pf.items[i];
            buildTree();
            break;
        }
    // Searches the tree as already filtered, so a current profile that the printer filter hides is
    // not found and no row is selected. Rows with a negative profile stand for no file and are
    // skipped.
    for (std::size_t i = 0; i < tree_.size(); ++i) {
        if (tree_[i].profile < 0) continue;
        if (equalNoCase(profiles_[static_cast<std::size_t>(tree_[i].profile)].path.string(), currentName)) {
            select((*this)["ProfileTree"], static_cast<int>(i));
            break;
        }
    }
}

void Tfprofilemanager::setFolder(fs::path folder) {
    // The new folder needs both steps: its profiles replace the old list, and the old tree's
    // indexes would no longer fit.
    folder_ = std::move(folder);
    fillFilters();
    buildTree();
}

void Tfprofilemanager::FilterChange() { buildTree(); }

void Tfprofilemanager::TreeChange() {
    const int i = (*this)["ProfileTree"].itemIndex;
    // With no row, a row beyond the tree or a row without a profile, the details stay as they are.
    if (i < 0 || i >= static_cast<int>(tree_.size()) || tree_[static_cast<std::size_t>(i)].profile < 0) return;
    showProfile(profiles_[static_cast<std::size_t>(tree_[static_cast<std::size_t>(i)].profile)].path.string());
}

void Tfprofilemanager::showProfile(const std::string& path) {
    std::error_code ec;
    // The error code keeps an unreadable path from throwing; it then counts as missing. The
    // caption below takes the path even so, which is why a filled SelectedFile does not prove that
    // the file exists.
    const bool exists = !path.empty() && fs::is_regular_file(path, ec);
    for (const char* c : {"SelectButton", "CompileButton", "CompileItem", "OpenFileItem"}) (*this)[c].enabled = exists;
    (*this)["SelectedFile"].caption = path;
    if (!exists) {
        (*this)["CompiledBox"].checked = false;
        (*this)["GamutImage"].setPicture(platform::Bitmap());
        (*this)["CurvesImage"].setPicture(platform::Bitmap());
        (*this)["InfoMemo"].items.clear();
        (*this)["InfoMemo"].text.clear();
        (*this)["StatusPath"].text = kNoProfileLoaded;
        (*this)["NotCompiledLabel"].visible = false;
        changed();
        return;
    }
    // The result is kept in the check box, which the user cannot change, and SelectClick reads it
    // from there instead of looking at the file again.
    const bool compiled = hasLookupTable(path);
    (*this)["CompiledBox"].checked = compiled;
    (*this)["NotCompiledLabel"].visible = !compiled;
    (*this)["StatusPath"].text = path;
    const auto lines = informationLines(path);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    (*this)["InfoMemo"].items = lines;
    (*this)["InfoMemo"].text = text;
    // A damaged profile still shows what can be read: a white square where a picture fails.
    std::optional<platform::Bitmap> gamut;
    // Each picture has its own try block, so a profile whose gamut cannot be drawn may still show
    // its curves, and the reverse.
    try {
        gamut = gamutDiagram(driver_.colour, driver_.separation, plugin::profilePath(driver_, path));
    } catch (const std::exception&) {
    }
    (*this)["GamutImage"].setPicture(framedPreview(gamut ? &*gamut : nullptr, kWindowColour));
    try {
        (*this)["CurvesImage"].setPicture(curvesGraph(driver_.colour, driver_.separation, plugin::profilePath(driver_, path)));
    } catch (const std::exception&) {
        (*this)["CurvesImage"].setPicture(framedPreview(nullptr, kButtonFaceColour));
    }
    changed();
}

void Tfprofilemanager::SelectClick() {
    // Only a compiled profile closes the form with OK. For another one, any answer but No starts
    // the compiler, and CompileClick then closes with Cancel, so this visit returns no profile and
    // it has to be chosen again.
    if ((*this)["CompiledBox"].checked) {
        close(ModalResult::OK);
        return;
    }
    if (driver_.ui().messageDlg(kCompileFirst, MsgType::Confirmation, platform::mbYesNo) != ModalResult::No)
        CompileClick();
}

void Tfprofilemanager::CompileClick() {
    const std::string file = selectedFile();
    std::error_code ec;
    // The file may have gone since it was shown, so it is tested again before a program is started
    // on it.
    if (file.empty() || !fs::is_regular_file(file, ec)) return;
    // The search is given the library folder, the host program and the folder of the running
    // program. Without a compiler the user is told and the form stays open.
    const fs::path compiler = findCompiler(folder_, driver_.folders().hostProgram(), programDir);
    if (compiler.empty()) {
        driver_.ui().messageDlg(kNoCompiler, MsgType::Error, platform::mbOK);
        return;
    }
    // One argument however the path is spelt: no shell reads it.
    driver_.ui().startProgram({compiler.string(), file});
    // Closing with Cancel makes selectProfile return an empty string, so no profile counts as
    // chosen while its compilation has only been started.
    close(ModalResult::Cancel);
}

void Tfprofilemanager::IntroduceClick() {
    const auto chosen = driver_.ui().openFileDialog(
        "Select Profile to Load",
        {{"Profiles (*.icc)", "*.icc"}, {"Profile information (*.ini)", "*.ini"}, {"All files (*.*)", "*"}},
        folder_.string());
    if (!chosen || chosen->empty()) return;
    const fs::path destination = importDestination(folder_, *chosen);
    std::error_code ec;
    // True when the chosen file is already the one in the library, however its path is written;
    // copying it onto itself is avoided. If the destination does not exist yet the call reports an
    // error and gives false, and the import goes on.
    if (fs::equivalent(*chosen, destination, ec)) {
        showProfile(destination.string());
        CompileClick();
        return;
    }
    // Anything but a clear Yes keeps the existing profile and ends the import.
    if (fs::exists(destination, ec) &&
        driver_.ui().messageDlg("A Profile already exists with this name!\r" + destination.string() + "\r" +
                                    "Do you want to replace it?",
                                MsgType::Warning, platform::mbYesNo) != ModalResult::Yes)
        return;
    try {
        // The profile goes first and its table second. A FileError from either one is shown and
        // ends the import before the list is read again or the compiler started.
        importProfile(*chosen, destination);
        // The profile's compiled table comes along (the one it had here is kept as .bak).
        if (const fs::path table = companionTable(*chosen); !table.empty()) {
            const fs::path target = folder_ / table.filename();
            // The same guard as for the profile: a table that already lies in the library is not
            // copied onto itself.
            if (!fs::equivalent(table, target, ec)) importProfile(table, target, target.string() + ".bak");
        }
    } catch (const platform::FileError& e) {
        driver_.ui().messageDlg(e.what(), MsgType::Error, platform::mbOK);
        return;
    }
    // The new file appears in the tree only after a scan, which also resets the filters that might
    // hide it. The new tree has no selected row, so the profile is shown by its path. That must
    // come before CompileClick, which takes its file from SelectedFile.
    fillFilters();
    buildTree();
    showProfile(destination.string());
    CompileClick();
}

void Tfprofilemanager::WebUpdateClick() {
    std::string site(kWebUpdateDefault);
    // An empty stored value counts as none, so the default site stays in use.
    if (auto stored = driver_.registry().readString(plugin::kSettingsKey, kWebUpdateValue);
        stored && !stored->empty())
        site = *stored;
    // The stored site may end with a slash or not; the page name is joined with one added where it
    // is missing.
    if (site.back() != '/') site += '/';
    driver_.ui().startProgram({"xdg-open", site + std::string(kWebUpdatePage)});
}

void Tfprofilemanager::OpenFileClick() {
    const std::string file = selectedFile();
    std::error_code ec;
    // Tested again at the click, as the file can disappear while its details are on show.
    if (file.empty() || !fs::is_regular_file(file, ec)) return;
    driver_.ui().startProgram({"xdg-open", file});
}

void Tfprofilemanager::FlushClick() { flushCachedData(folder_, separation::cacheFolder(driver_.folders().temporary())); }

void Tfprofilemanager::SetPathsClick() {
    // The form does not open the paths dialog itself. Unless its owner has set this callback, as
    // selectProfile does, the menu item does nothing.
    if (onSetPaths) onSetPaths();
}

void Tfprofilemanager::ResetClick() {
    // Reads the disk again as well as clearing the filters, so profiles added from outside turn
    // up. The details on show are left alone.
    fillFilters();
    buildTree();
}

void Tfprofilemanager::ExpandClick() {
    (*this)["ProfileTree"].expanded = true;
    changed();
}

void Tfprofilemanager::CollapseClick() {
    (*this)["ProfileTree"].expanded = false;
    changed();
}

std::string selectProfile(plugin::Driver& driver, std::string_view currentName, std::string_view printerCategory) {
    // The constructor already scans the folder and builds the tree, which prepare needs for
    // finding the printer and the current profile.
    Tfprofilemanager form(driver, profileDirectory(driver.registry(), driver.folders()));
    form.prepare(resolveProfileName(currentName, driver.folders()), printerCategory);
    form.onSetPaths = [&] {
        // The paths dialog may have changed the profile folder, so it is looked up again and the
        // list is rebuilt. The callback captures by reference, which holds because the form ends
        // with this call.
        if (editPaths(driver.registry(), driver.folders(), driver.ui()))
            form.setFolder(profileDirectory(driver.registry(), driver.folders()));
    };
    // An empty result covers a cancelled dialog as well as a compilation that was started; the
    // caller cannot tell them apart.
    if (driver.ui().showModal(form) != ModalResult::OK) return "";
    return form.selectedFile();
}

}  // namespace quendra::profiles
