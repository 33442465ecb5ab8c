/*
 * Two things are built here, both in memory before they are written: the profile information file,
 * and a MIME message with that file as its attachment. offerUpload drives the second part: on Yes
 * it has writeUploadMessage create the message and then calls handToMailProgram, which falls back
 * to telling the user where the message lies. The addresses and names come from ServiceTexts,
 * which the caller reads once and passes along. The information file must exist before offerUpload
 * is called, since it is read back as the attachment.
 */
#include "charts/upload_message.h"

#include <cstdlib>
#include <cstring>

#include "charts/mail_program.h"
#include "platform/atomic_file.h"
#include "platform/base64.h"

namespace quendra::charts {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string readText(const platform::Registry& registry, std::string_view name, std::string def) {
    auto v = registry.readString(kServiceKey, name);
    return v && !v->empty() ? *v : def;
}

// Copies the object's memory as it stands, so it suits only plain records without pointers or
// owned memory.
void append(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

}  // namespace

ServiceTexts defaultServiceTexts() {
    // The values follow the field order of ServiceTexts. The last two are the same text, so
    // swapping them would not show here but would mix up the upload and manual addresses once they
    // differ.
    return {"Corvane Profile Service", "Corvane Profile Service, P.O. Box 2000, Example City",
            "\"Quendra Pro Driver\" <quendra-pro@corvane.example>", "profiles@corvane.example",
            "profiles@corvane.example"};
}

ServiceTexts readServiceTexts(const platform::Registry& registry) {
    // Starts from the defaults and passes each field as its own fallback, so a registry that holds
    // only some of the values still gives a complete set.
    ServiceTexts t = defaultServiceTexts();
    t.name = readText(registry, "ServiceName", t.name);
    t.postalAddress = readText(registry, "ServiceAddress", t.postalAddress);
    t.sender = readText(registry, "SenderText", t.sender);
    t.uploadAddress = readText(registry, "UploadAddress", t.uploadAddress);
    t.manualAddress = readText(registry, "ManualAddress", t.manualAddress);
    return t;
}

std::vector<std::string> senderLines(const ServiceTexts& texts) {
    return {"Send to: " + texts.name, "       : " + texts.postalAddress};
}

std::string senderLine(const ServiceTexts& texts) {
    return "Send to: " + texts.name + "  " + texts.postalAddress;
}

std::vector<std::string> textLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // Skips the LF of a CR LF pair so that it does not count as a second, empty line.
        // "a\r\n\r\nb" gives "a", "" and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Adds a last line that has no line end. When the text ends with a line end, start equals the
    // size and nothing is added; empty text gives no lines at all.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::uint8_t> profileInformation(const ProfileRequest& request, const plugin::DriverSettings& settings,
                                             const std::filesystem::path& firstStageFile) {
    std::string text;
    if (!platform::readFile(firstStageFile, text)) {
        throw platform::FileError("Unable to read " + firstStageFile.string());
    }
    std::vector<std::uint8_t> out;
    // Both records go out as raw memory, so their field order, sizes and packing are the file
    // format. A change to either struct changes what the receiver has to read.
    append(out, &request, sizeof request);
    append(out, &settings, sizeof settings);
    // Splitting and rejoining makes all line ends CR LF, whatever the source file used, and gives
    // the last line one even if it had none.
    for (const std::string& line : textLines(text)) {
        append(out, line.data(), line.size());
        append(out, kCrLf.data(), kCrLf.size());
    }
    return out;
}

void writeProfileInformation(const ProfileRequest& request, const plugin::DriverSettings& settings,
                             const std::filesystem::path& firstStageFile, const std::filesystem::path& destination) {
    // The content is complete before the write begins, so an unreadable first-stage file throws
    // while the old destination is still untouched.
    platform::writeFileAtomically(destination, profileInformation(request, settings, firstStageFile));
}

std::string uploadMessage(std::string_view sender, std::string_view uploadAddress,
                          const std::vector<std::string>& bodyLines, std::string_view attachmentName,
                          std::span<const std::uint8_t> attachment) {
    const std::string boundary(kMimeBoundary);
    std::string m;
    // Joins up to three parts and ends the line with CR LF; parts left out are empty, so line("")
    // is a blank line.
    const auto line = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        m.append(a).append(b).append(c).append(kCrLf);
    };
    line("From: ", sender);
    // The angle brackets are added here, so uploadAddress has to be a bare address, whereas sender
    // already carries its own name and brackets.
    line("To: <", uploadAddress, ">");
    line("Subject: Profile Upload ", sender);
    line("Date: ");
    line("MIME-Version: 1.0");
    line("Content-Type: multipart/mixed;");
    line("\tboundary=\"", boundary, "\"");
    line("X-Priority: 3");
    line("X-MSMail-Priority: Normal");
    line("X-Unsent: 1");
    line("X-MimeOLE: Produced By Microsoft MimeOLE V5.00.2615.200");
    // This blank line ends the message headers. Each part likewise needs one between its own
    // headers and its content, or the content would be read as headers.
    line("");
    line("This is a multi-part message in MIME format.");
    line("");
    // A delimiter is the boundary with "--" in front, at the start of a line; the last one also
    // has "--" behind it, which tells the reader that no part follows.
    line("--", boundary);
    line("Content-Type: text/plain;");
    line("\tcharset=\"iso-8859-1\"");
    line("Content-Transfer-Encoding: 7bit");
    line("");
    for (const std::string& body : bodyLines) line(body);
    line("");
    line("");
    line("--", boundary);
    line("Content-Type: application/octet-stream;");
    line("\tname=\"", attachmentName, "\"");
    line("Content-Transfer-Encoding: base64");
    line("Content-Disposition: attachment;");
    line("\tfilename=\"", attachmentName, "\"");
    line("");
    m += platform::encodeBase64Text(attachment, kCrLf);
    // Ends the base64 text's last line if that is still open, because the closing delimiter is
    // recognised only at the start of a line.
    line("");
    m.append("--").append(boundary).append("--");
    return m;
}

std::filesystem::path writeUploadMessage(const std::filesystem::path& folder, std::string_view sender,
                                         std::string_view uploadAddress, const std::vector<std::string>& bodyLines,
                                         const std::filesystem::path& attachment) {
    std::string data;
    if (!platform::readFile(attachment, data)) throw platform::FileError("Unable to read " + attachment.string());
    // A view into data, not a copy, so data must stay alive and unchanged until the message has
    // been built.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    const std::filesystem::path file = folder / kMessageFileName;
    // Written beside and renamed over: a link named "mimedata.eml" is replaced, never followed.
    platform::writeFileAtomically(
        file, uploadMessage(sender, uploadAddress, bodyLines, attachment.filename().string(), bytes));
    return file;
}

// Calls look for one folder of PATH after another and returns its first non-empty result; an empty
// path is look's way of saying "not here". An unset PATH gives an empty path too.
std::filesystem::path searchPath(char separator,
                                 const std::function<std::filesystem::path(std::string_view folder)>& look) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest = path;
    while (true) {
        const auto end = rest.find(separator);
        const std::string_view folder = rest.substr(0, end);
        // Empty entries, as in "/usr/bin::/bin", are skipped, so they never stand for the current
        // folder.
        if (!folder.empty())
            if (std::filesystem::path found = look(folder); !found.empty()) return found;
        // Must come after the last folder was tried and before the prefix is removed: npos + 1
        // wraps to 0, nothing would be removed, and the loop would never end.
        if (end == std::string_view::npos) return {};
        rest.remove_prefix(end + 1);
    }
}

void handToMailProgram(platform::Ui& ui, const ServiceTexts& texts, const std::filesystem::path& messageFile,
                       const std::filesystem::path& attachment, const MailHandOff& mail) {
    // xdg-email composes a new message from an address, a subject and an attachment;
    // the address goes as a mailto: URI so that no setting can pass for an option.
    const std::filesystem::path program = mail.find ? mail.find("xdg-email") : std::filesystem::path();
    // Either function of the hand-off may be empty, and then the message box is used. A true
    // result means only that the program was started, not that anything was sent. The program gets
    // the attachment itself and the same subject as the message file, not the message file.
    if (!program.empty() && mail.launch &&
        mail.launch({program.string(), "--subject", "Profile Upload " + texts.sender, "--attach",
                     std::filesystem::absolute(attachment).string(), "mailto:" + texts.uploadAddress})) {
        return;
    }
    ui.messageDlg("The message is ready to be sent:\r\r" + messageFile.string() + "\r\rOpen it with your mail program "
                  "and send it to " + texts.name + " (" + texts.uploadAddress + ").",
                  platform::MsgType::Information, platform::mbOK);
}

void offerUpload(platform::Ui& ui, const ServiceTexts& texts, const std::filesystem::path& tempFolder,
                 const std::filesystem::path& infoFile, const std::vector<std::string>& sheetLines,
                 const MailHandOff& mail) {
    const auto answer = ui.messageDlg("Do you Want to Email this file to " + texts.name + " Now?",
                                      platform::MsgType::Confirmation, platform::mbYesNo);
    if (answer == platform::ModalResult::Yes) {
        // The message is written before the mail program is tried, so the file named in the
        // fallback text already exists. If writing throws, the exception goes to the caller and no
        // mail program is started.
        const auto message = writeUploadMessage(tempFolder, texts.sender, texts.uploadAddress, sheetLines, infoFile);
        handToMailProgram(ui, texts, message, infoFile, mail);
        return;
    }
    // Every answer but Yes ends here, a closed box included. This path names manualAddress, while
    // the mail path uses uploadAddress.
    ui.messageDlg("You will need to send the file:\r\r" + infoFile.string() + "\r" + "\r" + "to " + texts.name + " (" +
                      texts.manualAddress + ").",
                  platform::MsgType::Information, platform::mbOK);
}

}  // namespace quendra::charts
