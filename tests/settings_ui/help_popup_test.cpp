/*
 * Checks how help topics are read from an ini-like text file and shown in a popup beside the
 * button that asked for them. Each test writes its own help file into a temporary folder, reads a
 * topic or creates the popup, and then looks at the controls or at the messages and programs that
 * ScriptUi recorded. A topic that cannot be found gives no popup, only a message. The last test
 * reads the help file in the source tree instead.
 */
#include "settings_ui/forms/help_popup.h"
#include "settings_ui/help_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/script.h"
#include "support/test_support.h"

using namespace quendra;
using platform::ui::parseActions;
using platform::ui::ScriptUi;

namespace {

// The two topics differ on purpose in form: the first has CRLF line ends, a blank line and a
// closing brace, the second has LF line ends, a lower-case name and no closing brace, so its text
// ends with the file.
constexpr const char* kHelp =
    "[Dither]\r\nTitle=Screening\r\nKey=Shortcut:  Alt + D\r\nPDF=Quendra.pdf 12\r\n{\r\nFirst line\r\n\r\nThird line\r\n}\r\n"
    "[profiles]\nTitle=Colour Profiles\n{\nRuns to the end\nof the file\n";

struct HelpWorld {
    test::TempDir dir;
    std::filesystem::path file = dir / "Quendra_Pro.ini";
    // Binary mode keeps the line ends and zero bytes as given. The stream is a temporary, so the
    // file is closed before a test reads it.
    explicit HelpWorld(std::string_view content = kHelp) { std::ofstream(file, std::ios::binary) << content; }
};

}  // namespace

TEST(HelpFile, TopicsReadBothWays) {
    HelpWorld w;
    const auto dither = settings_ui::readHelpTopic(w.file, "dither");   // either way ignoring case
    EXPECT_EQ(dither.title, "Screening");
    EXPECT_EQ(dither.key, "Shortcut:  Alt + D");
    EXPECT_EQ(dither.pdf, "Quendra.pdf 12");
    EXPECT_EQ(dither.text, "First line\n\nThird line");
    const auto profiles = settings_ui::readHelpTopic(w.file, "Profiles");
    EXPECT_EQ(profiles.text, "Runs to the end\nof the file");
    EXPECT_EQ(profiles.pdf, "");
    // A topic that is not in the file comes back with empty fields and raises no error.
    EXPECT_EQ(settings_ui::readHelpTopic(w.file, "UCR Settings").title, "");
}

TEST(HelpFile, WhereTheFileIs) {
    test::TempDir data, home;
    // The data folder wins only if the file exists there. Otherwise the home path is returned,
    // even though no file is there either.
    EXPECT_EQ(settings_ui::settingsHelpFile(data.path(), home.path()), home.path() / "Quendra_Pro.ini");
    std::ofstream(data / "Quendra_Pro.ini") << "";
    EXPECT_EQ(settings_ui::settingsHelpFile(data.path(), home.path()), data.path() / "Quendra_Pro.ini");
    EXPECT_EQ(settings_ui::defaultHelpFile(home.path()), home.path() / "helpfile.ini");
}

TEST(HelpPopup, ShowsTheTopicNextToItsButton) {
    HelpWorld w;
    ScriptUi ui;
    auto popup = settings_ui::createHelpPopup(ui, w.file, "Dither", settings_ui::HelpAnchor{500, 200, 90}, w.dir.path());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->caption, "Screening  [Dither]");
    EXPECT_EQ((*popup)["label_Shortcut"].caption, "Shortcut:  Alt + D");
    EXPECT_EQ((*popup)["memo1"].text, "First line\n\nThird line");
    EXPECT_TRUE((*popup)["dPDFhelp"].enabled);
    // The anchor is left, top and width of the button. Its right edge is at 590, and the popup is
    // 315 wide, so it starts at 275.
    EXPECT_EQ(popup->left, 500 + 90 - 315);   // right edges aligned
    EXPECT_EQ(popup->top, 200);
    EXPECT_EQ(popup->colour, (platform::Rgb{255, 255, 202}));

    auto plain = settings_ui::createHelpPopup(ui, w.file, "Profiles", std::nullopt, w.dir.path());
    ASSERT_TRUE(plain);
    EXPECT_FALSE((*plain)["dPDFhelp"].enabled);
}

TEST(HelpPopup, TopicsTheFileLacksShowTheFallback) {
    using namespace std::string_literals;
    // The content is a std::string with an `s` literal because a plain literal would end at its
    // first zero byte. In that last case other bytes stand before the bracket on the same line, so
    // it does not count as a topic header.
    const struct {
        std::string content;
        const char* topic;
    } cases[] = {
        {kHelp, "Printer Que"},
        {"", "Dither"},
        {"\x00\x01\x02\xff\xfe[Dither]\x00Title=Bin\x00\n{\nx\n}"s, "Dither"},
    };
    for (const auto& c : cases) {
        HelpWorld w(c.content);
        ScriptUi ui;
        EXPECT_FALSE(settings_ui::createHelpPopup(ui, w.file, c.topic, std::nullopt, w.dir.path()));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, std::string(c.topic) + " not found!");
    }
    ScriptUi ui;
    test::TempDir nowhere;
    EXPECT_FALSE(settings_ui::createHelpPopup(ui, nowhere / "missing.ini", "Dither", std::nullopt, nowhere.path()));
    EXPECT_EQ(ui.messages.at(0).text, "Dither not found!");
}

TEST(HelpPopup, TheDocumentOpensWithTheDesktopsReaderOrSaysWhyNot) {
    HelpWorld w;
    ScriptUi ui;
    auto popup = settings_ui::createHelpPopup(ui, w.file, "Dither", std::nullopt, w.dir.path());
    ASSERT_TRUE(popup);
    popup->click("dPDFhelp");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The help document " + (w.dir / "Quendra.pdf").string() + " is missing.");
    EXPECT_TRUE(ui.programs.empty());

    std::ofstream(w.dir / "Quendra.pdf") << "%PDF-1.4";
    popup->click("dPDFhelp");
    ASSERT_EQ(ui.programs.size(), 1u);
    // The topic says `Quendra.pdf 12`, but only the file name becomes part of the path. The path
    // is an argument of its own, so spaces in it need no quoting.
    EXPECT_EQ(ui.programs[0], (std::vector<std::string>{"xdg-open", (w.dir / "Quendra.pdf").string()}));
    ui.programsStart = false;
    popup->click("dPDFhelp");
    EXPECT_EQ(ui.messages.back().text, "No reader could be started for " + (w.dir / "Quendra.pdf").string() +
                                           " (xdg-open).");
}

TEST(HelpPopup, LosingFocusOrEscapeClosesIt) {
    HelpWorld w;
    for (const char* how : {"deactivate", "escape"}) {
        ScriptUi ui;
        auto popup = settings_ui::createHelpPopup(ui, w.file, "Dither", std::nullopt, w.dir.path());
        ui.showForm(*popup);
        // The handler is called directly for the loss of focus. Escape is sent to the memo, since
        // the popup must close even when a control inside it gets the key.
        if (std::string(how) == "deactivate") popup->onDeactivate();
        else popup->key((*popup)["memo1"], "Escape");
        EXPECT_TRUE(popup->closed()) << how;
    }
}

TEST(HelpPopup, TheShippedHelpFileHasATextForEveryTopicOfTheSettingsDialog) {
    const auto file = test::sourceDir() / "data" / "help" / "Quendra_Pro.ini";
    for (const char* topic :
         {"Printer Info", "Printer mode", "Printer Que", "RIP to File", "Profiles", "Dither", "UCR Settings"}) {
        const auto t = settings_ui::readHelpTopic(file, topic);
        EXPECT_FALSE(t.title.empty()) << topic;
        EXPECT_GT(t.text.size(), 200u) << topic;
    }
}
