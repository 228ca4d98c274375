#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// What tells, without reading it again, that an open file is still the one read before: the device and
/// inode it lies on, its size, and the times of its last data change and of its last status change
/// (nanoseconds). No user can set the status change time back, so a file written in place changes it even
/// when its modification time is put back.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size_bytes = 0;
    std::int64_t modified_ns = 0;  ///< last change of the data
    std::int64_t changed_ns = 0;   ///< last change of the data or of the status

    bool operator==(const file_identity& other) const;
    bool operator!=(const file_identity& other) const { return !(*this == other); }
};

/// The identity of the file open on descriptor fd; none when fstat fails.
std::optional<file_identity> identity_of_descriptor(int fd);

/// What differs from `before` to `after`, for messages: "another file (device 2049, inode 12 instead of
/// device 2049, inode 34)", "size 120 bytes instead of 100", "modified at ... s instead of ... s", "status
/// changed at ... s instead of ... s" (the differences found, joined by "; "); empty when they are equal.
std::string identity_difference(const file_identity& before, const file_identity& after);
