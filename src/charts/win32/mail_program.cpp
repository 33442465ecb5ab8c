// Finding and starting the mail program on Windows: PATH's folders with the system's
// executable suffixes, and a detached process started through platform/process.h.
#include "charts/upload_message.h"

#include <windows.h>

#include "charts/mail_program.h"
#include "platform/process.h"

namespace quendra::charts {

std::filesystem::path findInPath(std::string_view program) {
    if (program.empty() || program.find_first_of("/\\:") != std::string_view::npos) return {};
    return searchPath(';', [program](std::string_view folder) -> std::filesystem::path {
        for (const char* suffix : {"", ".exe", ".com", ".bat", ".cmd"}) {
            const std::filesystem::path candidate = std::filesystem::path(folder) / (std::string(program) + suffix);
            const DWORD attributes = GetFileAttributesW(candidate.wstring().c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
        }
        return {};
    });
}

bool spawnProgram(const std::vector<std::string>& argv) { return platform::spawnDetached(argv); }

}  // namespace quendra::charts
