// quendra decode FILE [-o DIR] [--json]: checks a print file of this driver against
// the printer command stream, and shows what it would print.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command.h"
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
};

constexpr int kBadInput = 2;

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& why) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        why = "it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        why = "read error";
        return false;
    }
    return true;
}

std::string pictureName(const output::PrintFileReport& rep, std::size_t position) {
    return "plane" + std::to_string(position) + "_" + rep.inks[position].name + ".png";
}

int run(const DecodeArgs& a) {
    std::vector<std::uint8_t> data;
    std::string why;
    if (!readWholeFile(a.file, data, why)) {
        std::fprintf(stderr, "quendra decode: cannot read %s: %s\n", a.file.c_str(), why.c_str());
        return kBadInput;
    }
    output::InspectOptions options;
    options.decode.bitsPerPixel = a.bits;
    options.inkSet = a.inkSet;
    options.pictures = !a.outputDir.empty();
    output::PrintFileReport rep;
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
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quendra decode: %s\n", e.what());
            return 1;
        }
    }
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
    cmd->callback([args, &ctx] { ctx.exitCode = run(*args); });
}};

}  // namespace
