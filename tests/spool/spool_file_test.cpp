// Sending a print file through the spooler, against the in-memory spooler and the
// scripted UI: chunking, the messages, Pause and Abort, failed writes and bad input.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "output/spool_file.h"
#include "platform/memory_spooler.h"
#include "platform/ui.h"
#include "plugin/driver.h"
#include "plugin/job.h"
#include "support/test_support.h"

namespace {

using quendra::output::spoolFile;
using quendra::platform::ippError;
using quendra::platform::MemorySpooler;
using quendra::platform::ModalResult;
using quendra::platform::ScriptedUi;
using quendra::platform::SpoolRequest;

// Runs spoolFile on generated files and checks both ends: the bytes and calls that MemorySpooler
// recorded, and the messages and window states that ScriptedUi collected. User actions and
// failures are scripted before the call, because spoolFile returns only when the transfer is over.
// A result of 1 covers a finished transfer and one the user chose to abort; 0 means that an error
// kept the file from the printer.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    // The i / 256 term shifts the sequence by one every 256 bytes: byte 0 is 0, byte 1 is 7, byte
    // 256 is 1. The chunks at 0 and 16384 therefore start with 0 and 64, and a swapped or repeated
    // chunk shows.
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

// Compares without printing megabytes of binary on failure.
::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were expected, first difference at offset " << i;
}

struct SpoolFixture : ::testing::Test {
    quendra::test::TempDir dir;
    MemorySpooler spooler;
    ScriptedUi ui;

    // Calls with the same name overwrite the same file, so a loop over cases must send one file
    // before it makes the next.
    std::string file(std::size_t size, const std::string& name = "job.prn") {
        auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << pattern(size);
        return path;
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (auto& m : ui.messages) out.push_back(m.text);
        return out;
    }
};

TEST_F(SpoolFixture, SendsTheFileInChunksOfOneDocument) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> writes;
        const char* sizeLabel;
    };
    for (const Case& c : {Case{0, {}, "0.00 Mb"}, Case{40000, {16384, 16384, 7232}, "0.04 Mb"},
                          Case{16384, {16384}, "0.02 Mb"}}) {
        SCOPED_TRACE(c.size);
        // These hide the fixture's own spooler and ui, so that the counts of each case start from
        // zero.
        MemorySpooler spooler;
        ScriptedUi ui;
        EXPECT_EQ(spoolFile(spooler, ui, file(c.size), 1), 1);
        ASSERT_EQ(spooler.documents.size(), 1u);
        const auto& d = spooler.documents[0];
        EXPECT_EQ(d.device, "Memory B");
        EXPECT_EQ(d.name, "Corvane");
        EXPECT_EQ(d.outputFile, "");
        EXPECT_EQ(d.dataType, "RAW");
        EXPECT_EQ(d.pagesStarted, 1);
        EXPECT_EQ(d.pagesEnded, 1);
        EXPECT_TRUE(d.ended);
        // 40000 bytes go out as 16384 + 16384 + 7232. An empty file makes no write at all, yet
        // still gives a document with one page.
        EXPECT_EQ(d.writes, c.writes);
        EXPECT_TRUE(sameBytes(spooler.lastBytes(), pattern(c.size)));
        EXPECT_EQ(spooler.openConnections, 0);
        EXPECT_TRUE(ui.messages.empty());

        ASSERT_FALSE(ui.spoolStates.empty());
        EXPECT_EQ(ui.spoolShown, 1);
        EXPECT_EQ(ui.spoolHidden, 1);
        const auto& last = ui.spoolStates.back();
        EXPECT_EQ(last.printer, "Memory B");
        EXPECT_EQ(last.fileName, "job.prn");
        EXPECT_EQ(last.fileSize, c.sizeLabel);
        EXPECT_EQ(last.dataSent, c.sizeLabel);
        // An empty file has nothing to take a percentage of and stays at 0.
        EXPECT_EQ(last.percent, c.size ? 100 : 0);
        EXPECT_FALSE(last.abortVisible);
    }
}

TEST_F(SpoolFixture, TheDefaultPrinterIsIndexMinusOne) {
    EXPECT_EQ(spoolFile(spooler, ui, file(10), -1), 1);
    ASSERT_EQ(spooler.documents.size(), 1u);
    EXPECT_EQ(spooler.documents[0].device, "Memory A");
}

TEST_F(SpoolFixture, BadInputIsUnableToPrintAndSendsNothing) {
    struct Case {
        const char* what;
        std::function<void(MemorySpooler&)> setUp;
        std::string fileName;   // empty: a good file
        int index;
        std::string reason;
        const char* log;        // the spooler calls made, joined by commas
    };
    const std::string missing = (dir / "missing.prn").string();
    const std::string folder = dir.path().string();
    const std::vector<Case> cases = {
        {"missing file", {}, missing, 0, missing + ": No such file or directory\n", ""},
        {"a folder", {}, folder, 0, folder + ": Is a directory\n", ""},
        {"index past the list", {}, "", 2, "There is no printer number 2.\n", ""},
        {"negative index", {}, "", -2, "There is no printer number -2.\n", ""},
        {"no default printer", [](MemorySpooler& s) { s.printerList[0].isDefault = false; }, "", -1,
         "There is no default printer.\n", ""},
        {"no print server", [](MemorySpooler& s) { s.failPrinters = ippError(0x0502); }, "", 0,
         "server-error-service-unavailable\n", ""},
        {"printer does not open", [](MemorySpooler& s) { s.failOpen = 13; }, "", 0, "Permission denied\n",
         "open Memory A failed"},
        {"document does not start", [](MemorySpooler& s) { s.failStartDoc = 28; }, "", 0,
         "No space left on device\n", "open Memory A,startDoc Corvane failed,close"},
        {"page does not start", [](MemorySpooler& s) { s.failStartPage = 5; }, "", 0, "Input/output error\n",
         "open Memory A,startDoc Corvane,startPage failed,endDoc,close"},
    };
    const std::string good = file(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySpooler spooler;
        ScriptedUi ui;
        // Cases without a setup hold an empty std::function, and calling that would throw.
        if (c.setUp) c.setUp(spooler);
        EXPECT_EQ(spoolFile(spooler, ui, c.fileName.empty() ? good : c.fileName, c.index), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Unable to Print!\r\r" + c.reason);
        std::string log;
        for (auto& entry : spooler.log) log += (log.empty() ? "" : ",") + entry;
        // The log shows how far each case got and what was undone. Bad files and bad indices are
        // found before a printer is opened. A document that did not start is only closed, while
        // one whose page did not start is ended first.
        EXPECT_EQ(log, c.log);
        for (auto& d : spooler.documents) EXPECT_TRUE(d.bytes.empty());
        EXPECT_EQ(spooler.openConnections, 0);
        // Equal counts rather than 1, as some cases may fail before the window appears; if it was
        // shown, it must be hidden again.
        EXPECT_EQ(ui.spoolShown, ui.spoolHidden);
    }
}

TEST_F(SpoolFixture, AReadFailureDropsTheDocument) {
    // Reading a process's own memory at address 0 fails with EIO once the file is open.
    if (!std::ifstream("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    EXPECT_EQ(spoolFile(spooler, ui, "/proc/self/mem", 0), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to Print!\r\r/proc/self/mem: Input/output error\n");
    // The document had already been started when the read failed, so it exists here but must be
    // closed without endDoc.
    ASSERT_EQ(spooler.documents.size(), 1u);
    EXPECT_FALSE(spooler.documents[0].ended) << "a document that is not the file must not be printed";
    EXPECT_EQ(spooler.openConnections, 0);
    EXPECT_EQ(ui.spoolHidden, 1);
}

TEST_F(SpoolFixture, AbortStopsAfterTheCurrentChunkOnceConfirmed) {
    struct Case {
        ModalResult answer;
        std::size_t sent;
    };
    for (const Case& c : {Case{ModalResult::Yes, 16384}, Case{ModalResult::No, 40000}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        MemorySpooler spooler;
        ScriptedUi ui;
        ui.spoolRequests = {SpoolRequest::Abort};
        ui.replies = {c.answer};
        // Both answers give 1, since stopping on request is no error. With Yes the first chunk of
        // 16384 bytes is already out; with No all 40000 arrive.
        EXPECT_EQ(spoolFile(spooler, ui, file(40000), 0), 1);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Abort Printing?");
        EXPECT_EQ(ui.messages[0].buttons, quendra::platform::mbYesNo);
        EXPECT_TRUE(sameBytes(spooler.lastBytes(), pattern(c.sent)));
        // Unlike after a read failure, an aborted document is ended properly.
        EXPECT_TRUE(spooler.documents[0].ended);
    }
}

TEST_F(SpoolFixture, PauseHoldsTheTransferUntilReleasedOrAborted) {
    // Held for a while, then released: everything arrives, and the animation stopped meanwhile.
    ui.spoolPausedLooks = 5;
    EXPECT_EQ(spoolFile(spooler, ui, file(40000), 0), 1);
    EXPECT_TRUE(sameBytes(spooler.lastBytes(), pattern(40000)));
    EXPECT_EQ(ui.spoolPausedLooks, 0);
    bool stoppedWhilePaused = false;
    // abortVisible limits this to states during the transfer; a window that stands still after the
    // end would prove nothing.
    for (auto& s : ui.spoolStates) stoppedWhilePaused |= s.abortVisible && !s.animating;
    EXPECT_TRUE(stoppedWhilePaused);

    // Held, then Abort confirmed: Pause is released and the transfer ends there.
    MemorySpooler held;
    ScriptedUi ui2;
    // Far more looks than the test should need: the hold has to end through Abort, not by running
    // out.
    ui2.spoolPausedLooks = 1000000;
    // Three looks without a request let the pause take hold before Abort comes.
    ui2.spoolRequests = {SpoolRequest::None, SpoolRequest::None, SpoolRequest::None, SpoolRequest::Abort};
    ui2.replies = {ModalResult::Yes};
    EXPECT_EQ(spoolFile(held, ui2, file(40000), 0), 1);
    EXPECT_TRUE(sameBytes(held.lastBytes(), pattern(16384)));
    EXPECT_GE(ui2.spoolPauseReleased, 1);
}

// One request leads to two messages, and the replies are used up in order: OK goes to the first,
// Yes to the question about aborting. With only Yes in the list, that question would not get it.
TEST_F(SpoolFixture, ClosingTheWindowDuringTheTransferAsksToAbort) {
    ui.spoolRequests = {SpoolRequest::Close};
    ui.replies = {ModalResult::OK, ModalResult::Yes};   // the scripted UI answers plain messages too
    EXPECT_EQ(spoolFile(spooler, ui, file(40000), 0), 1);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"canclose", "Abort Printing?"}));
    EXPECT_TRUE(sameBytes(spooler.lastBytes(), pattern(16384)));
}

TEST_F(SpoolFixture, RetryResendsWhatTheSpoolerDidNotTake) {
    // The second chunk fails after 3616 of its bytes: Retry sends the other 12768, so the
    // printer gets the file without a hole and without a repeat.
    spooler.failWriteAfter = 20000;
    spooler.failWriteTimes = 1;
    ui.replies = {ModalResult::Retry};
    EXPECT_EQ(spoolFile(spooler, ui, file(40000), 0), 1);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"There was a problem with the current print job.\r"
                                                        "Do you wish to continue?"}));
    EXPECT_EQ(ui.messages[0].buttons, quendra::platform::mbAbort | quendra::platform::mbRetry);
    // `writes` holds the sizes offered, not those taken: the second entry is 16384 although only
    // 3616 bytes were accepted. The bytes taken are 16384 + 3616 + 12768 + 7232 = 40000.
    EXPECT_EQ(spooler.documents[0].writes, (std::vector<std::size_t>{16384, 16384, 12768, 7232}));
    EXPECT_TRUE(sameBytes(spooler.lastBytes(), pattern(40000)));
    bool errorShown = false;
    for (auto& s : ui.spoolStates) errorShown |= s.errorShown;
    EXPECT_TRUE(errorShown);
    // The error mark has to go away once the retry has succeeded.
    EXPECT_FALSE(ui.spoolStates.back().errorShown);
    EXPECT_EQ(ui.spoolStates.back().dataSent, "0.04 Mb");
}

TEST_F(SpoolFixture, ShortWritesThatSucceedAreCompleted) {
    // A full chunk now takes 17 writes, 16 of 1000 bytes and one of 384. The rest has to be
    // offered again without asking the user, as no write failed.
    spooler.acceptPerWrite = 1000;
    spooler.shortWriteFails = false;
    EXPECT_EQ(spoolFile(spooler, ui, file(40000), 0), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(sameBytes(spooler.lastBytes(), pattern(40000)));
}

TEST_F(SpoolFixture, GivingUpAfterAFailedWriteEndsTheTransfer) {
    spooler.failWriteAfter = 20000;   // for good
    ui.replies = {ModalResult::Retry, ModalResult::Abort};
    // Abort as the answer to a failed write gives 0, while a confirmed "Abort Printing?" gives 1:
    // here an error cut the file short.
    EXPECT_EQ(spoolFile(spooler, ui, file(40000), 0), 0) << "the file did not reach the printer";
    const std::string problem = "There was a problem with the current print job.\rDo you wish to continue?";
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{problem, problem, "Printing Error:Input/output error\n"}));
    EXPECT_TRUE(sameBytes(spooler.lastBytes(), pattern(20000)));
    // The first chunk, the second of which 3616 bytes were taken, and the retry that got nothing
    // through: 16384 + 3616 = 20000.
    EXPECT_EQ(spooler.documents[0].writes.size(), 3u) << "nothing is written after giving up";
    EXPECT_EQ(spooler.openConnections, 0);
    EXPECT_EQ(ui.spoolHidden, 1);
}

TEST_F(SpoolFixture, AQueueThatGoesAwayIsReportedAndTheTransferEnds) {
    // While the second chunk is on its way the queue is deleted: the server refuses the rest.
    spooler.beforeWrite = [this](const MemorySpooler::Document& d) {
        // One recorded write means the second chunk is about to go. Setting the limit to the bytes
        // already held, 16384, makes the spooler refuse everything from here on.
        if (d.writes.size() == 1) {
            spooler.printerList.clear();
            spooler.failWriteAfter = d.bytes.size();
            spooler.failWriteCode = ippError(0x0406);
        }
    };
    EXPECT_EQ(spoolFile(spooler, ui, file(40000), 0), 0);
    // The first message is the question whether to continue. No reply is scripted for it, and the
    // default answer of ScriptedUi ends the transfer.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, "Printing Error:client-error-not-found\n");
    EXPECT_TRUE(sameBytes(spooler.lastBytes(), pattern(16384)));
    EXPECT_EQ(spooler.openConnections, 0);

    // A server that takes every byte and refuses the job at its end is reported too.
    MemorySpooler refusing;
    ScriptedUi ui2;
    refusing.failEndDoc = ippError(0x0406);
    EXPECT_EQ(spoolFile(refusing, ui2, file(40000), 0), 0);
    // No question about continuing comes first, because all bytes were taken and nothing is left
    // to resend.
    ASSERT_EQ(ui2.messages.size(), 1u);
    EXPECT_EQ(ui2.messages[0].text, "Printing Error:client-error-not-found\n");
}

TEST_F(SpoolFixture, ThePrintJobGoesToThePrinterOfTheSettings) {
    // The test keeps its own shared pointer, so it can read the recorded documents after the
    // driver has used the spooler.
    auto memory = std::make_shared<MemorySpooler>();
    auto scripted = std::make_shared<ScriptedUi>();
    quendra::plugin::Services services;
    services.ui = scripted;
    services.spooler = memory;
    quendra::plugin::Driver driver(services);
    // Index 1 is not the default printer, so Memory B below can only come from this setting.
    driver.settings.PrinterIndex = 1;
    EXPECT_EQ(quendra::plugin::spoolPrintJob(driver, file(500)), 1);
    ASSERT_EQ(memory->documents.size(), 1u);
    EXPECT_EQ(memory->documents[0].device, "Memory B");
    EXPECT_TRUE(sameBytes(memory->lastBytes(), pattern(500)));
}

}  // namespace
