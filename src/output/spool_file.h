#pragma once
// Sending a finished print file to a printer as one raw document, in 16384-byte
// chunks, with the spool window (progress, Pause, Abort) and the messages users know.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quendra::platform {
class Spooler;
class Ui;
}  // namespace quendra::platform

namespace quendra::output {

inline constexpr std::size_t kSpoolChunkSize = 16384;
inline constexpr std::string_view kSpoolDocumentName = "Corvane";

// Sends the file to printer number printerIndex of the spooler's list (-1: the default
// printer). 1 = the document was started and the file was sent (also when the user
// aborted it); 0 = the file did not reach the printer: the file, the printer or the
// document could not be opened, the file could not be read, a write failed and the user
// gave up, the print server stopped answering and the user abandoned it, or the server
// refused the document at its end (the job is then cancelled on the server). Every
// failure is shown through ui. A server that does not answer is asked about (Retry /
// Abort) after the spooler's timeout, never waited for without end.
std::int32_t spoolFile(platform::Spooler& spooler, platform::Ui& ui, std::string_view fileName,
                       std::int32_t printerIndex);

}  // namespace quendra::output
