// `quendra convert lookup R G B --profile P [--lab] [--intent N]`, and the profile engine
// that the proof and gamut commands use too.
#include <cctype>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <string>
#include <system_error>

#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "colour/image_preview.h"
#include "platform/ini_file.h"
#include "platform/ui.h"
#include "profiles/gma_sections.h"
#include "plugin_session.h"
#include "preview_engine.h"

namespace quendra::cli {

namespace {

constexpr int kFailed = 1;     // broken profile data, a file that cannot be written
constexpr int kBadInput = 2;

// A damaged record maps with the default global values, as the driver prints it: say so.
void warnOfDamagedGma(const std::filesystem::path& profile, std::optional<int> intent) {
    // A warning must not stop a command whose profile has already loaded, so an exception here is
    // dropped.
    try {
        const platform::IniFile ini = platform::IniFile::load(profile);
        // Follows the choice in loadProfile, so that the warning is about the record for the
        // intent asked for.
        const std::string section = intent ? colour::gmaSectionForIntent(ini, *intent) : "GMA_0";
        for (const profiles::GmaFinding& f : profiles::readGmaSection(ini, section).findings) {
            // A key that is simply absent gets no warning; the other kinds of finding do.
            if (f.kind == profiles::GmaFinding::Kind::Missing) continue;
            // Tells the reader what stands in for the damaged value. The exact key is tested
            // first, then the prefix, and the rest share the last text.
            const char* taken = f.key == "GMA"           ? "the global values are the defaults"
                                : f.key.starts_with("H#") ? "the values that are not there are 0"
                                                          : "the default is used";
            std::fprintf(stderr, "%s: warning: [%s] of %s: %s; %s\n", cli::messagePrefix().c_str(), section.c_str(),
                         cli::quoted(profile.string()).c_str(), profiles::describeFinding(f).c_str(), taken);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

// Fills the engine from the profile, then makes a record active if an intent is given or activate
// is set. With neither, as for gamut-map without --intent, the engine stays as
// loadProfileColourData left it. A bad path gives status 2, unreadable contents status 1.
void loadProfile(colour::ColourEngine& engine, const std::filesystem::path& profile, std::optional<int> intent,
                 bool activate) {
    std::error_code ec;
    if (!std::filesystem::exists(profile, ec))
        throw CommandError("no profile " + cli::quoted(profile.string()) + ": there is no such file", kBadInput);
    if (!std::filesystem::is_regular_file(profile, ec))
        throw CommandError(cli::quoted(profile.string()) + " is not a profile file", kBadInput);
    try {
        colour::loadProfileColourData(engine, profile);
        if (intent || activate) {
            // A copy of the loaded record, so that activate without an intent sends that same
            // record through the steps below.
            colour::GmaRecord rec = engine.gma.active;
            if (intent) colour::selectGmaByIntent(engine, *intent, rec);
            // The record is set before the boundary is built, so that the build finds the chosen
            // record active in the engine.
            colour::setActiveGmaRecord(engine, rec);
            colour::buildAdjustedMonitorBoundary(engine);   // as the table build prepares it
        }
    } catch (const std::exception& e) {
        throw CommandError("the colour data of " + cli::quoted(profile.string()) + " is broken: " + e.what(), kFailed);
    }
    // Comes last and outside the try block, so a profile that fails to load gives its error alone,
    // without warnings.
    warnOfDamagedGma(profile, intent);
}


// Activates the record even without an intent. Without withLookupTable the table's path stays
// empty and no table is loaded.
ProfileEngine::ProfileEngine(const std::filesystem::path& profile, std::optional<int> intent, bool withLookupTable)
    : engine(std::make_unique<colour::ColourEngine>()) {
    loadProfile(*engine, profile, intent, true);
    if (withLookupTable) {
        // The path is kept as a member so that lookupTableProblem can name the file later.
        lookupTable = colour::profileLookupTablePath(profile);
        colour::loadLookupTable(engine->lookupTable, lookupTable);
    }
}

// Returns an empty string when the table is usable, else the first obstacle found. The order
// matters: a file must be named before it can be unreadable, and read before its format can be
// wrong. Useful only after construction with the lookup table, since the path is empty otherwise.
std::string ProfileEngine::lookupTableProblem() const {
    const colour::LookupTable& t = engine->lookupTable;
    if (lookupTable.empty()) return "the profile names no lookup table and has none beside it";
    if (!t.present()) return "cannot read the lookup table " + cli::quoted(lookupTable.string());
    if (!t.valid) return cli::quoted(lookupTable.string()) + " is not a lookup table of format 567";
    return {};
}

LookupProbe::LookupProbe(const std::filesystem::path& profile, std::optional<int> intent, bool lab)
    : profile_(profile, intent, true), lab_(lab) {
    // The lookup answers zeros then, as it does in the driver: say why, once.
    if (const std::string problem = profile_.lookupTableProblem(); !problem.empty())
        std::fprintf(stderr, "%s: %s: every ink value is 0\n", cli::messagePrefix().c_str(), problem.c_str());
}

// Needs at least three values, which the count in the conversion table ensures; the indexing
// itself is unchecked.
std::string LookupProbe::inkValues(const std::vector<double>& values) const {
    int c[3];
    for (int k = 0; k < 3; ++k) {
        const double v = values[static_cast<std::size_t>(k)];
        // Written as a negated <= so that nan fails too. The limit also keeps the casts to int
        // below within range, and the trunc comparison refuses 2.5.
        if (!(std::fabs(v) <= 1e6) || v != std::trunc(v)) {
            char text[64];
            std::snprintf(text, sizeof text, "%g", v);
            throw CommandError(cli::quoted(text) + " is not an integer", kBadInput);
        }
        // Applies to R, G, B only; with lab_ negative values pass. The cast in the message makes
        // it say 300 and not 300.000000.
        if (!lab_ && (v < 0 || v > 255))
            throw CommandError(std::to_string(static_cast<int>(v)) + " is not an 8-bit value (an integer 0 ... 255)",
                               kBadInput);
        c[k] = static_cast<int>(v);
    }
    const colour::InkValues ink = colour::lookupInkValues(*profile_.engine, c[0], c[1], c[2], lab_);
    std::string out;
    // to_string takes the byte as an int, so it prints digits and not a character: 0, 12 and 255
    // give "0 12 255".
    for (std::uint8_t v : ink) out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
}

// The comparison ignores case, so "a.PNG" passes. A file called just ".png" has no extension for
// the library and is refused.
void checkPictureName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // tolower is undefined for negative values, which a plain char can have for non-ASCII bytes.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png")
        throw CommandError("pictures are written as PNG: give a file name ending in .png, not " +
                               cli::quoted(path.filename().string()),
                           2);
}

// Checks from the cheapest to the one that asks: name, folder, parent folder, then whether to
// replace an existing file. Returns normally when the file may be written.
void checkPictureFile(const std::filesystem::path& path, bool yes) {
    namespace fs = std::filesystem;
    checkPictureName(path);
    std::error_code ec;
    // Made absolute so that a bare "out.png" has a parent folder to test; its own parent path
    // would be empty.
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (fs::is_directory(absolute, ec))
        throw CommandError(cli::quoted(path.string()) + " is a folder: give a file in it", 2);
    if (!fs::is_directory(absolute.parent_path(), ec))
        throw CommandError("the folder " + cli::quoted(absolute.parent_path().string()) +
                               " does not exist: make it first (mkdir -p)",
                           2);
    // Nothing to replace, so no question is asked.
    if (!fs::exists(absolute, ec)) return;
    platform::TerminalUi ui;
    ui.assumeYes = yes;
    // Any answer but Yes keeps the file and ends with status 1, apart from the 2 used for a wrong
    // path.
    if (ui.messageDlg("Replace " + absolute.string() + "?", platform::MsgType::Confirmation, platform::mbYesNo) !=
        platform::ModalResult::Yes)
        throw CommandError(cli::quoted(absolute.string()) + " kept: give --yes to replace it", 1);
}

// Checks the name itself, so callers need not have done so, but replaces an existing file without
// asking; that question belongs to checkPictureFile.
void writeBitmap(const platform::Bitmap& bitmap, const std::filesystem::path& path,
                 platform::PngCompression compression) {
    checkPictureName(path);
    try {
        platform::savePng(bitmap, path.string(), compression);
    } catch (const std::exception& e) {
        throw CommandError("cannot write " + cli::quoted(path.string()) + ": " + e.what(), kFailed);
    }
}

}  // namespace quendra::cli
