/*
 * Gives tests a temporary folder and environment variables that are put back when their object
 * goes, and finds and reads test data. The two classes work by construction and destruction alone.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace quendra::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quendra-test-XXXXXX").string();
    // mkdtemp writes the real name over the X's, so tmpl is the path afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // Copied before setenv, which may overwrite or move what old points to.
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::filesystem::path sourceDir() { return QUENDRA_SOURCE_DIR; }

std::filesystem::path sharedDataDir() {
    if (const char* d = std::getenv("QUENDRA_SHARED_DATA")) return d;
    return sourceDir() / ".." / "shared" / "data";
}

std::optional<std::filesystem::path> sharedPhoto(const std::string& name) {
    std::filesystem::path p = sharedDataDir() / name;
    if (!std::filesystem::is_regular_file(p)) return std::nullopt;
    return p;
}

std::string readFileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace quendra::test
