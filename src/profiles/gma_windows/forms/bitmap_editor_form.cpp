/*
 * Lets an outside program edit a picture by way of a temporary PNG. editBitmap shows the form
 * modally; FormShow writes the file, remembers its bytes and starts the editor, and ApplyClick
 * compares the file with those bytes before loading it into the caller's picture. The destructor
 * removes the file and its folder, whichever way the form was closed.
 */
#include "profiles/gma_windows/forms/bitmap_editor_form.h"

#include <cstdlib>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/image_io.h"

namespace quendra::profiles {

using platform::ui::Bounds;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"TBitmapEditor", "Edit Bitmap Image", 420, 150, "centred"};

const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::Label, "Label1", "", Bounds{10, 10, 400, 60},
         "The picture is open in your picture editor. Save it there, close the editor and press Apply to take "
         "the edited picture back."},
        {Kind::Button, "ApplyButton", "", Bounds{240, 90, 80, 25}, "Apply", "", "disabled"},
        {Kind::Button, "CancelButton", "", Bounds{330, 90, 80, 25}, "Cancel", "", "modal=cancel"},
        {Kind::StatusBar, "StatusBar1", "", Bounds{0, 129, 420, 21}},
    };
    return table;
}

}  // namespace

// The form keeps a reference to the picture, which must outlive it. Files are first touched in
// FormShow.
TBitmapEditor::TBitmapEditor(platform::Ui& ui, platform::Bitmap& picture, std::filesystem::path tempDir)
    : Form(kForm, layout()), ui_(ui), picture_(picture), tempDir_(std::move(tempDir)) {
    description = "The bitmap editor needs a display";
    onShow = [this] { FormShow(); };
    (*this)["ApplyButton"].onClick = [this] { ApplyClick(); };
}

// The error_code overloads keep a failed removal from throwing out of the destructor. The file
// goes first because remove deletes a folder only when it is empty. Both paths are still empty if
// FormShow stopped early.
TBitmapEditor::~TBitmapEditor() {
    std::error_code ec;
    if (!file_.empty()) std::filesystem::remove(file_, ec);
    if (!folder_.empty()) std::filesystem::remove(folder_, ec);
}

void TBitmapEditor::FormShow() {
    // A second show must not create another folder, since the paths of the first would be lost and
    // never removed.
    if (shown_) return;
    shown_ = true;
    std::error_code ec;
    if (tempDir_.empty() || !std::filesystem::is_directory(tempDir_, ec)) return;   // Apply stays disabled
    std::string pattern = (tempDir_ / "quendra-edit-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer with a
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return;   // a private folder (mode 0700)
    folder_ = name.data();
    file_ = folder_ / "~temp.png";
    // Registered before the first write, so that a file left half written by a failed save is
    // already covered.
    registration_ = platform::RegisteredTemporary(file_);
    try {
        platform::savePng(picture_.bitsPerPixel() == 24 ? picture_ : picture_.converted(24), file_.string());
        // The baseline for ApplyClick is read back from disk, so it holds the encoded PNG and not
        // the pixels.
        platform::readFile(file_, written_);
    } catch (const std::exception& e) {
        // Apply stays disabled after this failure, so only Cancel is left. If merely the editor
        // fails to start, Apply is enabled already and the file can be opened by hand.
        ui_.messageDlg(std::string("Unable to write the picture for the editor: ") + e.what(),
                       platform::MsgType::Error, platform::mbOK);
        return;
    }
    (*this)["StatusBar1"].text = file_.string();
    (*this)["ApplyButton"].enabled = true;
    // The program's arguments are a vector: no shell sees the file name.
    if (!ui_.startProgram({"xdg-open", file_.string()}))
        ui_.messageDlg("No picture editor could be started for " + file_.string(), platform::MsgType::Error,
                       platform::mbOK);
    changed();
}

void TBitmapEditor::ApplyClick() {
    std::string now;
    if (!platform::readFile(file_, now)) {
        ui_.messageDlg("The edited picture could not be read back; the picture is kept as it was.\r\r" +
                           file_.string(),
                       platform::MsgType::Error, platform::mbOK);
        return;
    }
    // Bytes are compared, not pixels: the same picture saved again with different compression
    // counts as changed.
    if (now == written_) {
        ui_.messageDlg("The picture has not been changed yet. Save it in the editor first, or press Cancel.",
                       platform::MsgType::Information, platform::mbOK);
        return;
    }
    try {
        // Loading into a local first means that an exception leaves the caller's picture
        // untouched.
        platform::Bitmap edited = platform::loadBitmap(file_, 24);
        picture_ = std::move(edited);
    } catch (const std::exception& e) {
        ui_.messageDlg(std::string("The edited picture could not be read back; the picture is kept as it was.\r\r") +
                           e.what(),
                       platform::MsgType::Error, platform::mbOK);
        return;
    }
    close(platform::ModalResult::OK);
}

bool editBitmap(platform::Ui& ui, platform::Bitmap& picture, const std::filesystem::path& tempDir) {
    TBitmapEditor editor(ui, picture, tempDir);
    // ApplyClick closes with OK only after it has replaced the picture, so OK is enough to report
    // a change.
    return ui.showModal(editor) == platform::ModalResult::OK;
}

}  // namespace quendra::profiles
