#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/err_item.h"
#include "time_g.h"

/// Collects the warnings and errors of a run and writes them as the XML error file. The status only
/// rises: "SUCCESS" < "WARN" < "ERROR" < "FATAL".
class err_report {
public:
    explicit err_report(const std::string& file_name);

    void set_err_file_name(const std::string& name);
    void set_program_name(const std::string& name);
    /// Items less severe than the level are kept (and raise the status) but not written. "NONE" writes
    /// no item at all.
    void set_err_level(const std::string& level);
    /// Raises the status to s when s is more severe than the present status.
    void set_status(const std::string& s);
    std::string get_status() const { return status_; }

    /// Stores a copy of a valid item and raises the status with it.
    void add_err_item(const err_item& item);

    // The ways a component reports to the run's error report. `origin` is where it happened ("class" or
    // "class.method"); `code` is the plain warning code unless the item reports a failure of a named kind.

    /// An item of status "WARN".
    void warn(const std::string& origin, const std::string& text, const std::string& code = err_item::warning_code);
    /// An item of status "ERROR".
    void error(const std::string& origin, const std::string& text, const std::string& code);
    /// An item of the given status ("SUCCESS", "WARN", "ERROR" or "FATAL").
    void add(const std::string& status, const std::string& origin, const std::string& text,
             const std::string& code);
    /// An item made from a caught failure (its time, description, origin and kind); its status is
    /// `status`, or the one its severity gives when `status` is empty.
    void add_failure(const e_any& failure, const std::string& status = std::string());
    int get_item_count() const { return static_cast<int>(items_.size()); }
    const err_item& get_item(int index) const { return items_.at(static_cast<std::size_t>(index)); }

    /// Writes the XML error file. A bare file name goes into work_path (or the working directory when
    /// none is given); a path that cannot be opened falls back to the working directory with a warning.
    /// Throws e_IO naming the targets that could not be written (a full disk, a vanished folder).
    void write_err_report_file(const std::optional<std::string>& work_path);
    /// The files the last write_err_report_file wrote, as absolute paths; empty before any write.
    const std::vector<std::string>& get_written_files() const { return written_files_; }

private:
    /// Writes the whole file to target; "" when it went through, else what failed and why ("flushing: No
    /// space left on device").
    std::string write_to(const std::string& target) const;

    std::string err_file_name_;
    time_g date_time_;
    std::string status_ = "SUCCESS";
    std::string err_level_ = "WARN";
    std::optional<std::string> program_name_;
    int indentation_ = 2;
    std::vector<err_item> items_;
    std::vector<std::string> written_files_;
};

/// Writes text to an open file, flushes and closes it (the file is closed in every case). Returns "" when
/// all went through, else the first operation that failed and the system's reason ("closing: ...").
std::string write_checked(std::FILE* file, const std::string& text, const std::string& path);

/// Joins a directory and a file name with "/" (a directory already ending in a separator is not doubled).
std::string join_path(const std::string& directory, const std::string& name);
/// The file name of a path (split_path): the text after its last "/" or "\\", the whole path without one.
std::string file_name_part(const std::string& path);
