#include "platform/registry.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Layout on disk
// --------------
// Each key is a folder below the root: "\software\Corvane\Quendra_Pro" is
// <root>/software/corvane/quendra_pro/. A folder name is the key name in lower case
// (which makes keys case-insensitive) with every byte other than a-z, 0-9, "_", "-",
// blank and a non-leading "." written as %XX, so no key name can leave the root or
// reach a special name.
//
// The values of a key are the file "@values.reg" in its folder ("@" is always
// escaped in folder names, so a sub-key can never take that name). It is text, one
// line per item, LF line ends:
//
//     QUENDRA-REGISTRY 1
//     key "\\software\\Corvane\\Quendra_Pro"
//     string "Default" "C:\\Data\\Profiles"
//     binary "Quendra_Pro" 0a1b2c...
//
// The first line is the format tag; "key" gives the key's name as first created
// (the case-preserving spelling); each "string" or "binary" line is one value, in
// the order first written. Names and strings are quoted with \\, \" and \xHH for
// every byte below 0x20, 0x7F and above (so the file is plain ASCII and a name can
// hold anything, an empty name and line breaks included); binary data is lower-case
// hexadecimal without separators. Lines starting with "#" and blank lines are
// ignored. Anything else makes the file unparsable: reads then see no values, and
// the next write to that key first renames the file to "@values.reg.corrupt" (or
// ".corrupt.2", ...) so that nothing in it is destroyed.
//
// Writers take an exclusive flock on the key's folder for the read-modify-write,
// so two processes that write values of one key do not lose each other's value.
// A caller whose read-modify-write spans several calls (a whole settings record read,
// changed and written back) holds Registry::KeyLock, a flock on "@values.lock" beside
// the values: another file than the folder, so its own writes inside do not wait on it.

namespace quendra::platform {

namespace {

constexpr const char* valuesFile = "@values.reg";
constexpr const char* lockFile = "@values.lock";
constexpr const char* formatTag = "QUENDRA-REGISTRY 1";

struct Value {
    std::string name;
    bool binary = false;
    std::string data;
};

struct KeyFile {
    std::string keyName;
    std::vector<Value> values;

    Value* find(std::string_view name) {
        for (Value& v : values)
            if (equalsIgnoreCase(v.name, name)) return &v;
        return nullptr;
    }
};

std::vector<std::string> components(std::string_view key) {
    std::vector<std::string> out;
    for (std::string& c : split(key, '\\'))
        if (!c.empty()) out.push_back(std::move(c));
    return out;
}

std::string displayName(const std::vector<std::string>& comps) {
    std::string s;
    for (const std::string& c : comps) s += "\\" + c;
    return s.empty() ? "\\" : s;
}

const char hexDigits[] = "0123456789abcdef";

std::string folderName(std::string_view component) {
    std::string out;
    for (std::size_t i = 0; i < component.size(); ++i) {
        char c = component[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ' ' ||
                           (c == '.' && i > 0);
        if (plain) {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += "0123456789ABCDEF"[b >> 4];
            out += "0123456789ABCDEF"[b & 15];
        }
    }
    return out;
}

std::filesystem::path keyFolder(const std::filesystem::path& root, const std::vector<std::string>& comps) {
    std::filesystem::path p = root;
    for (const std::string& c : comps) p /= folderName(c);
    return p;
}

// ---- the text format -------------------------------------------------------------

std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (b < 0x20 || b >= 0x7F) {
            out += "\\x";
            out += hexDigits[b >> 4];
            out += hexDigits[b & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at the start of s and drops it from s.
bool unquote(std::string_view& s, std::string& out) {
    out.clear();
    if (s.empty() || s[0] != '"') return false;
    std::size_t i = 1;
    for (; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i >= s.size()) return false;
        if (s[i] == '\\' || s[i] == '"') {
            out += s[i];
        } else if (s[i] == 'x' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            return false;
        }
    }
    if (i >= s.size()) return false;
    s.remove_prefix(i + 1);
    return true;
}

bool unhex(std::string_view s, std::string& out) {
    if (s.size() % 2) return false;
    out.clear();
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int hi = hexValue(s[i]), lo = hexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::optional<KeyFile> parse(std::string_view text) {
    KeyFile kf;
    bool tagged = false, named = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        if (!tagged) {
            if (line != formatTag) return std::nullopt;
            tagged = true;
            continue;
        }
        const std::size_t sp = line.find(' ');
        if (sp == std::string_view::npos) return std::nullopt;
        const std::string_view word = line.substr(0, sp);
        std::string_view rest = line.substr(sp + 1);
        if (word == "key") {
            if (named || !unquote(rest, kf.keyName) || !rest.empty()) return std::nullopt;
            named = true;
            continue;
        }
        Value v;
        if (word == "string") {
            if (!unquote(rest, v.name) || rest.empty() || rest[0] != ' ') return std::nullopt;
            rest.remove_prefix(1);
            if (!unquote(rest, v.data) || !rest.empty()) return std::nullopt;
        } else if (word == "binary") {
            if (!unquote(rest, v.name)) return std::nullopt;
            if (!rest.empty()) {
                if (rest[0] != ' ') return std::nullopt;
                rest.remove_prefix(1);
            }
            if (!unhex(rest, v.data)) return std::nullopt;
            v.binary = true;
        } else {
            return std::nullopt;
        }
        if (kf.find(v.name)) return std::nullopt;     // a name twice: not written by us
        kf.values.push_back(std::move(v));
    }
    if (!tagged || !named) return std::nullopt;
    return kf;
}

std::string serialize(const KeyFile& kf) {
    std::string out = std::string(formatTag) + "\nkey " + quote(kf.keyName) + "\n";
    for (const Value& v : kf.values) {
        if (v.binary) {
            out += "binary " + quote(v.name) + " ";
            for (char c : v.data) {
                const auto b = static_cast<unsigned char>(c);
                out += hexDigits[b >> 4];
                out += hexDigits[b & 15];
            }
        } else {
            out += "string " + quote(v.name) + " " + quote(v.data);
        }
        out += '\n';
    }
    return out;
}

// ---- files --------------------------------------------------------------------------

enum class Load { Missing, Unreadable, Unparsable, Ok };

Load loadKey(const std::filesystem::path& file, KeyFile& kf, int& err) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        err = errno;
        return errno == ENOENT || errno == ENOTDIR ? Load::Missing : Load::Unreadable;
    }
    std::string text;
    if (!readFile(file, text)) {
        err = errno ? errno : EIO;
        return Load::Unreadable;
    }
    auto parsed = parse(text);
    if (!parsed) return Load::Unparsable;
    kf = std::move(*parsed);
    return Load::Ok;
}

std::string why(int err) { return std::strerror(err); }

void makeFolders(const std::filesystem::path& folder, const std::string& key) {
    std::filesystem::path p;
    for (const auto& part : folder) {
        p /= part;
        if (::mkdir(p.c_str(), 0700) == 0) continue;
        const int err = errno;
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (err == EEXIST) throw RegistryError("Cannot create registry key " + key + ": " + p.string() + " is not a folder");
        throw RegistryError("Cannot create registry key " + key + ": " + p.string() + ": " + why(err));
    }
}

// Holds the exclusive lock of a key's folder.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

void keepAside(const std::filesystem::path& file, const std::string& key) {
    std::filesystem::path aside = file.string() + ".corrupt";
    for (int n = 2; std::filesystem::symlink_status(aside).type() != std::filesystem::file_type::not_found; ++n)
        aside = file.string() + ".corrupt." + std::to_string(n);
    if (::rename(file.c_str(), aside.c_str()) != 0)
        throw RegistryError("Cannot write registry key " + key + ": its unreadable file " + file.string() +
                            " cannot be kept aside: " + why(errno));
}

// Reads the key's values, lets change() edit them, and writes the file when
// change() says so (or when the key had no file yet).
template <typename Change>
void updateKey(const std::filesystem::path& root, std::string_view key, Change change) {
    const auto comps = components(key);
    const std::string name = displayName(comps);
    const auto folder = keyFolder(root, comps);
    makeFolders(folder, name);
    FolderLock lock(folder);
    const auto file = folder / valuesFile;
    KeyFile kf;
    int err = 0;
    bool fresh = false;
    switch (loadKey(file, kf, err)) {
    case Load::Ok: break;
    case Load::Unreadable: throw RegistryError("Cannot read registry key " + name + ": " + why(err));
    case Load::Unparsable: keepAside(file, name); [[fallthrough]];
    case Load::Missing:
        kf = KeyFile{name, {}};
        fresh = true;
        break;
    }
    if (!change(kf) && !fresh) return;
    try {
        writeFileAtomically(file, serialize(kf));
    } catch (const FileError& e) {
        throw RegistryError("Cannot write registry key " + name + ": " + e.what());
    }
}

std::optional<Value> readValue(const std::filesystem::path& root, std::string_view key, std::string_view name) {
    KeyFile kf;
    int err = 0;
    if (loadKey(keyFolder(root, components(key)) / valuesFile, kf, err) != Load::Ok) return std::nullopt;
    if (Value* v = kf.find(name)) return std::move(*v);
    return std::nullopt;
}

void setValue(KeyFile& kf, std::string_view name, bool binary, std::string data) {
    if (Value* v = kf.find(name)) {
        v->binary = binary;          // the stored spelling of the name stays
        v->data = std::move(data);
    } else {
        kf.values.push_back(Value{std::string(name), binary, std::move(data)});
    }
}

}  // namespace

Registry::Registry(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path Registry::defaultRoot() {
    if (const char* r = std::getenv("QUENDRA_REGISTRY"); r && *r) return r;
    return xdgDir("XDG_CONFIG_HOME", ".config") / "corvane" / "registry";
}

bool Registry::keyExists(std::string_view key) const {
    struct stat st {};
    return ::stat(keyFolder(root_, components(key)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Registry::createKey(std::string_view key) {
    updateKey(root_, key, [](KeyFile&) { return false; });
}

std::optional<std::vector<std::uint8_t>> Registry::readBinary(std::string_view key, std::string_view name) const {
    auto v = readValue(root_, key, name);
    if (!v || !v->binary) return std::nullopt;
    return std::vector<std::uint8_t>(v->data.begin(), v->data.end());
}

Registry::BinaryRead Registry::readBinaryValue(std::string_view key, std::string_view name) const {
    BinaryRead out;
    const auto file = keyFolder(root_, components(key)) / valuesFile;
    KeyFile kf;
    int err = 0;
    switch (loadKey(file, kf, err)) {
    case Load::Missing: return out;
    case Load::Unreadable:
        out.status = ReadStatus::Unreadable;
        out.reason = file.string() + ": " + why(err);
        return out;
    case Load::Unparsable:
        out.status = ReadStatus::Unreadable;
        out.reason = file.string() + ": not a registry file of this program";
        return out;
    case Load::Ok: break;
    }
    Value* v = kf.find(name);
    if (!v) return out;
    if (!v->binary) {
        out.status = ReadStatus::OtherType;
        return out;
    }
    out.status = ReadStatus::Ok;
    out.data.assign(v->data.begin(), v->data.end());
    return out;
}

Registry::KeyLock& Registry::KeyLock::operator=(KeyLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Registry::KeyLock::~KeyLock() {
    if (fd_ >= 0) ::close(fd_);
}

Registry::KeyLock Registry::lockKey(std::string_view key) {
    const auto comps = components(key);
    const std::string name = displayName(comps);
    const auto folder = keyFolder(root_, comps);
    makeFolders(folder, name);
    const auto file = folder / lockFile;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw RegistryError("Cannot lock registry key " + name + ": " + file.string() + ": " + why(errno));
    KeyLock lock(fd);
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) throw RegistryError("Cannot lock registry key " + name + ": " + why(errno));
    return lock;
}

std::optional<std::string> Registry::readString(std::string_view key, std::string_view name) const {
    auto v = readValue(root_, key, name);
    if (!v || v->binary) return std::nullopt;
    return std::move(v->data);
}

void Registry::writeBinary(std::string_view key, std::string_view name, std::span<const std::uint8_t> data) {
    std::string bytes(data.begin(), data.end());
    updateKey(root_, key, [&](KeyFile& kf) {
        setValue(kf, name, true, std::move(bytes));
        return true;
    });
}

void Registry::writeString(std::string_view key, std::string_view name, std::string_view value) {
    updateKey(root_, key, [&](KeyFile& kf) {
        setValue(kf, name, false, std::string(value));
        return true;
    });
}

bool Registry::deleteValue(std::string_view key, std::string_view name) {
    if (!keyExists(key)) return false;
    const auto comps = components(key);
    const std::string keyName = displayName(comps);
    const auto folder = keyFolder(root_, comps);
    FolderLock lock(folder);
    const auto file = folder / valuesFile;
    KeyFile kf;
    int err = 0;
    if (loadKey(file, kf, err) != Load::Ok) return false;   // nothing readable to delete; the file stays as it is
    Value* v = kf.find(name);
    if (!v) return false;
    kf.values.erase(kf.values.begin() + (v - kf.values.data()));
    try {
        writeFileAtomically(file, serialize(kf));
    } catch (const FileError& e) {
        throw RegistryError("Cannot write registry key " + keyName + ": " + e.what());
    }
    return true;
}

std::vector<std::string> Registry::valueNames(std::string_view key) const {
    std::vector<std::string> names;
    KeyFile kf;
    int err = 0;
    if (loadKey(keyFolder(root_, components(key)) / valuesFile, kf, err) == Load::Ok)
        for (const Value& v : kf.values) names.push_back(v.name);
    return names;
}

}  // namespace quendra::platform
