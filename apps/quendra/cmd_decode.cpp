// quendra decode FILE [-o DIR] [--json]: checks a print file of this driver against
// the printer command stream, and shows what it would print.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli_support.h"
#include "command.h"
#include "decode_proof.h"
#include "output/print_file_decoder_report.h"
#include "platform/bitmap.h"
#include "platform/worker_pool.h"

namespace {

namespace fs = std::filesystem;
using namespace quendra;

struct DecodeArgs {
    std::string file;
    std::string outputDir;
    bool json = false;
    int bits = 0;
    int inkSet = -1;
    std::string proof;   // a profile: proof.png through its printer model
};

constexpr int kBadInput = 2;

// The print file's bytes: a regular file is mapped (the decoder walks it once, and the
// system pages it in and out as it goes, so a large file never sits in memory whole);
// anything else (a pipe, a device) is read to its end, but only after its first bytes
// show a print file: `decode /dev/zero` stops at once.
class PrintFileBytes {
public:
    ~PrintFileBytes() {
        if (mapped_) ::munmap(mapped_, size_);
        if (fd_ >= 0) ::close(fd_);
    }

    // false with the reason.
    bool open(const std::string& path, std::string& why) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return failed(why, std::strerror(errno));
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return failed(why, std::strerror(errno));
        if (S_ISDIR(st.st_mode)) return failed(why, "it is a folder");
        std::uint8_t head[2] = {};
        std::size_t got = 0;
        while (got < sizeof head) {
            const ssize_t n = ::read(fd_, head + got, sizeof head - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failed(why, std::strerror(errno));
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got < sizeof head || head[0] != 0x1b || head[1] != 'E') {
            headerRefused_ = true;
            return true;
        }
        if (S_ISREG(st.st_mode)) {
            size_ = static_cast<std::size_t>(st.st_size);
            if (size_ == 0) return true;
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
            if (p == MAP_FAILED) return failed(why, std::strerror(errno));
            mapped_ = static_cast<std::uint8_t*>(p);
            ::madvise(mapped_, size_, MADV_SEQUENTIAL);
            return true;
        }
        data_.assign(head, head + got);
        std::uint8_t buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failed(why, std::strerror(errno));
            if (n == 0) break;
            data_.insert(data_.end(), buffer, buffer + n);
        }
        return true;
    }

    // The first bytes are not a print file's: nothing more was read.
    bool headerRefused() const { return headerRefused_; }
    std::span<const std::uint8_t> bytes() const {
        if (mapped_) return {mapped_, size_};
        return data_;
    }

private:
    static bool failed(std::string& why, const std::string& reason) {
        why = reason;
        return false;
    }
    int fd_ = -1;
    std::uint8_t* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> data_;
    bool headerRefused_ = false;
};

std::string pictureName(const output::PrintFileReport& rep, std::size_t position) {
    return "plane" + std::to_string(position) + "_" + rep.inks[position].name + ".png";
}

int run(const DecodeArgs& a) {
    PrintFileBytes file;
    std::string why;
    if (!file.open(a.file, why)) {
        std::fprintf(stderr, "quendra decode: cannot read %s: %s\n", a.file.c_str(), why.c_str());
        return kBadInput;
    }
    // The decoder's own words for a file that does not start like a print file.
    const std::span<const std::uint8_t> data =
        file.headerRefused() ? std::span<const std::uint8_t>() : file.bytes();
    output::InspectOptions options;
    options.decode.bitsPerPixel = a.bits;
    options.inkSet = a.inkSet;
    options.pictures = !a.outputDir.empty();
    output::PrintFileReport rep;
    // Decoding and writing the pictures of a long print take a while.
    std::optional<cli::StepProgress> progress;
    if (options.pictures) {
        progress.emplace("Decode", 2);
        progress->step("decoding " + a.file);
    }
    try {
        rep = output::inspectPrintFile(data, options);
    } catch (const output::DecodeError& e) {
        std::fprintf(stderr, "quendra decode: %s: %s\n", a.file.c_str(), e.what());
        return kBadInput;
    }

    if (!a.outputDir.empty() && rep.layout.rowCount > 0) {
        try {
            fs::create_directories(a.outputDir);
            const fs::path dir(a.outputDir);
            // The pictures side by side, each compressed quickly: a plane of a long print
            // is a picture of tens of megapixels.
            std::vector<std::pair<const platform::Bitmap*, std::string>> pictures;
            pictures.emplace_back(&rep.composite, (dir / "composite.png").string());
            for (std::size_t p = 0; p < rep.planes.size(); ++p)
                pictures.emplace_back(&rep.planes[p], (dir / pictureName(rep, p)).string());
            progress->step("writing " + std::to_string(pictures.size()) + " pictures");
            std::vector<std::exception_ptr> failed(pictures.size());
            {
                std::vector<std::jthread> writers;
                const std::size_t threads = std::min<std::size_t>(pictures.size(), platform::processorsAvailable());
                std::atomic<std::size_t> next{0};
                for (std::size_t t = 0; t < threads; ++t)
                    writers.emplace_back([&] {
                        for (std::size_t i; (i = next.fetch_add(1)) < pictures.size();) {
                            try {
                                platform::savePng(*pictures[i].first, pictures[i].second, platform::PngCompression::fast);
                            } catch (...) {
                                failed[i] = std::current_exception();
                            }
                        }
                    });
            }
            for (const std::exception_ptr& e : failed)
                if (e) std::rethrow_exception(e);
            progress.reset();   // the progress line ends before the list of files
            // On standard error: standard output holds the summary (JSON with --json).
            if (!cli::quiet())
                for (const auto& [picture, path] : pictures) std::fprintf(stderr, "Wrote %s\n", path.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quendra decode: %s\n", e.what());
            return 1;
        }
    }
    if (!a.proof.empty())
        if (const int status = cli::writeDecodeProof(rep, a.proof, a.outputDir); status != 0) return status;
    const std::string name = fs::path(a.file).filename().string();
    const std::string summary = a.json ? output::summaryJson(rep, name) : output::summaryText(rep, name);
    std::fwrite(summary.data(), 1, summary.size(), stdout);
    return 0;
}

const quendra::cli::Registration reg{"decode", [](CLI::App& app, quendra::cli::Context& ctx) {
    auto args = std::make_shared<DecodeArgs>();
    auto* cmd = app.add_subcommand("decode", "Check a print file and show what it prints");
    cmd->add_option("FILE", args->file, "Print file written by the driver")->required();
    cmd->add_option("-o,--output", args->outputDir,
                    "Folder for composite.png (at most 2000 pixels wide) and one PNG per plane");
    cmd->add_flag("--json", args->json, "Print the summary as JSON");
    cmd->add_option("--bits", args->bits, "Bits per pixel of the rows (1 or 2) when the rows do not tell")
        ->check(CLI::IsMember({1, 2}));
    cmd->add_option("--ink-set", args->inkSet, "Ink set (0 ... 5) that names the planes")->check(CLI::Range(0, 5));
    cmd->add_option("--proof", args->proof, "Profile whose printer model renders proof.png into the -o folder");
    cmd->callback([args, &ctx] { ctx.exitCode = run(*args); });
}};

}  // namespace
