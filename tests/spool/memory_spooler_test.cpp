// The in-memory spooler is the stand-in every printing test relies on: its failure
// injection must behave like a print server's, or those tests prove nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory_spooler.h"

using quendra::platform::ippError;
using quendra::platform::MemorySpooler;

// Drives MemorySpooler directly through the sequence a sender uses: open a printer, start a
// document and a page, write, end both, close. Its public fields then show what was recorded, or
// are set beforehand to make writes fail or fall short.
TEST(MemorySpooler, RecordsDocumentsPagesAndBytes) {
    MemorySpooler spooler;
    ASSERT_EQ(spooler.printers().size(), 2u);
    EXPECT_EQ(spooler.printerAt(-1)->name, "Memory A");
    EXPECT_EQ(spooler.printerAt(1)->name, "Memory B");
    EXPECT_FALSE(spooler.printerAt(2));
    EXPECT_FALSE(spooler.printerAt(-2));

    auto c = spooler.openPrinter("Memory B");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->startDoc("Corvane", "", "RAW"));
    ASSERT_TRUE(c->startPage());
    std::size_t written = 0;
    // The explicit length keeps the leading NUL, at which a plain C string would end.
    std::string data("\0\x1b" "E", 3);
    ASSERT_TRUE(c->write(data.data(), data.size(), written));
    EXPECT_EQ(written, 3u);
    ASSERT_TRUE(c->endPage());
    ASSERT_TRUE(c->endDoc());
    c->close();
    EXPECT_EQ(spooler.openConnections, 0);
    ASSERT_EQ(spooler.documents.size(), 1u);
    EXPECT_EQ(spooler.documents[0].device, "Memory B");
    EXPECT_EQ(spooler.documents[0].pagesStarted, 1);
    EXPECT_TRUE(spooler.documents[0].ended);
    EXPECT_EQ(spooler.lastBytes(), data);
    EXPECT_EQ(spooler.lastError(), 0u);
}

TEST(MemorySpooler, FailingWritesAcceptUpToTheLimitThenRecover) {
    MemorySpooler spooler;
    spooler.failWriteAfter = 5;
    spooler.failWriteTimes = 1;
    auto c = spooler.openPrinter("Memory A");
    ASSERT_TRUE(c && c->startDoc("d", "", "RAW") && c->startPage());
    std::size_t written = 0;
    EXPECT_FALSE(c->write("abcdefgh", 8, written));
    EXPECT_EQ(written, 5u);
    // This 5 is the error code, not the byte limit that happens to be the same number.
    EXPECT_EQ(spooler.lastError(), 5u);
    // failWriteTimes was 1, so the failure is used up and the three bytes left over complete the
    // document without a repeat.
    EXPECT_TRUE(c->write("fgh", 3, written));
    EXPECT_EQ(spooler.lastBytes(), "abcdefgh");
}

TEST(MemorySpooler, ShortWritesAndUnknownPrinters) {
    MemorySpooler spooler;
    spooler.acceptPerWrite = 2;
    spooler.shortWriteFails = false;
    auto c = spooler.openPrinter("Memory A");
    ASSERT_TRUE(c && c->startDoc("d", "", "RAW"));
    std::size_t written = 0;
    // Success with 2 of 3 bytes taken: a caller has to go by `written`, not by the result alone.
    EXPECT_TRUE(c->write("abc", 3, written));
    EXPECT_EQ(written, 2u);

    EXPECT_FALSE(spooler.openPrinter("Gone"));
    EXPECT_EQ(spooler.lastError(), ippError(0x0406));
    EXPECT_EQ(spooler.errorText(2), "No such file or directory\n");
    // 7 << 20 is 7340032, a code without a text of its own.
    EXPECT_EQ(spooler.errorText(7u << 20), "Error in FormatMessage: 7340032\n");
}
