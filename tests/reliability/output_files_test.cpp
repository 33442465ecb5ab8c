// The print file never replaces what is not a regular file: a device, FIFO or socket
// is written into, a link's target is replaced (the link stays), anything else is a
// clear error; the same for the output file the plug-in writes for its settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>

#include "platform/spooler.h"
#include "reliability/reliability_fixture.h"
#include "support/cli_fixture.h"

namespace quendra::test {
namespace {

namespace fs = std::filesystem;

// Prints to output paths that are not plain files, first through the command line and then through
// the spooler itself, and checks what each path holds and still is afterwards. The fixture prints
// one picture into a regular file, and the stream and link cases compare their bytes with that
// reference. Node types come from lstat, so a link counts as a link and not as its target, and a
// path that cannot be looked up gives 0. Targets that cannot take a file must be refused with an
// error naming the path and the reason.
mode_t kindOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

class OutputFiles : public CliTest {
protected:
    fs::path picture = dir / "picture.png";
    std::string reference;  // the job printed into a regular file

    void SetUp() override {
        writeTestPng(picture, 40, 30, false);
        const auto r = print(dir / "reference.prn");
        ASSERT_EQ(r.status, 0) << r.err;
        reference = readFileText(dir / "reference.prn");
        // rfind from position 0 can match only at the very start, so this is a prefix test that an
        // empty job fails too. The literal is split because E is a hex digit and would otherwise
        // join the \x1b escape.
        ASSERT_EQ(reference.rfind("\x1b" "E", 0), 0u);
    }

    // Picture and resolution are the same for each call, so two outputs can be compared byte by
    // byte.
    CliResult print(const fs::path& output) {
        return run({"print", picture.string(), "-o", output.string(), "--dpi", "72", "--yes"});
    }
};

TEST_F(OutputFiles, StreamsAreWrittenIntoAndStayWhatTheyAre) {
    struct Case {
        const char* name;
        mode_t kind;
        // Makes the node; returns what was written into it once the run is over.
        std::function<std::function<std::string()>(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"FIFO", S_IFIFO,
         [](const fs::path& p) {
             // The reader exists before the program runs, so the FIFO already has its reading end
             // open. It is held by a shared_ptr because std::function needs a callable that can be
             // copied, and NodeReader holds a thread.
             auto reader = std::make_shared<NodeReader>(p, NodeReader::Kind::Fifo);
             return [reader] { return reader->stop(); };
         }},
        {"socket", S_IFSOCK,
         [](const fs::path& p) {
             auto reader = std::make_shared<NodeReader>(p, NodeReader::Kind::Socket);
             return [reader] { return reader->stop(); };
         }},
        {"character device", S_IFCHR,
         [](const fs::path& p) -> std::function<std::string()> {
             // Returning nullptr gives an empty std::function, which the loop below takes as "skip
             // this case".
             if (!makeDeviceNode(p, S_IFCHR, 1, 3)) return nullptr;   // a /dev/null of our own
             return [] { return std::string(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path node = dir / (std::string("node-") + c.name);
        auto written = c.make(node);
        if (!written) {
            std::printf("(no %s here: needs root and device nodes)\n", c.name);
            continue;
        }
        const auto r = print(node);
        // This stops the reader thread after it has drained the node, so it has to come after the
        // run and before the comparison.
        const std::string got = written();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(kindOf(node), c.kind);
        // What goes into the device cannot be read back, so only status and node type are checked
        // for it.
        if (c.kind != S_IFCHR) {
            EXPECT_TRUE(got == reference) << got.size() << " bytes, not " << reference.size();
        }
        EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
    }
}

// Standard output is a pipe here: the job goes into it, and nothing else does.
TEST_F(OutputFiles, StandardOutputTakesTheJobAlone) {
    const auto r = print("/dev/stdout");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == reference) << r.out.size() << " bytes, not " << reference.size();
    EXPECT_NE(r.err.find("Printed picture.png"), std::string::npos) << r.err;
}

TEST_F(OutputFiles, LinksAreFollowedAndStay) {
    { std::ofstream(dir / "old.prn") << "old"; }
    // A relative target is resolved from the link's own folder. The second link is absolute and
    // passes through the first; the third names a file that does not exist yet, so printing has to
    // create new.prn.
    fs::create_symlink("old.prn", dir / "link.prn");
    fs::create_symlink(dir / "link.prn", dir / "link-to-link.prn");
    fs::create_symlink("new.prn", dir / "dangling.prn");
    for (const char* link : {"link.prn", "link-to-link.prn", "dangling.prn"}) {
        SCOPED_TRACE(link);
        const auto r = print(dir / link);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(kindOf(dir / link), S_IFLNK);
    }
    // Two of the links end at old.prn, so it is printed twice. Equality with one reference shows
    // that the second job replaced the first and was not appended.
    EXPECT_EQ(readFileText(dir / "old.prn"), reference);
    EXPECT_EQ(readFileText(dir / "new.prn"), reference);
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
}

TEST_F(OutputFiles, WhatCannotTakeAPrintFileIsAClearError) {
    fs::create_directory(dir / "folder");
    fs::create_symlink("folder", dir / "link-to-folder");
    std::vector<std::pair<std::string, std::string>> cases = {{"folder", "it is a folder"},
                                                              {"link-to-folder", "it is a folder"}};
    // Making the node needs root; elsewhere the two folder cases run alone.
    if (makeDeviceNode(dir / "block", S_IFBLK, 7, 0)) cases.emplace_back("block", "it is a block device");
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        const mode_t before = kindOf(dir / name);
        const auto r = print(dir / name);
        EXPECT_EQ(r.status, 2);
        // The message must hold the path as it was given, so for link-to-folder the link's name
        // and not only its target's.
        EXPECT_NE(r.err.find((dir / name).string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        EXPECT_EQ(kindOf(dir / name), before);
    }
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
}

TEST_F(OutputFiles, AFullDeviceReportsTheWriteError) {
    fs::path full = dir / "full";
    // Without root the system's own /dev/full takes the part of the node, and the last check then
    // makes sure that it is still a device.
    if (!makeDeviceNode(full, S_IFCHR, 1, 7)) full = "/dev/full";
    const auto r = print(full);
    // A write that fails midway gives 1, whereas a target refused for its type gives 2 in the test
    // above.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Print Error Detected!"), std::string::npos) << r.err;
    EXPECT_EQ(kindOf(full), S_IFCHR);
}

// The plug-in's own output file (the settings record's): the same rules in the spooler.
TEST(PluginOutputFile, StreamsLinksAndFolders) {
    TempDir dir;
    auto spooler = platform::makeCupsSpooler();
    auto writeDocument = [&](const fs::path& out) {
        auto c = spooler->openPrinter("");
        if (!c || !c->startDoc("doc", out.string(), "RAW")) return false;
        std::size_t written = 0;
        // endDoc is reached only after a successful write, while close runs whichever of the two
        // failed.
        const bool ok = c->write("\x1b" "E", 2, written) && c->endDoc();
        c->close();
        return ok;
    };

    NodeReader fifo(dir / "fifo", NodeReader::Kind::Fifo);
    EXPECT_TRUE(writeDocument(dir / "fifo"));
    EXPECT_EQ(fifo.stop(), "\x1b" "E");
    EXPECT_EQ(kindOf(dir / "fifo"), S_IFIFO);

    { std::ofstream(dir / "old") << "old"; }
    fs::create_symlink("old", dir / "link");
    EXPECT_TRUE(writeDocument(dir / "link"));
    EXPECT_EQ(kindOf(dir / "link"), S_IFLNK);
    // "old" is one byte longer than the new document: writing over it without truncating would
    // leave a trailing "d".
    EXPECT_EQ(readFileText(dir / "old"), "\x1b" "E");

    fs::create_directory(dir / "folder");
    EXPECT_FALSE(writeDocument(dir / "folder"));
    const std::string why = spooler->errorText(spooler->lastError());
    EXPECT_NE(why.find((dir / "folder").string()), std::string::npos) << why;
    EXPECT_NE(why.find("it is a folder"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quendra::test
