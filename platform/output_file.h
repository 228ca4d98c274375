#pragma once

#include <cstdio>
#include <string>

/// Opens `path` for writing (truncated, or appended to when `append`; created with mode 0666 less the
/// umask) without following a symbolic link at `path`: a link planted under the name of an output in a
/// shared folder would otherwise send the output to the file it points at. Gives the file descriptor (closed
/// on exec), or −1 with errno set (ELOOP for a link).
int open_output_file(const std::string& path, bool append = false);

/// As open_output_file, as a stdio stream; null with errno set.
std::FILE* open_output_stream(const std::string& path, bool append = false);

/// Why an output could not be opened, from the errno of open_output_file: the system's text, or for a
/// link "it is a symbolic link, which outputs are never written through".
std::string output_open_failure(int error_number);
