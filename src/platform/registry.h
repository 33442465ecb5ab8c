#pragma once
// The current user's registry, kept in files. Key paths use backslashes
// ("\software\Corvane\Quendra_Pro"); key and value names are case-insensitive
// and case-preserving. Values are typed (binary or string). Every write replaces
// the key's file atomically, so a crash never leaves a half record, and a value
// name can be any text at all: it never becomes part of a file name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::platform {

class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Registry {
public:
    // How a value read went.
    enum class ReadStatus {
        Ok,
        Missing,      // no such key or value
        OtherType,    // a value of the other type
        Unreadable,   // the key's file cannot be read or parsed (reason says why)
    };
    struct BinaryRead {
        ReadStatus status = ReadStatus::Missing;
        std::vector<std::uint8_t> data;
        std::string reason;
    };

    // An exclusive lock of one key for a read-modify-write that spans several calls
    // (read a record, change it, write it back): flock on the lock file "@values.lock" in
    // the key's folder, held until the object goes. Writers of single values take a lock
    // of their own beside it, so they may be called while this one is held.
    class KeyLock {
    public:
        KeyLock() = default;
        explicit KeyLock(int fd) : fd_(fd) {}
        KeyLock(KeyLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
        KeyLock& operator=(KeyLock&& other) noexcept;
        KeyLock(const KeyLock&) = delete;
        KeyLock& operator=(const KeyLock&) = delete;
        ~KeyLock();

    private:
        int fd_ = -1;
    };

    explicit Registry(std::filesystem::path root);

    // $QUENDRA_REGISTRY, else $XDG_CONFIG_HOME/corvane/registry (default ~/.config/corvane/registry).
    static std::filesystem::path defaultRoot();

    const std::filesystem::path& root() const { return root_; }

    bool keyExists(std::string_view key) const;
    void createKey(std::string_view key);                                   // throws RegistryError

    // std::nullopt when the value is missing, of the other type, or the key's file cannot be parsed.
    std::optional<std::vector<std::uint8_t>> readBinary(std::string_view key, std::string_view name) const;
    std::optional<std::string> readString(std::string_view key, std::string_view name) const;
    // A binary value, and why there is none.
    BinaryRead readBinaryValue(std::string_view key, std::string_view name) const;

    // Creates the key when missing and waits for its lock. Throws RegistryError when the key
    // or its lock file cannot be made.
    KeyLock lockKey(std::string_view key);

    // Create the key when missing. Throw RegistryError with the reason on failure; the stored value is then unchanged.
    void writeBinary(std::string_view key, std::string_view name, std::span<const std::uint8_t> data);
    void writeString(std::string_view key, std::string_view name, std::string_view value);
    bool deleteValue(std::string_view key, std::string_view name);          // false when it did not exist

    std::vector<std::string> valueNames(std::string_view key) const;        // in the order first written

private:
    std::filesystem::path root_;
};

}  // namespace quendra::platform
