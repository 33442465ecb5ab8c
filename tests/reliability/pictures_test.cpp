// Memory is bounded by what the input holds, not by what its header claims; a picture
// or print file that is a FIFO or a device is read once or refused, never waited on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/image_io.h"
#include "reliability/reliability_fixture.h"
#include "support/cli_fixture.h"

namespace quendra::test {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void putChunk(std::string& png, const char* type, const std::string& data) {
    const auto be32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>((v >> s) & 0xFF));
    };
    be32(static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// 74 bytes: an interlaced 16384 x 16384 RGBA picture of 16 bits a sample (2 GiB as
// one frame) whose data ends after a few hundred bytes of zeros.
std::string pictureBomb() {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    for (std::uint32_t v : {16384u, 16384u})
        for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<char>((v >> s) & 0xFF));
    header += std::string("\x10\x06\x00\x00\x01", 5);
    putChunk(png, "IHDR", header);
    const std::string zeros(900, '\0');
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
              static_cast<uLong>(zeros.size()), 9);
    packed.resize(size);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    return png;
}

class Pictures : public CliTest {};

TEST_F(Pictures, TheBombIsRefusedWithLittleMemory) {
    const std::string bomb = pictureBomb();
    ASSERT_EQ(bomb.size(), 74u);
    { std::ofstream(dir / "bomb.png", std::ios::binary) << bomb; }
    const auto r = run({"print", (dir / "bomb.png").string(), "-o", (dir / "bomb.prn").string(), "--dpi", "100"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("damaged or truncated"), std::string::npos) << r.err;
    if (!kSanitized) {
        EXPECT_LT(r.maxRssKb, 100 * 1024) << "peak memory in KB";
    }
    std::printf("(the bomb took %ld KB at the peak)\n", r.maxRssKb);
    EXPECT_FALSE(fs::exists(dir / "bomb.prn"));
}

TEST_F(Pictures, TheLimitNamesItsVariable) {
    writeTestPng(dir / "interlaced.png", 300, 200, true);
    auto how = CliRun{};
    how.env["QUENDRA_MAX_IMAGE_BYTES"] = "100000";   // the frame takes 180000
    auto r = run({"print", (dir / "interlaced.png").string(), "-o", (dir / "out.prn").string(), "--dpi", "50"}, how);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("QUENDRA_MAX_IMAGE_BYTES"), std::string::npos) << r.err;
    // A progressive JPEG holds every coefficient at once: 16384 x 16384 claimed by 560 bytes.
    std::string jpeg = readFileText(sourceDir() / "fuzz/corpus/read_image/progressive.jpg");
    const auto sof = jpeg.find("\xff\xc2");
    ASSERT_NE(sof, std::string::npos);
    jpeg.replace(sof + 5, 4, std::string("\x40\x00\x40\x00", 4));
    { std::ofstream(dir / "claims.jpg", std::ios::binary) << jpeg; }
    how.env["QUENDRA_MAX_IMAGE_BYTES"] = "100000000";
    r = run({"print", (dir / "claims.jpg").string(), "-o", (dir / "out.prn").string(), "--dpi", "50"}, how);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("more memory than the limit of 96 MB (QUENDRA_MAX_IMAGE_BYTES)"), std::string::npos) << r.err;
    if (!kSanitized) {
        EXPECT_LT(r.maxRssKb, 100 * 1024);
    }
    how.env["QUENDRA_MAX_IMAGE_BYTES"] = "lots";
    r = run({"print", (dir / "interlaced.png").string(), "-o", (dir / "out.prn").string(), "--dpi", "50"}, how);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("QUENDRA_MAX_IMAGE_BYTES is not a number of bytes"), std::string::npos) << r.err;
}

// Pass by pass into rows gives what libpng's own de-interlacing gives: the same pixels
// as the plain file, for every layout the passes can leave (sizes below 8 have empty passes).
TEST(InterlacedPictures, ReadLikeTheirPlainTwins) {
    TempDir dir;
    struct Case {
        int width, height, bits;
        bool alpha;
    };
    for (const Case c : {Case{1, 1, 8, false}, Case{3, 2, 8, false}, Case{5, 9, 16, true}, Case{33, 17, 8, true},
                         Case{64, 40, 16, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.bits));
        writeTestPng(dir / "plain.png", c.width, c.height, false, c.bits, c.alpha);
        writeTestPng(dir / "interlaced.png", c.width, c.height, true, c.bits, c.alpha);
        const platform::Image plain = platform::readImage(dir / "plain.png");
        const platform::Image interlaced = platform::readImage(dir / "interlaced.png");
        ASSERT_EQ(interlaced.width, c.width);
        ASSERT_EQ(interlaced.height, c.height);
        EXPECT_TRUE(plain.samples == interlaced.samples);
    }
}

// A picture from a FIFO: opened and read once. A writer keeps offering the FIFO until
// the run ends, so a reader that opened it twice would see an empty file, not hang.
TEST_F(Pictures, AFifoIsReadOnce) {
    writeTestPng(dir / "picture.png", 60, 40, false);
    const std::string bytes = readFileText(dir / "picture.png");
    const fs::path fifo = dir / "picture.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        ::signal(SIGPIPE, SIG_IGN);
        bool sent = false;
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                ::usleep(5000);
                continue;
            }
            if (!sent) {
                ::fcntl(fd, F_SETFL, 0);
                (void)!::write(fd, bytes.data(), bytes.size());
                sent = true;
            }
            ::close(fd);
        }
    });
    const auto r = run({"print", fifo.string(), "-o", (dir / "fifo.prn").string(), "--dpi", "72"});
    done = true;
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    const auto plain = run({"print", (dir / "picture.png").string(), "-o", (dir / "file.prn").string(), "--dpi", "72"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(readFileText(dir / "fifo.prn") == readFileText(dir / "file.prn"));
}

// decode looks at the first bytes before it reads on: an endless device is refused at
// once, with the decoder's own words, and costs no memory.
TEST_F(Pictures, DecodeRefusesAnEndlessDeviceAtOnce) {
    CliRun how;
    if (!kSanitized) how.addressSpaceLimit = 1L << 30;   // a reader that reads on fails here, not the machine
    const auto started = std::chrono::steady_clock::now();
    const auto r = run({"decode", "/dev/zero"}, how);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("expected ESC \"E\""), std::string::npos) << r.err;
    if (!kSanitized) {
        EXPECT_LT(r.maxRssKb, 50 * 1024);
    }
    std::printf("(decode /dev/zero: refused after %lld ms)\n", static_cast<long long>(ms.count()));
}

}  // namespace
}  // namespace quendra::test
