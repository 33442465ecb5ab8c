#pragma once
// What the settings commands share: the plug-in started as a host starts it, the
// record read back through the exports, and saving a changed record to the store.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "platform/registry.h"
#include "model/records.h"

namespace quendra::cli {

// A failure the command reports with its own text and exit status.
class CommandError : public std::runtime_error {
public:
    CommandError(std::string message, int status) : std::runtime_error(std::move(message)), status(status) {}
    int status;
};

// Initialize_Plugin, then the settings record through Get_Plugin_Data.
plugin::DriverSettings startPlugin();

// Loads the current profile (Plugin_Load_Profile) and hands the picture to the plug-in as
// the host's preview image (Set_Plugin_Preview). A picture that cannot be read is a CommandError.
void setPreviewPicture(const std::filesystem::path& picture);

// The settings record as the plug-in holds it now (Get_Plugin_Data).
plugin::DriverSettings pluginRecord();

// The current user's registry, the one the plug-in uses.
platform::Registry userRegistry();

// The folders the plug-in uses (host program directory, temporary folder, ...).
const platform::Folders& userFolders();

// Writes the record to the settings store; a store that cannot be written is a CommandError.
void saveRecord(const plugin::DriverSettings& s);

// The settings store's lock, taken before the plug-in reads the record and held until the
// changed record is saved, so that commands run at the same time keep each other's changes.
// A store that cannot be locked is a CommandError.
platform::Registry::KeyLock lockSettings();

// Text from a record or the registry made safe to print: quoted, UTF-8 kept as it is,
// control characters and other bytes escaped (\n, \xNN).
std::string quoted(std::string_view text);
// The same text as a JSON string (UTF-8 kept, other bytes above 127 taken as Latin-1).
std::string jsonString(std::string_view text);
// A number as JSON: the shortest text that reads back the same; null when not finite.
std::string jsonNumber(double v);

// Runs a command body: CommandErrors and other exceptions become a message on stderr
// and the exit status.
template <typename F>
int runCommand(F&& body);

}  // namespace quendra::cli

#include <cstdio>
#include <exception>

#include "command.h"

template <typename F>
int quendra::cli::runCommand(F&& body) {
    try {
        body();
        return 0;
    } catch (const CommandError& e) {
        std::fprintf(stderr, "%s: %s\n", messagePrefix().c_str(), e.what());
        return e.status;
    } catch (const std::filesystem::filesystem_error& e) {
        // Said as a sentence, without the library's wording.
        std::fprintf(stderr, "%s: cannot use %s: %s\n", messagePrefix().c_str(), e.path1().string().c_str(),
                     e.code().message().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", messagePrefix().c_str(), e.what());
        return 1;
    }
}
