// quendra profile list [--json] | info P | select P | closest | previews P -o DIR:
// the profiles of the profile directory scored against the current settings, one
// profile's information and its check against the settings, making a profile the
// current one (with its default gamut-mapping record) and the profile manager's previews.
//
// A profile P is a file path, or a bare file name of the profile directory (".icc" may
// be left off); a bare name found nowhere else names a file of the host program
// directory's Profiles folder, as the settings record's names do.
//
// `profile` is shared with the other profile commands: whichever registration runs
// first creates it, the others add their subcommands under it (cli::profileCommand).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "colour/colour_engine.h"
#include "cli_support.h"
#include "command.h"
#include "platform/bitmap.h"
#include "platform/text.h"
#include "model/ink_tables.h"
#include "model/profile_name.h"
#include "platform/ini_file.h"
#include "plugin_session.h"
#include "profile_name.h"
#include "profiles/profile_compiler.h"
#include "profiles/profile_info.h"
#include "profiles/profile_previews.h"
#include "quendra/plugin.h"
#include "separation/separation_tables.h"

namespace {

using namespace quendra;
namespace fs = std::filesystem;

// For errors in what the user gave; operations that fail use 1.
constexpr int kBadInput = 2;

// Profile texts go to the terminal: control characters (but tabs) are shown as \xNN.
std::string printable(std::string_view text) {
    std::string out;
    // Unsigned, so that bytes from 0x80 up compare as large numbers and pass unchanged, which
    // keeps UTF-8 text whole. As signed char they would be negative and be escaped. Byte 0x1B
    // becomes \x1B and a newline becomes \x0A.
    for (unsigned char c : text) {
        if (c == '\t' || (c >= 0x20 && c != 0x7f)) {
            out += static_cast<char>(c);
        } else {
            // The escape takes four characters and the closing zero, so eight bytes are enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// info, select and previews find their profile through here; compile uses cli::namedProfile.
fs::path profileArgument(const std::string& text) { return cli::findProfile(text); }

// A number without a name is still shown, as a question mark followed by the number in brackets.
std::string inkSetText(std::int32_t inkSet) {
    const std::string_view name = plugin::inkSetName(inkSet);
    return (name.empty() ? std::string("?") : std::string(name)) + " (" + std::to_string(inkSet) + ")";
}

// Builds the object by hand, with texts going through jsonString for quoting. The same function
// writes the wanted profile and each listed one, so both have the same keys and can be compared
// field by field.
std::string infoJson(const profiles::ProfileInfo& p) {
    using cli::jsonNumber, cli::jsonString;
    return "{\"ProfileCategory\":" + jsonString(p.profileCategory.view()) +
           ",\"Generic\":" + (p.generic ? "true" : "false") +
           ",\"PrinterCategory\":" + jsonString(p.printerCategory.view()) +
           ",\"InkSetName\":" + jsonString(p.inkSetName.view()) +
           ",\"InkCategory\":" + jsonString(p.inkCategory.view()) +
           ",\"MediaCategory\":" + jsonString(p.mediaCategory.view()) +
           ",\"OutputCategory\":" + jsonString(p.outputCategory.view()) +
           ",\"XResolution\":" + std::to_string(p.xResolution) + ",\"YResolution\":" + std::to_string(p.yResolution) +
           ",\"Ucr\":{\"X1\":" + jsonNumber(p.ucrX1) + ",\"Y1\":" + jsonNumber(p.ucrY1) +
           ",\"X2\":" + jsonNumber(p.ucrX2) + ",\"Y2\":" + jsonNumber(p.ucrY2) +
           ",\"MaxInk\":" + std::to_string(p.ucrMaxInk) + ",\"Mode\":" + std::to_string(p.ucrMode) +
           "},\"InkSet\":" + std::to_string(p.inkSet) + "}";
}

// Best first; equal scores keep the order of the folder, so the first line is the
// profile Find closest chooses.
std::vector<profiles::ListedProfile> rankedProfiles(const fs::path& folder, const profiles::ProfileInfo& wanted,
                                                    const plugin::UcrSettings& working) {
    auto list = profiles::listProfiles(folder, wanted, working);
    // Scores 3, 5, 5 come out as 5, 5, 3, the two fives in the order they were listed. A plain
    // std::sort would not promise that order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    return list;
}

// Only reads the settings: no lock is taken and no record is saved. The settings are turned into a
// wanted profile, against which the profiles in the folder are scored.
void listProfiles(bool json) {
    const plugin::DriverSettings s = cli::startPlugin();
    const std::string folder = profiles::profileDirectory(cli::userRegistry(), cli::userFolders());
    const profiles::ProfileInfo wanted = profiles::wantedProfile(s, s.Ucr, cli::userFolders());
    const auto list = rankedProfiles(folder, wanted, s.Ucr);

    // The record may hold a name rather than a path, so profilePath resolves it. With no current
    // profile the path stays empty and isCurrent is false for every row.
    const fs::path current = s.ProfileName.view().empty()
                                 ? fs::path()
                                 : fs::path(model::profilePath(s.ProfileName.view(), cli::userFolders()));
    // Compares the files and not the spelling of their paths, so a link or a relative form still
    // matches. The error_code form returns false when the current profile no longer exists, where
    // the other form would throw.
    auto isCurrent = [&](const fs::path& p) {
        std::error_code ec;
        return !current.empty() && fs::equivalent(p, current, ec);
    };
    if (json) {
        // Written before the test for an empty list, so a folder without profiles still gives a
        // complete object with an empty Profiles array.
        std::string o = "{\"ProfileDir\":" + cli::jsonString(folder) + ",\"Wanted\":" + infoJson(wanted) +
                        ",\"Profiles\":[";
        for (std::size_t i = 0; i < list.size(); ++i)
            o += (i ? "," : "") + std::string("{\"Path\":") + cli::jsonString(list[i].path.string()) +
                 ",\"Name\":" + cli::jsonString(list[i].path.filename().string()) +
                 ",\"Score\":" + std::to_string(list[i].score) +
                 ",\"Current\":" + (isCurrent(list[i].path) ? "true" : "false") + ",\"Info\":" + infoJson(list[i].info) +
                 "}";
        std::printf("%s]}\n", o.c_str());
        return;
    }

    std::printf("Profiles in %s, scored against the current settings (%s, %s, ink set %s, %d x %d dpi, ink %s, "
                "media %s, output %s)\n",
                cli::quoted(folder).c_str(), std::string(wanted.profileCategory.view()).c_str(),
                std::string(wanted.printerCategory.view()).c_str(), inkSetText(wanted.inkSet).c_str(),
                wanted.xResolution, wanted.yResolution, cli::quoted(wanted.inkCategory.view()).c_str(),
                cli::quoted(wanted.mediaCategory.view()).c_str(), cli::quoted(wanted.outputCategory.view()).c_str());
    if (list.empty()) {
        std::printf("No profiles. Make one with quendra profile build, or copy one into %s.\n",
                    cli::quoted(folder).c_str());
        return;
    }
    using Row = std::vector<std::string>;
    // The headings are the first row, so they take part in the column widths. Each row added below
    // must have the same ten cells in the same order, because the width table is sized from this
    // one.
    std::vector<Row> rows{{"Score", "Profile", "Catagory", "Printer", "INK_Set", "Inkset", "Ink", "Media", "Output",
                           "DPI"}};
    for (const auto& p : list)
        rows.push_back({std::to_string(p.score), printable(p.path.filename().string()) + (isCurrent(p.path) ? " *" : ""),
                        printable(p.info.profileCategory.view()), printable(p.info.printerCategory.view()),
                        printable(p.info.inkSetName.view()), std::to_string(p.info.inkSet),
                        printable(p.info.inkCategory.view()), printable(p.info.mediaCategory.view()),
                        printable(p.info.outputCategory.view()), std::to_string(p.info.xResolution)});
    std::vector<std::size_t> width(rows[0].size(), 0);
    for (const Row& r : rows)
        for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
    for (const Row& r : rows) {
        std::string line;
        for (std::size_t c = 0; c < r.size(); ++c) {
            std::string cell = r[c];
            // Two spaces separate the columns: a column whose longest cell is 7 is filled to 9.
            // The last cell is left as it is, so lines do not end in padding.
            if (c + 1 < r.size()) cell.resize(width[c] + 2, ' ');
            line += cell;
        }
        std::printf("%s\n", line.c_str());
    }
    // The scores are computed elsewhere and this legend restates them by hand. If the scoring rule
    // changes, this text must change with it.
    std::printf("\n* the current profile. Score: 5 fits the settings in every category; 4 another output "
                "category; 3 another media; 2 another ink; 1 a resolution 20 dpi or more apart; 0 another ink set; "
                "-1 another profile or printer category.\n");
}

const char* modeName(profiles::PrintModeButton mode) {
    switch (mode) {
        case profiles::PrintModeButton::Draft: return "Draft";
        case profiles::PrintModeButton::Normal: return "Normal";
        case profiles::PrintModeButton::HiRes: return "Hi-Res";
        default: return "Custom";
    }
}

// Checks whichever profile s names, so the caller decides what is tested: showInfo passes a copy
// with another ProfileName, takeCurrent the record just saved.
void printCheck(const plugin::DriverSettings& s) {
    const profiles::ProfileCheck c = profiles::checkProfileAgainstSettings(s, s.Ucr, cli::userFolders());
    std::printf("Description  %s\n", printable(c.description).c_str());
    std::printf("Error        %s\n", c.error ? "true" : "false");
    std::printf("Profile      %s\n", printable(c.profileLabel).c_str());
    std::printf("Current      %s\n", printable(c.currentLabel).c_str());
    std::printf("Inkset       %s\n", printable(c.inkSetLabel).c_str());
    std::printf("Mode         %s\n", modeName(c.mode));
}

// Shows how a profile would fit if it were the current one. The name is put into a local copy of
// the settings, which is neither given back to the plug-in nor saved, so the real current profile
// stays.
void showInfo(const std::string& name, bool json) {
    const fs::path path = profileArgument(name);
    const platform::IniFile ini = platform::IniFile::load(path);
    // One of the three sections is enough to pass; the file is refused only if all of them are
    // absent. This comes before the plug-in is started.
    if (!ini.sectionExists("Search Info") && !ini.sectionExists("Profile Info") &&
        !ini.sectionExists("PrintedSettings"))
        throw cli::CommandError(cli::quoted(path.string()) +
                                    " is not a profile: it has no [Search Info], [Profile Info] or [PrintedSettings] "
                                    "section (quendra profile list shows the profiles)",
                                kBadInput);
    plugin::DriverSettings s = cli::startPlugin();
    if (json) {
        // Set before the check and the wanted profile are worked out, so both see this file as the
        // profile of the settings. The score then compares that wanted profile with the file's own
        // information.
        s.ProfileName.assign(path.string());
        const profiles::ProfileCheck c = profiles::checkProfileAgainstSettings(s, s.Ucr, cli::userFolders());
        const profiles::ProfileInfo wanted = profiles::wantedProfile(s, s.Ucr, cli::userFolders());
        const profiles::ProfileInfo info = profiles::readProfileInfo(path, s.Ucr);
        std::printf("{\"Path\":%s,\"Score\":%d,\"Info\":%s,\"Check\":{\"Description\":%s,\"Error\":%s,"
                    "\"Profile\":%s,\"Current\":%s,\"Inkset\":%s,\"Mode\":%s}}\n",
                    cli::jsonString(path.string()).c_str(), profiles::scoreProfile(wanted, info),
                    infoJson(info).c_str(), cli::jsonString(c.description).c_str(), c.error ? "true" : "false",
                    cli::jsonString(c.profileLabel).c_str(), cli::jsonString(c.currentLabel).c_str(),
                    cli::jsonString(c.inkSetLabel).c_str(), cli::jsonString(modeName(c.mode)).c_str());
        return;
    }
    std::printf("Profile      %s\n", printable(path.string()).c_str());
    // "Label<TAB>value" lines, and "<TAB>value" lines that go on the field above.
    for (const std::string& line : profiles::informationLines(path)) {
        // A line without a tab has no label: it is printed whole, or skipped when empty.
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            if (!line.empty()) std::printf("%s\n", printable(line).c_str());
            continue;
        }
        std::string label = line.substr(0, tab);
        // Labels are filled to 13 characters, the width of the "Profile" line above. A label of 13
        // or more gets one space instead, so 15 becomes 16. An empty label becomes 13 spaces,
        // which puts a continued value under the one before it.
        label.resize(std::max<std::size_t>(label.size() + 1, 13), ' ');
        std::printf("%s%s\n", printable(label).c_str(), printable(line.substr(tab + 1)).c_str());
    }
    std::printf("\nAgainst the current settings, as the current profile:\n");
    // The same local change as in the JSON branch, so that printCheck tests this file.
    s.ProfileName.assign(path.string());
    printCheck(s);
}

// The plug-in's record once its current profile is path: the plug-in reads the default
// GMA record (Choose_Plugin_Data 25), and the record is saved and shown.
void takeCurrent(const plugin::DriverSettings& s, const fs::path& path) {
    // A failure here only warns: the profile is already current in the plug-in, and the record is
    // still saved and shown. The call gives no reason, so the file is read again into a scratch
    // record just to obtain the exception's text. If that second read succeeds, the general reason
    // stands.
    if (!Choose_Plugin_Data(QUENDRA_SELECT_DEFAULT_GMA)) {
        std::string reason = "it cannot be read";
        try {
            // Starts from the settings' GMA record as they were before the change and is thrown
            // away, so the second read cannot alter what is saved.
            colour::GmaRecord scratch = s.Gma;
            profiles::readDefaultGma(path.string(), scratch, cli::userFolders());
        } catch (const std::exception& e) {
            reason = e.what();
        }
        std::fprintf(stderr, "%s: warning: the default GMA record of %s is incomplete: %s\n",
                     cli::messagePrefix().c_str(), cli::quoted(path.string()).c_str(), reason.c_str());
    }
    // Read only after the GMA step, so the saved record includes its result. The caller must
    // already hold the settings lock, as none is taken here.
    const plugin::DriverSettings taken = cli::pluginRecord();
    cli::saveRecord(taken);
    std::printf("Profile      %s\n", cli::quoted(taken.ProfileName.view()).c_str());
    std::printf("Resolution   %d x %d dpi, %d passes, dot mode %d\n", taken.XResolution, taken.YResolution,
                taken.Passes, taken.DotMode);
    std::printf("Ink set      %s\n", inkSetText(taken.InkSet).c_str());
    std::printf("Ucr          X1 %s  Y1 %s  X2 %s  Y2 %s  MaxInk %d  Mode %d\n",
                platform::floatToStr(taken.Ucr.X1).c_str(), platform::floatToStr(taken.Ucr.Y1).c_str(),
                platform::floatToStr(taken.Ucr.X2).c_str(), platform::floatToStr(taken.Ucr.Y2).c_str(),
                taken.Ucr.MaxInk, taken.Ucr.Mode);
    std::printf("Default GMA  %s (intent %d, method %d)\n", cli::quoted(taken.Gma.description.view()).c_str(),
                taken.Gma.intent, taken.Gma.method);
    printCheck(taken);
}

// Load as current on the plug-in's record, then takeCurrent.
void makeCurrent(const plugin::DriverSettings& s, const fs::path& path) {
    // Checked before the plug-in is called, so a path that does not fit the record changes
    // nothing.
    if (path.string().size() > 255)
        throw cli::CommandError("the profile path is longer than the 255 characters the settings hold", kBadInput);
    // Throws before takeCurrent, so a profile the plug-in could not load is not saved as the
    // current one.
    if (!Quendra_Profile_MakeCurrent(path.string().c_str()))
        throw cli::CommandError("the plug-in could not make " + cli::quoted(path.string()) + " the current profile", 1);
    takeCurrent(s, path);
}

void selectProfile(const std::string& name) {
    const fs::path path = profileArgument(name);
    // Stays held while makeCurrent and takeCurrent run, so the record that is read, changed and
    // saved is not overtaken by another command using the lock.
    const auto lock = cli::lockSettings();
    makeCurrent(cli::startPlugin(), path);
}

void closestProfile() {
    const auto lock = cli::lockSettings();
    const plugin::DriverSettings s = cli::startPlugin();
    // On success the plug-in has already made its choice current, so makeCurrent is not needed.
    // The chosen path is read back from the plug-in, since s still describes the settings from
    // before the search.
    if (Quendra_Profile_FindClosest()) {
        takeCurrent(s, std::string(cli::pluginRecord().ProfileName.view()));
        return;
    }
    // The failed call does not say why, but the record does: an empty name means there was no
    // profile to choose, any other name is a profile that could not be made current.
    const plugin::DriverSettings after = cli::pluginRecord();
    if (after.ProfileName.view().empty()) {
        // As the settings dialog does: no profile to choose leaves no current profile.
        const std::string folder = profiles::profileDirectory(cli::userRegistry(), cli::userFolders());
        // Saved before the throw, which ends the function. The command therefore reports failure
        // with code 1 although the settings have changed.
        cli::saveRecord(after);
        throw cli::CommandError("warning: " + std::string(profiles::kNoMatchingProfile) + " (no profile in " +
                                    cli::quoted(folder) + "; the current profile is now none)",
                                1);
    }
    // Unlike the case above, nothing is saved here, so the stored settings keep their earlier
    // profile.
    throw cli::CommandError("the plug-in could not make " + cli::quoted(after.ProfileName.view()) +
                                " the current profile",
                            1);
}

void writePreviews(const std::string& name, const std::string& outDir) {
    const fs::path path = profileArgument(name);
    // Tested before any folder is made, because an empty text is no usable folder name.
    if (outDir.empty()) throw cli::CommandError("give the folder for the pictures: -o DIR", kBadInput);
    std::error_code ec;
    // The error code is not looked at: what counts is whether a folder is there afterwards. A
    // folder that already exists is fine, while an ordinary file of that name is refused by the
    // next test.
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec)) throw cli::CommandError("cannot make the folder " + cli::quoted(outDir), 1);

    // Both the gamut diagram and the curves graph use this engine and state. The lambdas below
    // hold them by reference, which works because save calls each one at once.
    colour::ColourEngine engine;
    separation::SeparationState state;
    int failed = 0;
    // draw is called inside the try, so an error in drawing and one in writing the file are
    // treated alike: reported, counted, and the remaining pictures are still attempted.
    auto save = [&](const char* file, auto&& draw, const std::string& note) {
        const fs::path out = fs::path(outDir) / file;
        try {
            platform::savePng(draw(), out.string());
            std::printf("%s%s\n", out.string().c_str(), note.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s: %s\n", cli::messagePrefix().c_str(), out.string().c_str(), e.what());
            ++failed;
        }
    };
    // Only selects the note printed after the file name; the gamut picture is attempted either
    // way.
    const bool compiled = profiles::hasLookupTable(path);
    save("gamut_diagram.png", [&] {
        // There may be no diagram, and then framedPreview is given a null pointer. Otherwise the
        // pointer is to this local object, which lives until the call has returned.
        const auto diagram = profiles::gamutDiagram(engine, state, path);
        return profiles::framedPreview(diagram ? &*diagram : nullptr, profiles::kWindowColour);
    }, compiled ? "" : "  (Not compiled yet!)");
    save("curves_graph.png", [&] { return profiles::curvesGraph(engine, state, path); }, "");
    save("information.png", [&] {
        return profiles::informationPicture(profiles::informationLines(path), profiles::kWindowColour);
    }, "");
    // Comes after all three attempts. If one fails, the other two files remain in the folder and
    // the command still ends with code 1.
    if (failed) throw cli::CommandError(std::to_string(failed) + " of the pictures could not be made", 1);
}

const cli::Registration reg{"profile", [](CLI::App& app, cli::Context& ctx) {
    CLI::App* profile = cli::profileCommand(app);

    auto* list = profile->add_subcommand("list", "Every profile of the profile directory, best match first");
    auto json = std::make_shared<bool>(false);
    list->add_flag("--json", *json, "Write the list as JSON");
    list->callback([&ctx, json] { ctx.exitCode = cli::runCommand([&] { listProfiles(*json); }); });

    // Shared by info, select, compile and previews. Each callback keeps its own shared pointer,
    // because the parser fills the string and runs the callback after this function has returned.
    auto name = std::make_shared<std::string>();
    auto* info = profile->add_subcommand("info", "A profile's information and its check against the settings");
    info->add_option("PROFILE", *name, "Profile file, or a name in the profile directory")->required();
    auto infoJsonFlag = std::make_shared<bool>(false);
    info->add_flag("--json", *infoJsonFlag, "Write the information and the check as JSON");
    info->callback([&ctx, name, infoJsonFlag] {
        ctx.exitCode = cli::runCommand([&] { showInfo(*name, *infoJsonFlag); });
    });

    auto* select = profile->add_subcommand("select", "Make a profile the current one, with its default GMA record");
    select->add_option("PROFILE", *name, "Profile file, or a name in the profile directory")->required();
    select->callback([&ctx, name] { ctx.exitCode = cli::runCommand([&] { selectProfile(*name); }); });

    profile->add_subcommand("closest", "Make the profile that best matches the settings the current one")
        ->callback([&ctx] { ctx.exitCode = cli::runCommand([] { closestProfile(); }); });

    auto* compile = profile->add_subcommand(
        "compile", "Rebuild a profile's lookup table from the printer model it records (as quendra-compile-profile)");
    compile->add_option("PROFILE", *name, "Profile file, or a name in the profile directory")->required();
    compile->callback([&ctx, name] {
        // Not wrapped in runCommand: the compiler takes the path as its argument list, is given
        // the output and error streams, and returns the exit code itself.
        ctx.exitCode = profiles::compileProfileProgram({cli::namedProfile(*name).string()}, stdout, stderr);
    });

    auto outDir = std::make_shared<std::string>();
    auto* previews = profile->add_subcommand(
        "previews", "Write a profile's gamut diagram, curves graph and information as PNG files");
    previews->add_option("PROFILE", *name, "Profile file, or a name in the profile directory")->required();
    previews->add_option("-o,--output", *outDir, "Folder for gamut_diagram.png, curves_graph.png, information.png")
        ->required();
    previews->callback([&ctx, name, outDir] {
        ctx.exitCode = cli::runCommand([&] { writePreviews(*name, *outDir); });
    });
}};

}  // namespace
