#pragma once

#include <string>

/// A folder that only this user can enter (mode 0700), made with mkdtemp inside another folder and so on
/// its file system, where a program we start (gnuplot) writes its files; they are then moved to their
/// names in the other folder without following a link planted there. It is removed, with whatever it still
/// holds, when the object goes.
class private_folder {
public:
    /// Makes PARENT/STEM.XXXXXX (XXXXXX chosen by mkdtemp); made() tells whether it could be.
    private_folder(const std::string& parent, const std::string& stem);
    ~private_folder();
    private_folder(const private_folder&) = delete;
    private_folder& operator=(const private_folder&) = delete;

    bool made() const { return fd_ >= 0; }
    /// Why the folder could not be made, in the system's words; empty when it was.
    const std::string& failure() const { return failure_; }
    /// The folder's path (PARENT/STEM.XXXXXX).
    const std::string& path() const { return path_; }

    /// Moves the regular file `name` (a file name without "/") of this folder to PARENT/name with renameat,
    /// which replaces whatever stands under that name, a planted link included, and never writes through
    /// it. Gives "" when moved, else why not ("it is not a regular file", "a folder stands under its name",
    /// the system's text).
    std::string move_out(const std::string& name) const;

private:
    int parent_fd_ = -1;
    int fd_ = -1;
    std::string path_;
    std::string name_;  ///< the folder's name in PARENT
    std::string failure_;
};
