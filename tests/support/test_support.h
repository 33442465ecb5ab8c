#pragma once
// Helpers shared by the test suites.

#include <filesystem>
#include <optional>
#include <string>

namespace quendra::test {

// A fresh private folder, removed when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

private:
    std::string name_;
    bool had_;
    std::string old_;
};

std::filesystem::path sourceDir();      // the repository
std::filesystem::path sharedDataDir();  // ../shared/data beside it
// A photograph of the shared test data, or none when the data is not beside the checkout
// (the tests that need one skip then).
std::optional<std::filesystem::path> sharedPhoto(const std::string& name);
std::string readFileText(const std::filesystem::path& p);

}  // namespace quendra::test
