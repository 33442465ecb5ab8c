/*
 * Renders the planes of a decoded print file through a profile's printer model and saves the
 * result as a PNG. The folder argument, the profile file and its model are checked in that order,
 * so a bad argument ends with status 2 before anything is rendered or created on disk. Failures
 * from creating the folder onward give status 1.
 */
#include "decode_proof.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "command.h"
#include "platform/image_io.h"
#include "plugin_session.h"
#include "profile_name.h"
#include "profiles/print_proof.h"
#include "profiles/printer_model.h"

namespace quendra::cli {

int writeDecodeProof(const output::PrintFileReport& report, const std::string& profile, const std::string& dir) {
    if (dir.empty()) {
        std::fprintf(stderr, "quendra decode: --proof needs a folder for proof.png: -o DIR\n");
        return 2;
    }
    const std::filesystem::path path = namedProfile(profile);
    std::error_code ec;
    // With the error code overload, a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        std::fprintf(stderr, "quendra decode: no profile %s: there is no such file\n", cli::quoted(path.string()).c_str());
        return 2;
    }
    std::unique_ptr<profiles::PrinterModel> model;
    try {
        model = profiles::openProfileModel(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quendra decode: %s\n", e.what());
        return 2;
    }
    const platform::Bitmap proof = profiles::renderPrintProof(report, *model);
    if (proof.empty()) return 0;   // a print file without rows has nothing to show
    try {
        // Makes missing parent folders too; a folder that already exists is no error.
        std::filesystem::create_directories(dir);
        const std::string file = (std::filesystem::path(dir) / "proof.png").string();
        platform::savePng(proof, file);
        if (!cli::quiet()) std::fprintf(stderr, "Wrote %s\n", file.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quendra decode: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace quendra::cli
