/*
 * Reads a whole regular file into memory under a size cap, or returns nothing and puts the reason
 * in why_not. The type and size are checked with fstat on the descriptor that was opened, so both
 * tests apply to the file actually read, and a guard closes the descriptor on every return. The
 * buffer is one byte larger than the reported size, and the file is read until end of file, so any
 * extra byte shows the file grew.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include <fmt/format.h>

const char* file_kind_text(unsigned int mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "not a file";
}

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes, std::string& why_not) {
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why_not = std::strerror(errno);
        return std::nullopt;
    }
    struct fd_closer {
        int fd;
        ~fd_closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        why_not = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        why_not = fmt::format("is not a regular file ({})", file_kind_text(status.st_mode));
        return std::nullopt;
    }
    const auto too_large = [&] {
        why_not = fmt::format("is larger than {} bytes", max_bytes);
        return std::nullopt;
    };
    // The size is checked before allocating, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(status.st_size) > max_bytes) return too_large();
    std::string content;
    try {
        // One byte more than fstat gave tells a file that grew since.
        content.resize(static_cast<std::size_t>(status.st_size) + 1);
    } catch (const std::bad_alloc&) {
        why_not = "is too large for the memory";
        return std::nullopt;
    }
    std::size_t size = 0;
    while (size < content.size()) {
        const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
        // A read interrupted by a signal is tried again rather than reported as an error.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why_not = std::strerror(errno);
            return std::nullopt;
        }
        // Zero means end of file; a file that shrank stops early and keeps only the bytes read.
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    // Example: st_size 100 gives a 101-byte buffer, and 101 bytes read means the file now holds
    // more than fstat reported.
    if (size > static_cast<std::size_t>(status.st_size)) {
        why_not = "grew while it was read";
        return std::nullopt;
    }
    content.resize(size);
    return content;
}
