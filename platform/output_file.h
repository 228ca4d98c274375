#pragma once

#include <cstdio>
#include <string>

/// Opens `path` for writing (truncated, or appended to when `append`; created with mode 0666 less the
/// umask) without following a symbolic link at `path`: a link planted under the name of an output in a
/// shared folder would otherwise send the output to the file it points at. The file must be absent, a
/// regular file or a character device (/dev/null, /dev/full): a FIFO, a socket or a block device is refused at
/// once (a FIFO is opened without waiting for a reader). Gives the file descriptor (closed on exec, blocking),
/// or −1 with errno set (ELOOP for a link, ENXIO for a FIFO, a socket or a block device).
int open_output_file(const std::string& path, bool append = false);

/// As open_output_file, as a stdio stream; null with errno set.
std::FILE* open_output_stream(const std::string& path, bool append = false);

/// Why an output could not be opened, from the errno of open_output_file: the system's text, or for a
/// link "it is a symbolic link, which outputs are never written through", for ENXIO that the file is a FIFO,
/// a socket or a block device.
std::string output_open_failure(int error_number);
