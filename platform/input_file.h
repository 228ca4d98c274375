#pragma once

#include <cstddef>
#include <optional>
#include <string>

/// The whole content of the file at path when it is a regular file of at most max_bytes. It is opened
/// without waiting (a FIFO never holds the caller) and checked before anything is read, so that a FIFO, a
/// device (/dev/zero, also through a link) or a file larger than max_bytes is refused at once; a file that
/// grows while it is read is refused as well. Gives the bytes, or nothing with why_not set: "is not a
/// regular file (a FIFO)", "is larger than N bytes", or the system's text.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes, std::string& why_not);

/// What a file of this mode is, for messages: "a FIFO", "a character device", "a block device", "a socket",
/// "a folder", "not a file".
const char* file_kind_text(unsigned int mode);
