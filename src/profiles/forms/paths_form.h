#pragma once
// The paths dialog ("System Path Editor"): the ten folder settings shared with the host,
// each with a folder browser; "Update Paths" stores them (a folder that does not exist
// is offered to be created first), "Restore Factory Settings" shows the defaults.

#include <string>
#include <string_view>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/ui/form.h"

namespace quendra::profiles {

inline constexpr std::string_view kUpdatePaths = "Update System Paths?";
inline constexpr std::string_view kSelectPath = "Select Default Path";

// The edit of a path setting: "Edit" + its value name ("EditProfileDir").
std::string pathEditName(std::string_view valueName);

class Tfpaths : public platform::ui::Form {
public:
    Tfpaths(platform::Registry& registry, const platform::Folders& folders, platform::Ui& ui);

    // Event handlers.
    void FormShow();
    void DefaultClick();
    void OKClick();
    void BrowseClick(std::string_view valueName);

private:
    platform::Registry& registry_;
    const platform::Folders& folders_;
    platform::Ui& ui_;
};

// Shows the dialog modally; true when it closed with OK.
bool editPaths(platform::Registry& registry, const platform::Folders& folders, platform::Ui& ui);

}  // namespace quendra::profiles
