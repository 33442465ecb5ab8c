/*
 * Keeps four callables and runs one per request without caching, so an exception from a source
 * goes straight to whoever asked.
 */
#include "platform/folders.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace quendra::platform {

Folders::Folders(Source hostProgram, Source windows, Source temporary, Source cache)
    : hostProgram_(std::move(hostProgram)),
      windows_(std::move(windows)),
      temporary_(std::move(temporary)),
      cache_(std::move(cache)) {}

Folders Folders::fixed(std::filesystem::path hostProgram, std::filesystem::path windows,
                       std::filesystem::path temporary, std::filesystem::path cache) {
    // Each lambda owns its path and hands out copies.
    return Folders([p = std::move(hostProgram)] { return p; }, [p = std::move(windows)] { return p; },
                   [p = std::move(temporary)] { return p; }, [p = std::move(cache)] { return p; });
}

std::filesystem::path Folders::ask(const Source& source, const char* which) {
    // Calling an empty std::function would throw std::bad_function_call, which names no folder.
    if (!source) throw std::runtime_error(std::string("No ") + which + " folder is set");
    return source();
}

}  // namespace quendra::platform
