/*
 * Builds the profile manager's view of a folder of profiles and handles the files around it.
 * scanLibrary reads the usable profiles into a list; filterLists and buildTree both work on that
 * list, and the tree's leaves refer back to it by index, so the same list must stay unchanged
 * while a tree is in use. Category texts are normalised during the scan, which lets buildTree
 * group and filter with plain equality. The remaining functions import a profile, find its lookup
 * table, delete cached files and locate the compiler. No state is kept between calls.
 */
#include "profiles/profile_library.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "profiles/profile_info.h"

namespace quendra::profiles {

namespace fs = std::filesystem;

namespace {

// The cast matters: std::tolower is undefined for negative values, which a plain char outside
// ASCII can hold.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

std::string lowerExtension(const fs::path& p) {
    std::string e = p.extension().string();
    for (char& c : e) c = lower(c);
    return e;
}

// Indexed by FilterIndex, so the order here must follow that enum and the cases of valueOf.
constexpr std::string_view kAllEntries[kFilterCount] = {kAllPrinters, kAllMedia, kAllInks, kAllInkSets,
                                                        kAllResolutions};

const std::string& valueOf(const LibraryProfile& p, int filter) {
    switch (filter) {
        case FilterPrinter: return p.printer;
        case FilterMedia: return p.media;
        case FilterInk: return p.ink;
        case FilterInkSet: return p.inkSet;
        // FilterResolution lands here: the resolution filter compares the output category, not a
        // dpi number.
        default: return p.output;
    }
}

}  // namespace

// Everything is lowered first, so capitals inside a word are lost: "MATTE-paper" becomes
// "matte-paper", then "Matte-Paper".
std::string normaliseCategory(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char before = i == 0 ? ' ' : out[i - 1];
        if (i == 0 || before == ' ' || before == '"' || before == '\'' || before == '(' || before == '-' ||
            before == '.')
            out[i] = upper(out[i]);
    }
    return out;
}

std::vector<LibraryProfile> scanLibrary(const fs::path& folder) {
    std::vector<LibraryProfile> out;
    std::error_code ec;
    // The error_code overloads keep a missing folder from throwing. An error while advancing ends
    // the loop, and the profiles found so far are still returned.
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc) || lowerExtension(it->path()) != kProfileExtension) continue;
        const platform::IniFile ini = platform::IniFile::load(it->path());
        if (ini.readString(kSearchInfo, "Profile_Catagory", "") != kColourProfileCategory) continue;
        LibraryProfile p;
        p.path = it->path();
        p.printer = normaliseCategory(ini.readString(kSearchInfo, "PRN_Catagory", ""));
        p.media = normaliseCategory(ini.readString(kSearchInfo, "MEDIA_Catagory", ""));
        p.ink = normaliseCategory(ini.readString(kSearchInfo, "INK_Catagory", ""));
        // "CUSTOM" becomes "Custom" here, so a profile without this key stays in the library,
        // whereas a missing printer, media, ink or ink set key drops it below.
        p.output = normaliseCategory(ini.readString(kSearchInfo, "Output_Catagory", "CUSTOM"));
        p.inkSet = ini.readString(kSearchInfo, "INK_Set", "");
        // Upper case for the whole name makes "abc" and "ABC" one group, since buildTree compares
        // exactly.
        for (char& c : p.inkSet) c = upper(c);
        if (p.printer.empty() || p.media.empty() || p.ink.empty() || p.output.empty() || p.inkSet.empty()) continue;
        p.generic = ini.readBool(kSearchInfo, "Generic_Profile", true);
        p.description = ini.readString(kProfileInfoSection, "Profile_Desc", it->path().stem().string());
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::vector<std::string>> filterLists(const std::vector<LibraryProfile>& profiles) {
    std::vector<std::vector<std::string>> lists(kFilterCount);
    for (int f = 0; f < kFilterCount; ++f) lists[static_cast<std::size_t>(f)].emplace_back(kAllEntries[f]);
    for (const LibraryProfile& p : profiles)
        for (int f = 0; f < kFilterCount; ++f) {
            auto& list = lists[static_cast<std::size_t>(f)];
            const std::string& v = valueOf(p, f);
            // The "all" entry is already in the list, so a category spelled like it in any case is
            // not added a second time.
            if (std::none_of(list.begin(), list.end(), [&](const std::string& e) { return equalNoCase(e, v); }))
                list.push_back(v);
        }
    return lists;
}

std::vector<TreeNode> buildTree(const std::vector<LibraryProfile>& profiles, const std::vector<std::string>& selected,
                                int* count) {
    // Nodes with their children, flattened in pre-order at the end.
    struct Node {
        // The root has level -1, groups have 0 to 4 and profiles have 5. Children are held as
        // indices because push_back may move the nodes.
        int level;
        std::string text;
        int profile = -1;
        std::vector<std::size_t> children;
    };
    std::vector<Node> nodes{{-1, "", -1, {}}};   // the root
    int leaves = 0;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const LibraryProfile& p = profiles[i];
        bool passes = true;
        for (int f = 0; f < kFilterCount && passes; ++f) {
            // A selection list shorter than the filter count is allowed; the absent entries count
            // as "" and pass everything.
            const std::string want = f < static_cast<int>(selected.size()) ? selected[static_cast<std::size_t>(f)] : "";
            passes = want.empty() || want == kAllEntries[f] || want == valueOf(p, f);
        }
        if (!passes) continue;
        std::size_t parent = 0;
        // Walks down one level per category, reusing a group or adding it. With one profile
        // stored, nodes 1 to 5 are its groups and 6 its leaf; a second that differs first in ink
        // reuses 1 and 2, then adds groups 7 to 9 and leaf 10.
        const std::string* path[] = {&p.printer, &p.media, &p.ink, &p.inkSet, &p.output};
        for (int level = 0; level < 5; ++level) {
            // 0 can mean "not found" because index 0 is the root, which is nobody's child.
            std::size_t found = 0;
            for (std::size_t c : nodes[parent].children)
                if (nodes[c].profile < 0 && nodes[c].text == *path[level]) found = c;
            if (!found) {
                nodes.push_back({level, *path[level], -1, {}});
                found = nodes.size() - 1;
                nodes[parent].children.push_back(found);
            }
            parent = found;
        }
        // Leaves are never merged, so two profiles with the same description both appear. The
        // index points into the unfiltered input list.
        nodes.push_back({5, p.description, static_cast<int>(i), {}});
        nodes[parent].children.push_back(nodes.size() - 1);
        ++leaves;
    }
    std::vector<TreeNode> out;
    // Children are pushed in reverse so that the first one is popped first, which gives pre-order
    // with siblings in the order first met.
    std::vector<std::size_t> stack(nodes[0].children.rbegin(), nodes[0].children.rend());
    while (!stack.empty()) {
        const Node& n = nodes[stack.back()];
        stack.pop_back();
        out.push_back({n.level, n.text, n.profile});
        stack.insert(stack.end(), n.children.rbegin(), n.children.rend());
    }
    if (count) *count = leaves;
    return out;
}

fs::path importDestination(const fs::path& folder, const fs::path& source) { return folder / source.filename(); }

void importProfile(const fs::path& source, const fs::path& destination, fs::path backup) {
    std::ifstream in(source, std::ios::binary);
    std::error_code ec;
    // The directory test is separate because on some platforms opening a directory as a stream
    // succeeds.
    if (!in || fs::is_directory(source, ec)) throw platform::FileError("Cannot read " + source.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw platform::FileError("Cannot read " + source.string());
    // The whole source is in memory before the destination is touched, so an unreadable source
    // leaves the existing profile in place.
    const std::string data = bytes.str();
    if (fs::exists(destination, ec)) {
        fs::path bak = backup;
        // The extension is replaced, not appended: "x.icc" is kept as "x.bak".
        if (bak.empty()) bak = fs::path(destination).replace_extension(".bak");
        fs::remove(bak, ec);
        // This call overwrites ec, so a failed removal of the old backup matters only if the
        // rename fails too.
        fs::rename(destination, bak, ec);
        if (ec) throw platform::FileError("Cannot rename " + destination.string() + ": " + ec.message());
    }
    platform::writeFileAtomically(destination, std::string_view(data));
}

fs::path companionTable(const fs::path& profile) {
    const fs::path named(platform::IniFile::load(profile).readString(kLookupTables, "CIECAM97LUT", ""));
    // A name with a directory part is ignored in favour of the profile's own name. A bare name
    // whose file is absent gives "" without trying the ".LUT" name.
    fs::path table = !named.empty() && !named.has_parent_path() ? profile.parent_path() / named
                                                                : fs::path(profile).replace_extension(".LUT");
    std::error_code ec;
    return fs::is_regular_file(table, ec) ? table : fs::path();
}

int flushCachedData(const fs::path& folder, const fs::path& tableCache) {
    int removed = 0;
    auto sweep = [&](const fs::path& dir, auto&& matches) {
        std::error_code ec;
        // Paths are collected first and deleted afterwards, because changing a directory while
        // iterating over it may or may not show in the iteration.
        std::vector<fs::path> doomed;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fileEc;
            if (it->is_regular_file(fileEc) && matches(it->path())) doomed.push_back(it->path());
        }
        for (const fs::path& p : doomed)
            if (std::error_code rmEc; fs::remove(p, rmEc)) ++removed;
    };
    sweep(folder, [](const fs::path& p) {
        const std::string e = lowerExtension(p);
        return e == ".~fa" || e == ".prvbmp";
    });
    if (!tableCache.empty())
        sweep(tableCache, [](const fs::path& p) {
            const std::string n = p.filename().string();
            // 16 characters are "~FR#" (4), eight of any kind and ".tmp" (4). The prefix must
            // match in case; the extension need not.
            return n.size() == 16 && n.compare(0, 4, "~FR#") == 0 && lowerExtension(p) == ".tmp";
        });
    return removed;
}

fs::path findCompiler(const fs::path& profileFolder, const fs::path& hostDir, const fs::path& programDir) {
    for (const fs::path& dir : {profileFolder, hostDir, programDir}) {
        // An empty folder would make the candidate a relative path, looked up in the current
        // working directory.
        if (dir.empty()) continue;
        std::error_code ec;
        const fs::path candidate = dir / kCompilerName;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

}  // namespace quendra::profiles
