#pragma once
// Where a print file goes. A regular file (or a name not taken yet) is written under a
// temporary name beside it and takes its place only when the document is complete, so
// a failed job never leaves a half file where a good one was. A character device, a
// FIFO or a socket is written into directly: renaming over /dev/null would turn the
// device into a file. A symbolic link is followed and its target replaced; the link
// stays. Anything else (a folder, a block device) is refused.

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/atomic_file.h"
#include "platform/temporary_files.h"

namespace quendra::platform {

enum class OutputKind { File, Stream };

struct OutputTarget {
    std::filesystem::path path;   // the links followed
    OutputKind kind = OutputKind::File;
};

// Throws OutputFileError for what cannot take a print file.
class OutputFileError : public FileError {
public:
    OutputFileError(const std::string& what, int err) : FileError(what), error_(err) {}
    int error() const { return error_; }

private:
    int error_;
};

OutputTarget resolveOutputTarget(const std::filesystem::path& given);

// One document into an output file.
class OutputFileWriter {
public:
    OutputFileWriter() = default;
    ~OutputFileWriter() { discard(); }
    OutputFileWriter(const OutputFileWriter&) = delete;
    OutputFileWriter& operator=(const OutputFileWriter&) = delete;

    // Throws OutputFileError.
    void open(const std::filesystem::path& given);
    // false with errno set; written counts what went out.
    bool write(const void* data, std::size_t length, std::size_t& written);
    // Puts the document in place (a file) or closes it (a stream); false with errno set.
    bool commit();
    // Drops the document: the temporary is removed, the old file stays as it was.
    void discard() noexcept;

private:
    OutputTarget target_;
    std::filesystem::path temp_;
    RegisteredTemporary registered_;
    int fd_ = -1;
    std::size_t sent_ = 0, unsent_ = 0;   // bytes whose write-back was started, and since
};

}  // namespace quendra::platform
