#pragma once
// The last step of the custom-profile procedure: the profile information file (the
// request record, the settings record and the first-stage file's text) and the
// e-mail message "mimedata.eml" that carries it to the profiling service. The
// message is a standard MIME file marked unsent ("X-Unsent: 1"); the user's mail
// program sends it. The driver itself never connects to a network.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "charts/profile_request.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "model/records.h"

namespace quendra::charts {

// Who the sheets and the message go to. Each is a string value under kServiceKey; a
// missing or empty value gives the default.
struct ServiceTexts {
    std::string name;            // "ServiceName": the "Send to: " line and the offer
    std::string postalAddress;   // "ServiceAddress": the second sender line
    std::string sender;          // "SenderText": "From: " of the message, "\"Name\" <address>"
    std::string uploadAddress;   // "UploadAddress": "To: " of the message
    std::string manualAddress;   // "ManualAddress": shown for sending the file by hand
};
constexpr std::string_view kServiceKey = "\\software\\Corvane\\Quendra_Pro\\Service";

ServiceTexts defaultServiceTexts();
ServiceTexts readServiceTexts(const platform::Registry& registry);

// The two sender lines of the sheets, and the one-line form of the swatch pages.
std::vector<std::string> senderLines(const ServiceTexts& texts);
std::string senderLine(const ServiceTexts& texts);

constexpr std::string_view kMessageFileName = "mimedata.eml";
constexpr std::string_view kMimeBoundary = "----=_NextPart_000_003F_01C0433F.CFDDE3C0";

// The profile information file: 861 + 2248 bytes of records, then every line of the
// first-stage file followed by CR LF. Throws platform::FileError when the first-stage
// file cannot be read.
std::vector<std::uint8_t> profileInformation(const ProfileRequest& request, const plugin::DriverSettings& settings,
                                             const std::filesystem::path& firstStageFile);
// The same written to destination, replacing it atomically. Throws platform::FileError.
void writeProfileInformation(const ProfileRequest& request, const plugin::DriverSettings& settings,
                             const std::filesystem::path& firstStageFile, const std::filesystem::path& destination);

// The text lines of a file as a string list reads them: CR LF, LF or CR end a line,
// and a line end at the end of the file adds no empty line.
std::vector<std::string> textLines(std::string_view text);

// The bytes of "mimedata.eml": headers, the body lines (each followed by CR LF), the
// attachment in base64 (45 bytes a line), the closing delimiter without a line end.
std::string uploadMessage(std::string_view sender, std::string_view uploadAddress,
                          const std::vector<std::string>& bodyLines, std::string_view attachmentName,
                          std::span<const std::uint8_t> attachment);

// Writes the message for the attachment file into folder (replacing any "mimedata.eml"
// there without following a link of that name) and returns its path. Throws
// platform::FileError when the attachment cannot be read or the message not written.
std::filesystem::path writeUploadMessage(const std::filesystem::path& folder, std::string_view sender,
                                         std::string_view uploadAddress, const std::vector<std::string>& bodyLines,
                                         const std::filesystem::path& attachment);

// Starts a program (a full path) with an argument vector, never through a shell, and
// does not wait for it; false when it could not be started. Tests replace it.
using ProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;
bool spawnProgram(const std::vector<std::string>& argv);
// The executable of that name in $PATH, or empty.
std::filesystem::path findInPath(std::string_view program);

// Hands the message to the mail program: "xdg-email" with the message's address,
// subject and attachment when it is installed; otherwise (or when it cannot be
// started) the user is told where the message file is.
struct MailHandOff {
    ProgramLauncher launch = spawnProgram;
    std::function<std::filesystem::path(std::string_view)> find = findInPath;
};
void handToMailProgram(platform::Ui& ui, const ServiceTexts& texts, const std::filesystem::path& messageFile,
                       const std::filesystem::path& attachment, const MailHandOff& mail = {});

// After a good stage-2 print: asks whether to e-mail the profile information file now.
// Yes writes "mimedata.eml" into tempFolder and hands it to the mail program; No tells
// where the file is and who to send it to.
void offerUpload(platform::Ui& ui, const ServiceTexts& texts, const std::filesystem::path& tempFolder,
                 const std::filesystem::path& infoFile, const std::vector<std::string>& sheetLines,
                 const MailHandOff& mail = {});

}  // namespace quendra::charts
