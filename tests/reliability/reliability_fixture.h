#pragma once
// What the reliability cases share: pictures made on the spot (plain or interlaced
// PNGs), something that reads what is written into a FIFO or a socket, device nodes
// of our own (as root), and a look for temporary files left behind.

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quendra::test {

// An RGB(A) PNG of a smooth pattern; 8 or 16 bits a sample, plain or Adam7-interlaced.
inline void writeTestPng(const std::filesystem::path& path, int width, int height, bool interlaced,
                         int bits = 8, bool alpha = false) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("cannot write " + path.string());
    }
    png_init_io(png, f);
    const int channels = alpha ? 4 : 3;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bits,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels * (bits / 8);
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height), std::vector<png_byte>(rowBytes));
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const std::size_t x = i / (channels * (bits / 8));
            rows[y][i] = static_cast<png_byte>((x * 7 + static_cast<std::size_t>(y) * 3 + i * 29) % 251);
        }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());  // interlacing is done by libpng's writer
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Reads whatever is written into a FIFO or a listening socket until stop(); it never
// blocks the test for good, whether the program opens the node or not.
class NodeReader {
public:
    enum class Kind { Fifo, Socket };
    NodeReader(const std::filesystem::path& path, Kind kind) : kind_(kind) {
        if (kind == Kind::Fifo) {
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
            fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
                throw std::runtime_error("cannot listen on " + path.string());
        }
        if (fd_ < 0) throw std::runtime_error("cannot open " + path.string());
        thread_ = std::thread([this] { loop(); });
    }
    ~NodeReader() { stop(); }

    // Waits for the last bytes, then ends; returns all that came.
    const std::string& stop() {
        if (thread_.joinable()) {
            stopping_ = true;
            thread_.join();
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return data_;
    }

private:
    void loop() {
        int from = kind_ == Kind::Fifo ? fd_ : -1;
        int quiet = 0;
        for (;;) {
            if (from < 0) {
                from = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (from < 0) {
                    if (stopping_) return;
                    ::usleep(10000);
                    continue;
                }
                ::fcntl(from, F_SETFL, 0);
            }
            pollfd p{from, POLLIN, 0};
            ::poll(&p, 1, 20);
            char buffer[65536];
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n > 0) {
                data_.append(buffer, static_cast<std::size_t>(n));
                quiet = 0;
                continue;
            }
            if (n == 0 && kind_ == Kind::Socket) {
                ::close(from);
                return;
            }
            // A FIFO reads 0 both before a writer came and after it left.
            if (n == 0) ::usleep(5000);
            if (stopping_ && ++quiet > 5) {
                if (from != fd_) ::close(from);
                return;
            }
        }
    }

    Kind kind_;
    int fd_ = -1;
    std::string data_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A device node of our own beside the test (as root): a copy of /dev/null or /dev/full
// that no mistake can take from the machine. false when nodes cannot be made here.
inline bool makeDeviceNode(const std::filesystem::path& path, mode_t kind, unsigned major, unsigned minor) {
    return ::geteuid() == 0 && ::mknod(path.c_str(), kind | 0666, makedev(major, minor)) == 0;
}

// Files of a folder whose names look like a temporary of ours: ".NAME.XXXXXX" (print
// files) or ".NAME.tmp-xxxxxxxx" (replaced files).
inline std::vector<std::string> temporariesIn(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 1 && name[0] == '.') found.push_back(name);
    }
    return found;
}

}  // namespace quendra::test
