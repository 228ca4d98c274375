/*
 * Opens output files for writing without following a symbolic link, refusing anything but a
 * regular file or a character device, and turns the errno of a failed open into a reason text.
 * open_output_stream wraps the checked descriptor in a stdio stream, and output_open_failure reads
 * the errno that either leaves.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int open_output_file(const std::string& path, bool append) {
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of holding the run until one comes.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return -1;
    struct stat status {};
    int error_number = 0;
    // The type is checked on the opened descriptor, so it concerns the file actually opened,
    // whatever now stands under the name.
    if (::fstat(fd, &status) != 0)
        error_number = errno;
    else if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode))
        error_number = ENXIO;  // a FIFO with a reader, a socket, a block device
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error_number = errno;
    if (error_number != 0) {
        ::close(fd);
        // close may change errno, so the saved number is restored for the caller.
        errno = error_number;
        return -1;
    }
    return fd;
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
    // O_NOFOLLOW makes open fail with ELOOP when the path is a symbolic link.
    if (error_number == ELOOP) return "it is a symbolic link, which outputs are never written through";
    if (error_number == ENXIO)
        return "it is a FIFO, a socket or a block device, which outputs are never written to (a FIFO would hold "
               "the run until something reads it)";
    // An errno of 0 still gives an I/O error text rather than the text for no error.
    return std::strerror(error_number != 0 ? error_number : EIO);
}
