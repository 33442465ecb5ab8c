#pragma once
// The profile manager ("Profile Manager V2.0"): the profiles of the profile directory in
// a six-level tree (printer, media, ink type, ink set, output category, profile) with
// five filters, the chosen profile's information, gamut diagram and tone curves, bringing
// new profile files in, starting the profile compiler, and the chosen profile as result.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/form.h"
#include "profiles/profile_library.h"

namespace quendra::plugin {
class Driver;
}

namespace quendra::profiles {

inline constexpr std::string_view kCompileFirst =
    "This profile must be compiled for the first time.\rWould you like to compile it now?";
inline constexpr std::string_view kNoProfileLoaded = "No Profile Loaded.";
// The registry value (under the driver's key) with the site the Web Update button opens.
inline constexpr std::string_view kWebUpdateValue = "WebUpdateSite";
inline constexpr std::string_view kWebUpdateDefault = "https://www.example.com/";
inline constexpr std::string_view kWebUpdatePage = "downloads/crvn_sign_in.htm";

class Tfprofilemanager : public platform::ui::Form {
public:
    // folder: the profile directory (with its trailing separator or without).
    Tfprofilemanager(plugin::Driver& driver, std::filesystem::path folder);

    // Selects the printer category's filter entry (when the profiles have it) and the
    // leaf of the current profile (compared without regard to case).
    void prepare(std::string_view currentName, std::string_view printerCategory);
    // The shown profile's path ("" when none).
    const std::string& selectedFile() const;
    const std::vector<TreeNode>& tree() const { return tree_; }
    const std::vector<LibraryProfile>& profiles() const { return profiles_; }
    // Where the compiler is looked for after the profile and host program directories.
    std::filesystem::path programDir;
    // "Set Paths": the paths dialog, set by whoever opens the manager.
    std::function<void()> onSetPaths;

    // Event handlers.
    void FilterChange();
    void TreeChange();
    void SelectClick();
    void CompileClick();
    void IntroduceClick();
    void WebUpdateClick();
    void OpenFileClick();
    void FlushClick();
    void SetPathsClick();
    void ResetClick();
    void ExpandClick();
    void CollapseClick();

    // Another profile directory (the paths dialog changed it): filters and tree anew.
    void setFolder(std::filesystem::path folder);
    // Fills the filters and builds the tree again.
    void fillFilters();
    void buildTree();
    void showProfile(const std::string& path);

private:
    plugin::Driver& driver_;
    std::filesystem::path folder_;
    std::vector<LibraryProfile> profiles_;
    std::vector<TreeNode> tree_;
};

// Select profile: the manager pre-filtered for the printer category with the current
// profile (a bare name resolved in the host program directory's Profiles folder) chosen;
// the chosen path when it closed with Select, else "".
std::string selectProfile(plugin::Driver& driver, std::string_view currentName, std::string_view printerCategory);

}  // namespace quendra::profiles
