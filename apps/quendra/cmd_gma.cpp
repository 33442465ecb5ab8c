// quendra gma show FILE [--section N] [--json]: a GMA settings file (*.gma) or a profile's
//   GMA sections (the list, or one record with --section);
// quendra gma write PROFILE --section N --from FILE.gma: the settings file's record into
//   the profile's [GMA_N] (the rest of the profile stays byte for byte);
// quendra gma read PROFILE --section N -o FILE.gma [--yes]: the profile's [GMA_N] into a
//   GMA settings file.
// A damaged record (a value that is not a number, a list too short) is reported and
// nothing is written; exit status 2 for bad input.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "model/gma_record.h"
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "plugin_session.h"
#include "print_job.h"
#include "profile_name.h"
#include "profiles/gma_sections.h"

namespace {

using namespace quendra;
namespace fs = std::filesystem;

constexpr int kBadInput = 2;

struct Options {
    std::string file, section, from, output;
    bool json = false, yes = false;
};

bool isGmaFile(const fs::path& p) { return platform::toLower(p.extension().string()) == ".gma"; }

std::optional<int> sectionNumber(const std::string& text, bool required) {
    if (text.empty()) {
        if (required) throw cli::CommandError("name the section: --section N (0 ... 20)", kBadInput);
        return std::nullopt;
    }
    const auto n = platform::parseInt(text);
    if (!n || *n < 0 || *n >= profiles::kGmaSectionCount)
        throw cli::CommandError("--section takes 0 ... 20, not " + cli::quoted(text), kBadInput);
    return *n;
}

std::string numbers(const double* v, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? "," : "") + platform::formatFixed(v[i], 4);
    return s;
}

std::string jsonNumbers(const double* v, int count) {
    std::string s = "[";
    for (int i = 0; i < count; ++i) s += (i ? "," : "") + cli::jsonNumber(v[i]);
    return s + "]";
}

std::string recordText(const colour::GmaRecord& r, bool json) {
    if (json) {
        std::string s = "{\"DESC\":" + cli::jsonString(r.description.view()) + ",\"RI#\":" + std::to_string(r.intent) +
                        ",\"M#\":" + std::to_string(r.method) + ",\"GMA\":" + jsonNumbers(r.global, 6) + ",\"Anchors\":[";
        for (int n = 0; n < colour::kHueAnchors; ++n)
            s += std::string(n ? "," : "") + "{\"Name\":" + cli::jsonString(r.anchors[n].name.view()) +
                 ",\"H\":" + jsonNumbers(r.anchors[n].H, 10) + "}";
        return s + "]}";
    }
    std::string s = "DESC=" + cli::quoted(r.description.view()) + "\nRI#=" + std::to_string(r.intent);
    if (r.intent >= 0 && r.intent < static_cast<int>(colour::kIntentNames.size()))
        s += " (" + std::string(colour::kIntentNames[static_cast<std::size_t>(r.intent)]) + ")";
    s += "\nM#=" + std::to_string(r.method) + "\nGMA=" + numbers(r.global, 6) + "\n";
    for (int n = 0; n < colour::kHueAnchors; ++n)
        s += "H#" + std::to_string(n) + "=" + numbers(r.anchors[n].H, 10) + "  " + r.anchors[n].name.str() + "\n";
    return s;
}

std::string problemsJson(const std::vector<std::string>& problems) {
    std::string s = "[";
    for (std::size_t i = 0; i < problems.size(); ++i) s += (i ? "," : "") + cli::jsonString(problems[i]);
    return s + "]";
}

void warn(const std::vector<std::string>& problems, const std::string& where) {
    for (const std::string& p : problems)
        std::fprintf(stderr, "%s: warning: %s: %s\n", cli::messagePrefix().c_str(), where.c_str(), p.c_str());
}

// A record to be written must be whole: a damaged one would store defaults the user never chose.
void refuseDamaged(const profiles::GmaRead& read, const std::string& where) {
    if (read.problems.empty()) return;
    std::string text = where + " is damaged, nothing was written:";
    for (const std::string& p : read.problems) text += "\n  " + p;
    throw cli::CommandError(text, kBadInput);
}

profiles::GmaFile gmaFile(const fs::path& file) {
    try {
        return profiles::readGmaFile(file);
    } catch (const platform::FileError& e) {
        throw cli::CommandError(file.string() + ": " + e.what(), kBadInput);
    }
}

// A profile that cannot be read or written is bad input: nothing was changed.
template <typename F>
auto profileCall(F&& f) {
    try {
        return f();
    } catch (const platform::FileError& e) {
        throw cli::CommandError(e.what(), kBadInput);
    }
}

void show(const Options& o) {
    const std::optional<int> section = sectionNumber(o.section, false);
    if (isGmaFile(o.file)) {
        if (section) throw cli::CommandError("--section is for profiles, not GMA settings files", kBadInput);
        const profiles::GmaFile f = gmaFile(o.file);
        if (o.json) {
            std::printf("{\"PROFILENAME\":%s,\"COUNT\":%d,\"Record\":%s,\"Problems\":%s}\n",
                        cli::jsonString(f.profileName).c_str(), f.count, recordText(f.entry.record, true).c_str(),
                        problemsJson(f.entry.problems).c_str());
            return;
        }
        warn(f.entry.problems, o.file);
        std::printf("PROFILENAME=%s\nCOUNT=%d\n%s", cli::quoted(f.profileName).c_str(), f.count,
                    recordText(f.entry.record, false).c_str());
        return;
    }
    const fs::path profile = cli::namedProfile(o.file);
    if (!section) {
        const auto list = profileCall([&] { return profiles::listProfileGma(profile); });
        if (o.json) {
            std::string s = "[";
            for (std::size_t i = 0; i < list.size(); ++i)
                s += std::string(i ? "," : "") + "{\"Section\":" + std::to_string(list[i].number) +
                     ",\"DESC\":" + cli::jsonString(list[i].description) + ",\"RI#\":" + std::to_string(list[i].intent) + "}";
            std::printf("%s]\n", s.c_str());
            return;
        }
        for (const auto& e : list)
            std::printf("GMA_%d\tRI# %d\t%s\n", e.number, e.intent, cli::quoted(e.description).c_str());
        return;
    }
    const profiles::GmaRead read = profileCall([&] { return profiles::readProfileGma(profile, *section); });
    if (!read.found) throw cli::CommandError(profile.string() + " has no section [GMA_" + o.section + "]", kBadInput);
    if (o.json) {
        std::printf("{\"Section\":%d,\"Record\":%s,\"Problems\":%s}\n", *section, recordText(read.record, true).c_str(),
                    problemsJson(read.problems).c_str());
        return;
    }
    warn(read.problems, profile.string());
    std::printf("%s", recordText(read.record, false).c_str());
}

void write(const Options& o) {
    const int section = *sectionNumber(o.section, true);
    if (o.from.empty()) throw cli::CommandError("name the GMA settings file: --from FILE.gma", kBadInput);
    const profiles::GmaFile f = gmaFile(o.from);
    refuseDamaged(f.entry, o.from);
    const fs::path profile = cli::namedProfile(o.file);
    profileCall([&] {
        profiles::writeProfileGma(profile, section, f.entry.record);
        return 0;
    });
    if (f.profileName.empty() || platform::toLower(f.profileName) != platform::toLower(profile.filename().string()))
        std::fprintf(stderr, "%s: warning: %s was made for %s\n", cli::messagePrefix().c_str(), o.from.c_str(),
                     cli::quoted(f.profileName).c_str());
    std::printf("%s [GMA_%d]\n", profile.string().c_str(), section);
}

void read(const Options& o) {
    const int section = *sectionNumber(o.section, true);
    if (o.output.empty()) throw cli::CommandError("name the GMA settings file to write: -o FILE.gma", kBadInput);
    const fs::path profile = cli::namedProfile(o.file);
    const profiles::GmaRead r = profileCall([&] { return profiles::readProfileGma(profile, section); });
    if (!r.found) throw cli::CommandError(profile.string() + " has no section [GMA_" + o.section + "]", kBadInput);
    refuseDamaged(r, profile.string() + " [GMA_" + o.section + "]");
    if (!cli::confirmReplace(o.output, o.yes)) throw cli::CommandError(o.output + " was not replaced", 1);
    try {
        profiles::writeGmaFile(o.output, profile.filename().string(), r.record);
    } catch (const platform::FileError& e) {
        throw cli::CommandError(e.what(), 1);
    }
    std::printf("%s\n", o.output.c_str());
}

const cli::Registration reg{"gma", [](CLI::App& app, cli::Context& ctx) {
    CLI::App* gma = app.add_subcommand("gma", "Gamut-mapping records in GMA settings files and profile sections");
    gma->require_subcommand(1);
    auto o = std::make_shared<Options>();
    CLI::App* s = gma->add_subcommand("show", "A GMA settings file, a profile's GMA sections or one of them");
    s->add_option("FILE", o->file, "A GMA settings file (.gma) or a profile")->required();
    s->add_option("--section", o->section, "The profile's section GMA_N, N = 0 ... 20");
    s->add_flag("--json", o->json, "As JSON");
    s->callback([o, &ctx] { ctx.exitCode = cli::runCommand([&] { show(*o); }); });
    CLI::App* w = gma->add_subcommand("write", "Write a GMA settings file's record into a profile section");
    w->add_option("PROFILE", o->file, "The profile: a path or a bare name")->required();
    w->add_option("--section", o->section, "The section GMA_N to write, N = 0 ... 20");
    w->add_option("--from", o->from, "The GMA settings file (.gma)");
    w->callback([o, &ctx] { ctx.exitCode = cli::runCommand([&] { write(*o); }); });
    CLI::App* r = gma->add_subcommand("read", "Read a profile section into a GMA settings file");
    r->add_option("PROFILE", o->file, "The profile: a path or a bare name")->required();
    r->add_option("--section", o->section, "The section GMA_N to read, N = 0 ... 20");
    r->add_option("-o,--output", o->output, "The GMA settings file to write (.gma)");
    r->add_flag("--yes", o->yes, "Replace an existing file without asking");
    r->callback([o, &ctx] { ctx.exitCode = cli::runCommand([&] { read(*o); }); });
}};

}  // namespace
