// The profile information file and the upload message "mimedata.eml".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "charts/upload_message.h"
#include "platform/atomic_file.h"
#include "platform/base64.h"
#include "support/test_support.h"

namespace quendra::charts {
namespace {

// A view that does not own its bytes, so the string must outlive it. A temporary, as in
// bytesOf("A"), lasts until the full expression ends, which is enough for a call that returns its
// result as a string.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(UploadMessage, BytesLineByLine) {
    // The sender goes into From and Subject as given, while the bare receiver address gets its
    // angle brackets from uploadMessage.
    const std::string m = uploadMessage("\"Svc\" <s@x.example>", "up@x.example", {"line one", " "}, "Profile Info.BIN",
                                        bytesOf("A"));
    // The whole message is compared, so every line end counts. The boundary in the header appears
    // with two more dashes before each part and with another two after it at the close, where no
    // line end follows. The single byte of "A" gives QQ==.
    const std::string expected =
        "From: \"Svc\" <s@x.example>\r\n"
        "To: <up@x.example>\r\n"
        "Subject: Profile Upload \"Svc\" <s@x.example>\r\n"
        "Date: \r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed;\r\n"
        "\tboundary=\"----=_NextPart_000_003F_01C0433F.CFDDE3C0\"\r\n"
        "X-Priority: 3\r\n"
        "X-MSMail-Priority: Normal\r\n"
        "X-Unsent: 1\r\n"
        "X-MimeOLE: Produced By Microsoft MimeOLE V5.00.2615.200\r\n"
        "\r\n"
        "This is a multi-part message in MIME format.\r\n"
        "\r\n"
        "------=_NextPart_000_003F_01C0433F.CFDDE3C0\r\n"
        "Content-Type: text/plain;\r\n"
        "\tcharset=\"iso-8859-1\"\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "\r\n"
        "line one\r\n"
        " \r\n"
        "\r\n"
        "\r\n"
        "------=_NextPart_000_003F_01C0433F.CFDDE3C0\r\n"
        "Content-Type: application/octet-stream;\r\n"
        "\tname=\"Profile Info.BIN\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment;\r\n"
        "\tfilename=\"Profile Info.BIN\"\r\n"
        "\r\n"
        "QQ==\r\n"
        "\r\n"
        "------=_NextPart_000_003F_01C0433F.CFDDE3C0--";
    EXPECT_EQ(m, expected);
}

TEST(UploadMessage, AttachmentLinesOf45Bytes) {
    // Builds a message with n equal bytes attached and returns the base64 lines of the attachment
    // without their line ends.
    const auto attachmentLines = [](std::size_t n) {
        const std::string data(n, '\x5A');
        const std::string m = uploadMessage("s", "u", {}, "f.BIN", bytesOf(data));
        // The search text is 20 characters long: 16 for the file name parameter and 4 for the two
        // line ends. Adding 20 leads to the first base64 character.
        const auto start = m.find("filename=\"f.BIN\"\r\n\r\n") + 20;
        // The last match is the closing boundary, so end is the line end right after the final
        // base64 line.
        const auto end = m.rfind("\r\n\r\n------=");
        std::vector<std::string> lines;
        // Each pass cuts one line and steps over its two-character line end. After the last line p
        // equals end + 2 and the loop stops.
        for (std::size_t p = start; p < end + 2;) {
            const auto e = m.find("\r\n", p);
            lines.push_back(m.substr(p, e - p));
            p = e + 2;
        }
        return lines;
    };
    const auto full = attachmentLines(3109 + 45 * 3 - 4);   // 3240 = 72 lines of 45 bytes
    ASSERT_EQ(full.size(), 72u);
    for (const auto& l : full) EXPECT_EQ(l.size(), 60u);
    // 45 bytes divide evenly by 3 and become 60 characters, so even the last full line has no
    // padding.
    EXPECT_EQ(full.back().find('='), std::string::npos);
    // 47 bytes are one full line and 2 left over. Two bytes of 0x5A encode to three characters and
    // one equals sign, Wlo=.
    const auto two = attachmentLines(47);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], "Wlo=");
}

TEST(UploadMessage, TextLinesAsAStringListReadsThem) {
    // A carriage return, a line feed and the pair of them each end one line.
    EXPECT_EQ(textLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // An empty line in the middle is kept, but the line end that closes the text does not start
    // another line.
    EXPECT_EQ(textLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(textLines("").empty());
}

// Input files and records for one test, in a folder of its own. dir comes first because both paths
// are built from it. The constructor writes only the first-stage file; info does not exist until a
// test calls writeProfileInformation.
struct Files {
    test::TempDir dir;
    std::filesystem::path firstStage = dir / "Stage 1.icc";
    std::filesystem::path info = dir / "ProfileInfo_Quendra_Pro0000ABCD.BIN";
    ProfileRequest request = prefilledRequest(plugin::DriverSettings{});
    plugin::DriverSettings settings{};

    Files() {
        // The line ends are mixed and the last line has none, so the lines have to be split and
        // ended anew to get a uniform result.
        std::ofstream(firstStage, std::ios::binary) << "[Search Info]\nProfile_Catagory=TRC\n[Curves]\r\nBlack=1,2";
        request.BusinessName = "Acme";
        // The same number as the settings bytes that the information file is expected to hold.
        settings.RecordSize = 2248;
        settings.XResolution = 360;
    }
};

TEST(ProfileInformation, RecordsThenTheFirstStageLines) {
    Files f;
    writeProfileInformation(f.request, f.settings, f.firstStage, f.info);
    const std::string info = test::readFileText(f.info);
    // 3109 is 861 bytes of request plus 2248 of settings. The four text lines with their line ends
    // are 15 + 22 + 10 + 11 = 58.
    ASSERT_EQ(info.size(), 3109u + 58u);
    // Both records are compared with their bytes in memory, so the struct layout is the file
    // format: moving or resizing a field changes the file.
    EXPECT_EQ(info.compare(0, 861, reinterpret_cast<const char*>(&f.request), 861), 0);
    EXPECT_EQ(info.compare(861, 2248, reinterpret_cast<const char*>(&f.settings), 2248), 0);
    EXPECT_EQ(info.substr(3109), "[Search Info]\r\nProfile_Catagory=TRC\r\n[Curves]\r\nBlack=1,2\r\n");

    // A first-stage file that cannot be read leaves the old information file as it was.
    EXPECT_THROW(writeProfileInformation(f.request, f.settings, f.dir / "gone.icc", f.info), platform::FileError);
    EXPECT_EQ(test::readFileText(f.info), info);
}

// The message opens in a mail program: Python's e-mail parser reads the headers, both
// parts, and the attachment back to the profile information file byte for byte.
TEST(UploadMessage, ParsesAsAnUnsentMimeMessage) {
    if (std::system("python3 -c 'import email' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    Files f;
    writeProfileInformation(f.request, f.settings, f.firstStage, f.info);
    const ServiceTexts texts = defaultServiceTexts();
    const auto eml = writeUploadMessage(f.dir.path(), texts.sender, texts.uploadAddress,
                                        {"Corvane Custom Profile Sheet2: x", "BN:Acme"}, f.info);
    EXPECT_EQ(eml, f.dir / "mimedata.eml");
    const auto script = f.dir / "check.py";
    // The stream closes at the end of this statement, so the script is complete on disk before
    // Python starts.
    std::ofstream(script) << R"(import email, email.policy, sys
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.compat32)
assert msg['X-Unsent'] == '1', msg['X-Unsent']
assert msg['To'] == '<' + sys.argv[3] + '>', msg['To']
assert msg.get_content_type() == 'multipart/mixed'
parts = msg.get_payload()
assert len(parts) == 2, len(parts)
body = parts[0].get_payload()
assert parts[0].get_content_type() == 'text/plain'
assert 'BN:Acme' in body, body
att = parts[1]
assert att.get_content_type() == 'application/octet-stream'
assert att.get_filename() == 'ProfileInfo_Quendra_Pro0000ABCD.BIN', att.get_filename()
assert att.get_payload(decode=True) == open(sys.argv[2], 'rb').read()
)";
    // The order must match the script: sys.argv[1] is the message, [2] the information file and
    // [3] the address. The single quotes keep a path with blanks as one argument.
    const std::string cmd = "python3 '" + script.string() + "' '" + eml.string() + "' '" + f.info.string() + "' '" +
                            texts.uploadAddress + "'";
    // A failed assert makes Python exit with a code other than 0, so one comparison covers all the
    // checks in the script.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(UploadMessage, ReplacesALinkWithoutFollowingIt) {
    Files f;
    writeProfileInformation(f.request, f.settings, f.firstStage, f.info);
    const auto target = f.dir / "elsewhere.txt";
    std::ofstream(target) << "keep";
    // The link takes the name of the message before it is written. Afterwards that name must be a
    // file of its own, and the link's target must still hold its old text.
    std::filesystem::create_symlink(target, f.dir / "mimedata.eml");
    const auto eml = writeUploadMessage(f.dir.path(), "s", "u", {}, f.info);
    EXPECT_FALSE(std::filesystem::is_symlink(eml));
    EXPECT_EQ(test::readFileText(target), "keep");
    EXPECT_EQ(test::readFileText(eml).substr(0, 8), "From: s\r");

    // An attachment that cannot be read raises an error instead of giving a message without it.
    EXPECT_THROW(writeUploadMessage(f.dir.path(), "s", "u", {}, f.dir / "missing.BIN"), platform::FileError);
}

TEST(UploadMessage, HandOffToTheMailProgram) {
    Files f;
    ServiceTexts texts = defaultServiceTexts();
    // The address starts with a dash. Behind the prefix "mailto:" it cannot be taken for an option
    // of the mail program.
    texts.uploadAddress = "-x@evil.example";
    std::vector<std::vector<std::string>> launched;
    // Finding and starting the program are both callbacks, so the test sees the argument list and
    // no real mail program runs.
    MailHandOff mail;
    mail.find = [](std::string_view p) { return std::filesystem::path("/usr/bin") / p; };
    mail.launch = [&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    };
    platform::ScriptedUi ui;
    handToMailProgram(ui, texts, f.dir / "mimedata.eml", f.info, mail);
    ASSERT_EQ(launched.size(), 1u);
    // The attachment is the information file itself, not mimedata.eml, which this test never
    // writes.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"/usr/bin/xdg-email", "--subject", "Profile Upload " + texts.sender,
                                                     "--attach", f.info.string(), "mailto:-x@evil.example"}));
    EXPECT_TRUE(ui.messages.empty());

    // No mail program, or one that cannot be started: the user is told where the message is.
    for (const bool installed : {false, true}) {
        mail.find = [installed](std::string_view p) {
            return installed ? std::filesystem::path("/usr/bin") / p : std::filesystem::path();
        };
        mail.launch = [](const std::vector<std::string>&) { return false; };
        platform::ScriptedUi quiet;
        handToMailProgram(quiet, texts, f.dir / "mimedata.eml", f.info, mail);
        ASSERT_EQ(quiet.messages.size(), 1u);
        EXPECT_NE(quiet.messages[0].text.find((f.dir / "mimedata.eml").string()), std::string::npos);
    }
}

TEST(UploadMessage, ProgramsStartWithAnArgumentVector) {
    test::TempDir dir;
    const auto bin = dir / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-email") << "#!/bin/false\n";
    // A newly written file is not executable, and findInPath passes over such files, as the next
    // one shows.
    std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
    std::ofstream(bin / "not-executable") << "x";
    test::ScopedEnv path("PATH", "relative:" + bin.string());
    EXPECT_EQ(findInPath("xdg-email"), bin / "xdg-email");
    EXPECT_TRUE(findInPath("not-executable").empty());
    // Joined to bin this name would lead to the existing program, so it is the slash in the name
    // that has it refused.
    EXPECT_TRUE(findInPath("../bin/xdg-email").empty());

    EXPECT_FALSE(spawnProgram({(dir / "missing").string()}));
    // A file name with a blank and a quote reaches the program as one argument, untouched.
    const auto made = dir / "it's made";
    ASSERT_TRUE(spawnProgram({"/usr/bin/touch", made.string()}));
    // The program may still be running when spawnProgram returns, so the file is awaited for up to
    // 500 times 10 ms, about five seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(made); ++i) ::usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(made));
}

TEST(UploadMessage, OfferAnsweredYesOrNo) {
    Files f;
    writeProfileInformation(f.request, f.settings, f.firstStage, f.info);
    const ServiceTexts texts = defaultServiceTexts();
    MailHandOff none;
    // An empty path means that no mail program was found.
    none.find = [](std::string_view) { return std::filesystem::path(); };
    const auto temp = f.dir / "temp";
    std::filesystem::create_directories(temp);

    platform::ScriptedUi no;
    no.replies = {platform::ModalResult::No};
    offerUpload(no, texts, temp, f.info, {"a"}, none);
    EXPECT_FALSE(std::filesystem::exists(temp / "mimedata.eml"));
    // The question and then the instructions for sending by hand. These name the manual address,
    // not the upload address.
    ASSERT_EQ(no.messages.size(), 2u);
    EXPECT_EQ(no.messages[1].text, "You will need to send the file:\r\r" + f.info.string() + "\r\rto " + texts.name +
                                       " (" + texts.manualAddress + ").");

    platform::ScriptedUi yes;
    yes.replies = {platform::ModalResult::Yes};
    offerUpload(yes, texts, temp, f.info, {"a"}, none);
    // On Yes the message file is written even though there is no program to hand it to.
    EXPECT_TRUE(std::filesystem::exists(temp / "mimedata.eml"));
}

TEST(ServiceTexts, SettingsWithDefaults) {
    test::TempDir dir;
    platform::Registry registry(dir / "registry");
    const ServiceTexts defaults = defaultServiceTexts();
    EXPECT_EQ(readServiceTexts(registry).name, defaults.name);
    registry.writeString(kServiceKey, "ServiceName", "Profiles Ltd");
    registry.writeString(kServiceKey, "UploadAddress", "");
    const ServiceTexts t = readServiceTexts(registry);
    EXPECT_EQ(t.name, "Profiles Ltd");
    // Each text falls back on its own: the name now comes from the registry, the upload address is
    // still the default.
    EXPECT_EQ(t.uploadAddress, defaults.uploadAddress);
    EXPECT_EQ(senderLines(t), (std::vector<std::string>{"Send to: Profiles Ltd", "       : " + defaults.postalAddress}));
    // The same texts on one line, with two blanks in place of the line break and the second label.
    EXPECT_EQ(senderLine(t), "Send to: Profiles Ltd  " + defaults.postalAddress);
    // The presets key lists no service value as a preset.
    EXPECT_TRUE(registry.valueNames("\\software\\Corvane\\Quendra_Pro").empty());
}

}  // namespace
}  // namespace quendra::charts
