/*
 * Makes a private temporary folder inside a parent folder for a child program to write into, moves
 * finished regular files out by renaming between two held directory descriptors, and removes the
 * folder with any leftovers on destruction. The parent's descriptor is kept for the object's whole
 * life, so the move and the removal both work on the parent that was opened, even if its path
 * changes.
 */
#include "private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

private_folder::private_folder(const std::string& parent, const std::string& stem) {
    // An empty parent means the current folder, and the path then starts with "./".
    const std::string base = parent.empty() ? std::string(".") : parent;
    parent_fd_ = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd_ < 0) {
        failure_ = std::strerror(errno);
        return;
    }
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable buffer that ends in
    // NUL.
    std::vector<char> name_template(base.begin(), base.end());
    const std::string tail = "/" + stem + ".XXXXXX";
    name_template.insert(name_template.end(), tail.begin(), tail.end());
    name_template.push_back('\0');
    if (::mkdtemp(name_template.data()) == nullptr) {
        failure_ = std::strerror(errno);
        return;
    }
    path_ = name_template.data();
    // Skips the base and its slash: base "out" and path "out/plot.a1B2c3" give the name
    // "plot.a1B2c3".
    name_ = path_.substr(base.size() + 1);
    // Opened by its name in the parent's descriptor, and checked to be the folder just made.
    const int fd = ::openat(parent_fd_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    // mkdtemp makes mode 0700, so another owner or any group or other bit means the folder is not
    // the one made. On failure name_ is still set, so the destructor removes the folder while
    // made() stays false.
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        failure_ = fd < 0 ? std::strerror(errno) : "the folder made is not private";
        if (fd >= 0) ::close(fd);
        return;
    }
    fd_ = fd;
}

private_folder::~private_folder() {
    if (fd_ >= 0) {
        // gnuplot writes files only; whatever it left goes with the folder.
        const int listing_fd = ::dup(fd_);
        if (DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr) {
            // Names are collected first and removed only after the listing is closed.
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(listing))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            ::closedir(listing);
            for (const std::string& name : names)
                if (::unlinkat(fd_, name.c_str(), 0) != 0) ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
        } else if (listing_fd >= 0) {
            ::close(listing_fd);
        }
        ::close(fd_);
    }
    if (!name_.empty()) ::unlinkat(parent_fd_, name_.c_str(), AT_REMOVEDIR);
    if (parent_fd_ >= 0) ::close(parent_fd_);
}

std::string private_folder::move_out(const std::string& name) const {
    if (fd_ < 0) return failure_;
    // Only a single name inside this folder may move; a "/" or a dot name would reach elsewhere.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return "\"" + name + "\" is not a file name";
    struct stat status {};
    // Without following, a link left in the folder shows as a link, and the next test refuses it.
    if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::strerror(errno);
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    // rename replaces a link under the target name by the file itself; only a folder there stops it.
    if (::fstatat(parent_fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
        return "a folder stands under its name";
    // mkdtemp made this folder inside the parent, so both are on one file system and renameat
    // moves the file without copying.
    if (::renameat(fd_, name.c_str(), parent_fd_, name.c_str()) != 0) return std::strerror(errno);
    // The empty string means the file was moved.
    return "";
}
