#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int open_output_file(const std::string& path, bool append) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    return ::open(path.c_str(), flags, 0666);
}

std::FILE* open_output_stream(const std::string& path, bool append) {
    const int fd = open_output_file(path, append);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, append ? "ab" : "wb");
    if (stream == nullptr) {
        const int error_number = errno;
        ::close(fd);
        errno = error_number;
    }
    return stream;
}

std::string output_open_failure(int error_number) {
    if (error_number == ELOOP) return "it is a symbolic link, which outputs are never written through";
    return std::strerror(error_number != 0 ? error_number : EIO);
}
