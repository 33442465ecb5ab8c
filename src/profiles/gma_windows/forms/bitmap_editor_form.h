#pragma once
// The bitmap editor ("Edit Bitmap Image"): the picture goes to a private temporary PNG
// that the system's picture editor opens (xdg-open); "Apply" takes the saved file back
// as a 24-bit picture once the user has finished editing. A file that was not changed
// or cannot be read leaves the picture as it was.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/temporary_files.h"
#include "platform/ui.h"
#include "platform/ui/form.h"

namespace quendra::profiles {

class TBitmapEditor : public platform::ui::Form {
public:
    // tempDir: the system's temporary folder; the picture's file goes into a folder of
    // its own below it, readable by this user only.
    TBitmapEditor(platform::Ui& ui, platform::Bitmap& picture, std::filesystem::path tempDir);
    ~TBitmapEditor() override;

    const std::filesystem::path& file() const { return file_; }

    void FormShow();
    void ApplyClick();

private:
    platform::Ui& ui_;
    platform::Bitmap& picture_;
    std::filesystem::path tempDir_, folder_, file_;
    std::string written_;
    platform::RegisteredTemporary registration_;
    bool shown_ = false;
};

// Opens the editor modally; true when the picture was replaced.
bool editBitmap(platform::Ui& ui, platform::Bitmap& picture, const std::filesystem::path& tempDir);

}  // namespace quendra::profiles
