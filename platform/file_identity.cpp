/*
 * Captures a file's identity with fstat on an open descriptor, and compares or describes two such
 * snapshots. Both times are folded into signed 64-bit nanoseconds, and equality needs all five
 * fields to match. identity_difference lists each differing aspect, always in the same order.
 */
#include "file_identity.h"

#include <fmt/format.h>
#include <sys/stat.h>

namespace {

std::int64_t nanoseconds(const timespec& t) {
    // Example: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

std::string seconds_text(std::int64_t ns) {
    // Example: 2000000005 gives "2.000000005 s", the fraction zero-padded to nine digits.
    return fmt::format("{}.{:09d} s", ns / 1000000000, static_cast<int>(ns % 1000000000));
}

}  // namespace

bool file_identity::operator==(const file_identity& other) const {
    return device == other.device && inode == other.inode && size_bytes == other.size_bytes &&
           modified_ns == other.modified_ns && changed_ns == other.changed_ns;
}

std::optional<file_identity> identity_of_descriptor(int fd) {
    struct stat status {};
    // A failed fstat gives no identity rather than a partly filled one.
    if (::fstat(fd, &status) != 0) return std::nullopt;
    file_identity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.size_bytes = static_cast<std::int64_t>(status.st_size);
    identity.modified_ns = nanoseconds(status.st_mtim);
    identity.changed_ns = nanoseconds(status.st_ctim);
    return identity;
}

std::string identity_difference(const file_identity& before, const file_identity& after) {
    std::string text;
    // Puts "; " between differences, with nothing before the first.
    const auto add = [&text](const std::string& difference) { text += (text.empty() ? "" : "; ") + difference; };
    // A change of device or inode is one difference, since either means another file.
    if (before.device != after.device || before.inode != after.inode)
        add(fmt::format("another file (device {}, inode {} instead of device {}, inode {})", after.device,
                        after.inode, before.device, before.inode));
    if (before.size_bytes != after.size_bytes)
        add(fmt::format("size {} bytes instead of {}", after.size_bytes, before.size_bytes));
    if (before.modified_ns != after.modified_ns)
        add(fmt::format("modified at {} instead of {}", seconds_text(after.modified_ns),
                        seconds_text(before.modified_ns)));
    if (before.changed_ns != after.changed_ns)
        add(fmt::format("status changed at {} instead of {}", seconds_text(after.changed_ns),
                        seconds_text(before.changed_ns)));
    return text;
}
