// The current user's registry of Windows: keys below HKEY_CURRENT_USER (below
// HKEY_CURRENT_USER\<root> when a root key is given, for tests), binary values as
// REG_BINARY and strings as REG_SZ. The system makes every value write atomic.
#include "platform/registry.h"

#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "platform/win32/win32_error.h"

namespace quendra::platform {

namespace {

// Joins root and key with exactly one backslash: root "Test\" and key "\App" give "Test\App". An
// empty root leaves the key alone, an empty key leaves the root alone, so no path starts or ends
// with a separator added here.
std::string subKey(const std::filesystem::path& root, std::string_view key) {
    std::string path = root.string();
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (!path.empty() && !key.empty()) path += '\\';
    path += key;
    return path;
}

// Turns a registry or system error code into a RegistryError. The text from errorText ends with a
// line break, which is dropped because the message is one line. Callers pass the full path, root
// included, so the message shows the key really used.
[[noreturn]] void fail(std::string_view what, std::string_view key, LONG code) {
    std::string text = win32::errorText(static_cast<std::uint32_t>(code));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    throw RegistryError("Cannot " + std::string(what) + " HKEY_CURRENT_USER\\" + std::string(key) + ": " + text);
}

// Owns one open key handle and closes it on every way out, exceptions included. Copying is deleted
// because two owners would close the same handle twice.
class Key {
public:
    Key() = default;
    ~Key() {
        if (h_) RegCloseKey(h_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // For the open calls to fill in. Use it once per object: a handle already held is overwritten,
    // not closed.
    HKEY* out() { return &h_; }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

// Any failure counts as "not there", whether the key is absent or access is denied; nothing is
// created.
bool openForReading(const std::string& path, Key& key) {
    return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

// Opens the key, creating it and any missing parents first, so writers need no separate existence
// check. Unlike the reading side, a failure throws.
void openForWriting(const std::string& path, Key& key) {
    const LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr);
    if (r != ERROR_SUCCESS) fail("create the key", path, r);
}

// The value's type and bytes; false when it is missing.
bool query(const std::filesystem::path& root, std::string_view keyName, std::string_view name, DWORD& type,
           std::vector<std::uint8_t>& data) {
    Key key;
    if (!openForReading(subKey(root, keyName), key)) return false;
    const std::string n(name);
    DWORD size = 0;
    // With no buffer this call yields just the type and the size to allocate.
    if (RegQueryValueExA(key.get(), n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    // Another process may change the value between the size call and the read. If 10 bytes became
    // 20, the read gives ERROR_MORE_DATA with 20 in got, and the next turn allocates that. The
    // bound keeps a constantly growing value from holding the caller here; after four turns the
    // value counts as missing.
    for (int attempt = 0; attempt < 4; ++attempt) {
        data.resize(size);
        DWORD got = size;
        const LONG r = RegQueryValueExA(key.get(), n.c_str(), nullptr, &type, data.data(), &got);
        if (r == ERROR_SUCCESS) {
            // The value may also have shrunk, so the vector is cut to the bytes really delivered.
            data.resize(got);
            return true;
        }
        if (r != ERROR_MORE_DATA) return false;
        size = got;   // it grew meanwhile
    }
    return false;
}

void setValue(const std::filesystem::path& root, std::string_view keyName, std::string_view name, DWORD type,
              const void* data, std::size_t size) {
    // Checked before the key is opened, so an oversized value creates no key, and the cast to
    // DWORD below cannot truncate.
    if (size > 0x7FFFFFFF) throw RegistryError("The value " + std::string(name) + " is too large");
    const std::string path = subKey(root, keyName);
    Key key;
    openForWriting(path, key);
    const std::string n(name);
    const LONG r = RegSetValueExA(key.get(), n.c_str(), 0, type, static_cast<const BYTE*>(data),
                                  static_cast<DWORD>(size));
    if (r != ERROR_SUCCESS) fail("write a value of", path, r);
}

}  // namespace

Registry::Registry(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path Registry::defaultRoot() {
    // A variable set to an empty string counts as unset; the empty path then puts keys directly
    // below HKEY_CURRENT_USER.
    if (const char* r = std::getenv("QUENDRA_REGISTRY"); r && *r) return r;
    return {};
}

// Tells a missing value from one stored under another type, which readBinary folds into one empty
// result. Data is filled in only with status Ok; it is cleared otherwise because query may have
// left bytes in it.
Registry::BinaryRead Registry::readBinaryValue(std::string_view key, std::string_view name) const {
    BinaryRead r;
    DWORD type = 0;
    if (!query(root_, key, name, type, r.data)) {
        r.status = ReadStatus::Missing;
        r.data.clear();
    } else if (type != REG_BINARY) {
        r.status = ReadStatus::OtherType;
        r.data.clear();
    } else {
        r.status = ReadStatus::Ok;
    }
    return r;
}

// The lock of a key for a read-modify-write spanning several calls: a named mutex of the
// session per key (the lock's slot holds its handle).
Registry::KeyLock& Registry::KeyLock::operator=(KeyLock&& other) noexcept {
    // Without this test a self-assignment would release the mutex and then keep nothing.
    if (this != &other) {
        if (fd_ != -1) {
            ReleaseMutex(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd_)));
            CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd_)));
        }
        fd_ = other.fd_;
        // -1 marks a slot without a lock, so the moved-from object's destructor releases nothing.
        other.fd_ = -1;
    }
    return *this;
}

// Windows lets only the owning thread release a mutex, so a lock must end on the thread that took
// it in lockKey.
Registry::KeyLock::~KeyLock() {
    if (fd_ != -1) {
        ReleaseMutex(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd_)));
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd_)));
    }
}

// Blocks without a time limit until the key's mutex is free. It guards only against code that also
// calls lockKey; plain reads and writes do not look at it. The same thread may lock a key again,
// as a Windows mutex is recursive.
Registry::KeyLock Registry::lockKey(std::string_view key) {
    createKey(key);
    // Key names are case-insensitive; a mutex name takes no backslash after its namespace.
    std::string keyName = subKey(root_, key);
    // Mutex names are case-sensitive, so "Software\App" and "SOFTWARE\app" must both become
    // "software/app" to share one lock.
    for (char& c : keyName) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string name = "Local\\Quendra.Registry." + keyName;
    HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!m) fail("lock", subKey(root_, key), static_cast<LONG>(GetLastError()));
    const DWORD w = WaitForSingleObject(m, INFINITE);
    // WAIT_ABANDONED also grants ownership: the previous holder's thread ended without releasing.
    // Treating it as a failure would leave the mutex owned by this thread.
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
        CloseHandle(m);
        fail("lock", subKey(root_, key), static_cast<LONG>(GetLastError()));
    }
    static_assert(sizeof(HANDLE) <= sizeof(int), "the lock's slot holds a handle of the 32-bit build");
    return KeyLock(static_cast<int>(reinterpret_cast<std::intptr_t>(m)));
}

bool Registry::keyExists(std::string_view key) const {
    Key k;
    return openForReading(subKey(root_, key), k);
}

// An existing key is simply opened, and its values stay as they are.
void Registry::createKey(std::string_view key) {
    Key k;
    openForWriting(subKey(root_, key), k);
}

std::optional<std::vector<std::uint8_t>> Registry::readBinary(std::string_view key, std::string_view name) const {
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    if (!query(root_, key, name, type, data) || type != REG_BINARY) return std::nullopt;
    return data;
}

// REG_EXPAND_SZ text is returned as stored, with its %NAME% references unexpanded.
std::optional<std::string> Registry::readString(std::string_view key, std::string_view name) const {
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    if (!query(root_, key, name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    std::string s(data.begin(), data.end());
    // Stored strings may or may not carry a terminator: the bytes "ab\0" and "ab" both read as
    // "ab". Everything after the first NUL is dropped.
    if (const auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return s;
}

void Registry::writeBinary(std::string_view key, std::string_view name, std::span<const std::uint8_t> data) {
    setValue(root_, key, name, REG_BINARY, data.data(), data.size());
}

void Registry::writeString(std::string_view key, std::string_view name, std::string_view value) {
    const std::string s(value);
    // The terminator belongs to REG_SZ data, so "ab" is stored as three bytes.
    setValue(root_, key, name, REG_SZ, s.c_str(), s.size() + 1);
}

bool Registry::deleteValue(std::string_view key, std::string_view name) {
    const std::string path = subKey(root_, key);
    Key k;
    // Opens without creating, so deleting from an absent key leaves no empty key behind. False
    // means there was nothing to delete or the key could not be opened; a failed deletion throws.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, k.out()) != ERROR_SUCCESS) return false;
    const std::string n(name);
    const LONG r = RegDeleteValueA(k.get(), n.c_str());
    if (r == ERROR_FILE_NOT_FOUND) return false;
    if (r != ERROR_SUCCESS) fail("delete a value of", path, r);
    return true;
}

std::vector<std::string> Registry::valueNames(std::string_view key) const {
    std::vector<std::string> names;
    Key k;
    if (!openForReading(subKey(root_, key), k)) return names;
    std::vector<char> name(16384);
    for (DWORD i = 0;; ++i) {
        // Reset on each turn, because the call replaces the buffer's capacity with the length of
        // the name found.
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumValueA(k.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name.data(), length);
    }
    return names;
}

}  // namespace quendra::platform
