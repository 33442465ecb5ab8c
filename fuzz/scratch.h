#pragma once
// A private scratch folder for a fuzz target that needs its input in a file: made once
// per run in $TMPDIR (else /tmp), removed with everything in it when the run ends.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace quendra::fuzz {

class ScratchFolder {
public:
    explicit ScratchFolder(const char* name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
        if (!mkdtemp(pattern.data())) abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The folder of this run, made on first use.
inline const std::filesystem::path& scratchFolder(const char* name) {
    static const ScratchFolder folder(name);
    return folder.path();
}

}  // namespace quendra::fuzz
