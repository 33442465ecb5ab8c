/*
 * Tests the user interface without a person at the keyboard: the rule for choosing a harmless
 * answer, the scripted version that replies from queues and records each call, and the terminal
 * version with its input switched off. The scripted and terminal versions take prepared answers
 * and fall back to a cautious reply when none is left. Terminal output goes to stderr, so the
 * tests capture it and compare the text.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

using namespace quendra::platform;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(Ui, SafeDefaultChangesNothing) {
    // The result depends on which buttons are offered: No wins over Cancel in Yes/No/Cancel, and
    // Ignore is taken when Retry has no Cancel beside it. With only Yes on offer the answer is
    // Yes, and with no button, or just Help, it is OK.
    const struct { MsgButtons buttons; ModalResult want; } cases[] = {
        {mbYesNo, ModalResult::No},           {mbYesNoCancel, ModalResult::No},
        {mbOKCancel, ModalResult::Cancel},    {mbAbortRetryIgnore, ModalResult::Abort},
        {mbRetry | mbCancel, ModalResult::Cancel}, {mbRetry | mbIgnore, ModalResult::Ignore},
        {mbOK, ModalResult::OK},              {mbYes, ModalResult::Yes},
        {mbYes | mbYesToAll | mbNoToAll, ModalResult::NoToAll}, {0, ModalResult::OK},
        {mbHelp, ModalResult::OK},
    };
    for (const auto& c : cases) EXPECT_EQ(safeDefault(c.buttons), c.want) << c.buttons;
    EXPECT_EQ(resultOf(mbYesToAll), ModalResult::YesToAll);
    EXPECT_EQ(resultOf(mbIgnore), ModalResult::Ignore);
    // Help has no result of its own.
    EXPECT_EQ(resultOf(mbHelp), ModalResult::None);
}

TEST(Ui, ScriptedUiRecordsAndAnswersFromItsQueues) {
    ScriptedUi ui;
    ui.replies = {ModalResult::Yes};
    ui.inputs = {std::string("42"), std::nullopt};
    ui.fileChoices = {std::string("/x.icc")};

    EXPECT_EQ(ui.messageDlg("Overwrite?", MsgType::Confirmation, mbYesNo), ModalResult::Yes);
    EXPECT_EQ(ui.messageDlg("Again?", MsgType::Confirmation, mbYesNo), ModalResult::No);   // queue empty
    ui.showMessage("Done");
    // Both questions and the plain message are recorded, whether or not a reply was queued.
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[1].answer, ModalResult::No);
    EXPECT_EQ(ui.messages[2].text, "Done");
    EXPECT_EQ(ui.messages[2].buttons, MsgButtons{mbOK});

    // The string is both the suggested text going in and the answer coming out; a cancelled query
    // must leave it alone.
    std::string v = "7";
    EXPECT_TRUE(ui.inputQuery("Cap", "Value", v));
    EXPECT_EQ(v, "42");
    v = "7";
    EXPECT_FALSE(ui.inputQuery("Cap", "Value", v));   // nullopt: cancelled
    EXPECT_FALSE(ui.inputQuery("Cap", "Value", v));   // nothing queued: cancelled
    EXPECT_EQ(v, "7");
    ASSERT_EQ(ui.questions.size(), 3u);
    // The record holds the text as it was before the reply replaced it.
    EXPECT_EQ(ui.questions[0].defaultText, "7");

    EXPECT_EQ(ui.openFileDialog("Open", {}, "/"), "/x.icc");
    // Open and save draw on the same queue, which the call above has emptied, so this one counts
    // as cancelled.
    EXPECT_EQ(ui.saveFileDialog("Save", {}, "a.icc"), std::nullopt);
    EXPECT_EQ(ui.fileDialogs, (std::vector<std::string>{"Open", "Save"}));
}

TEST(Ui, TerminalAnswersWithoutATerminal) {
    TerminalUi ui;
    ui.interactive = false;
    CaptureStderr();
    EXPECT_EQ(ui.messageDlg("Delete the profile?\rIt cannot be undone.", MsgType::Confirmation, mbYesNo),
              ModalResult::No);
    // Now the agreeing button is chosen where one exists. With Abort, Retry and Ignore that is
    // Retry.
    ui.assumeYes = true;
    EXPECT_EQ(ui.messageDlg("Go on?", MsgType::Warning, mbYesNoCancel), ModalResult::Yes);
    EXPECT_EQ(ui.messageDlg("Try again?", MsgType::Error, mbRetry | mbCancel), ModalResult::Retry);
    EXPECT_EQ(ui.messageDlg("Sure?", MsgType::Warning, mbOKCancel), ModalResult::OK);
    EXPECT_EQ(ui.messageDlg("Stop?", MsgType::Error, mbAbortRetryIgnore), ModalResult::Retry);
    const std::string out = GetCapturedStderr();
    // The CR in the question is printed as a line break, and the chosen answer follows the buttons
    // so that a log shows what was decided.
    EXPECT_NE(out.find("Confirm: Delete the profile?\nIt cannot be undone.\n[Yes / No] No\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Warning: Go on?\n[Yes / No / Cancel] Yes\n"), std::string::npos) << out;

    ui.answers = {"first"};
    ui.files = {"/tmp/a.prn"};
    std::string v = "default";
    CaptureStderr();
    EXPECT_TRUE(ui.inputQuery("Name", "Enter a name", v));
    EXPECT_EQ(v, "first");
    // The single answer is used up, so the query is cancelled and the earlier text stays.
    EXPECT_FALSE(ui.inputQuery("Name", "Enter a name", v));
    EXPECT_EQ(v, "first");
    EXPECT_EQ(ui.saveFileDialog("Print to file", {{"Print files (*.prn)", "*.prn"}}, "x.prn"), "/tmp/a.prn");
    EXPECT_EQ(ui.openFileDialog("Open", {}, ""), std::nullopt);
    // Ends the capture and drops the text; it must end before another test can start one.
    GetCapturedStderr();
}

TEST(Ui, TerminalProgressLine) {
    TerminalUi ui;
    ui.interactive = false;
    ui.liveProgress = false;
    CaptureStderr();
    // Without live progress the 201 updates print nothing by themselves; one line appears at the
    // end.
    for (int i = 0; i <= 200; ++i) ui.showProgress({"Building Lookup Tables...", "Separation", i, 200});
    ui.hideProgress();
    std::string out = GetCapturedStderr();
    int lines = 0;
    for (char c : out) lines += c == '\n';
    EXPECT_EQ(lines, 1) << out;   // where it ended
    EXPECT_EQ(out, "Building Lookup Tables...: Separation [##############################] 100%\n");

    // Stopped half way: the last state is shown when the window closes.
    CaptureStderr();
    ui.showProgress({"Copy", "", 0, 1000});
    ui.showProgress({"Copy", "", 55, 1000});
    ui.hideProgress();
    out = GetCapturedStderr();
    // Both figures round down: 55 of 1000 is 5.5 percent, shown as 5%, and 1.65 of 30 bar places,
    // shown as one mark.
    EXPECT_EQ(out, "Copy [#.............................] 5%\n");

    ui.liveProgress = true;
    CaptureStderr();
    ui.showProgress({"Printing", "page 1", 1, 4});
    ui.showProgress({"Printing", "", 4, 4});
    ui.hideProgress();
    out = GetCapturedStderr();
    // Each update starts with CR and overwrites the last. The second text has 46 characters
    // against 53, so 7 spaces cover what is left of the longer one.
    EXPECT_EQ(out, "\rPrinting: page 1 [#######.......................] 25%"
                   "\rPrinting [##############################] 100%       \n");
}
