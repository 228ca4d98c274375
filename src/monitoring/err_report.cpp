/*
 * Gathers the warning and error items of a run and keeps an overall status that only rises in
 * rank. Items come in through add_err_item, either directly or via warn, error, add and
 * add_failure. write_err_report_file picks one or two target paths and calls write_to for each.
 * write_to composes the whole document in memory, filters the items by err_level_ and hands the
 * text to write_checked. Every target is attempted, and all failed ones are reported together in a
 * single e_IO.
 */
#include "monitoring/err_report.h"

#include <filesystem>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "contract.h"
#include "fault_injection.h"
#include "file_path.h"
#include "output_file.h"

namespace {

using file_handle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// For writing ("w") or appending ("a"), never through a symbolic link at path.
file_handle open_file(const std::string& path, const char* mode) {
    return file_handle(open_output_stream(path, mode[0] == 'a'), &std::fclose);
}

std::string working_directory() {
    std::string buffer(100000, '\0');
    // If the directory cannot be read, "." is used; otherwise the buffer is cut at the terminator
    // getcwd wrote.
    if (!getcwd(buffer.data(), buffer.size())) return ".";
    buffer.resize(buffer.find('\0'));
    return buffer;
}

bool same_file(const std::string& a, const std::string& b) {
    char real_a[PATH_MAX];
    char real_b[PATH_MAX];
    // When either path cannot be resolved, for example because the file does not exist yet, only
    // the spellings are compared. In that case "./e.xml" and "e.xml" count as different files.
    if (!realpath(a.c_str(), real_a) || !realpath(b.c_str(), real_b)) return a == b;
    return std::string(real_a) == std::string(real_b);
}

}  // namespace

std::string join_path(const std::string& directory, const std::string& name) {
    // Examples: ("", "e.xml") gives "e.xml", and both ("out/", "e.xml") and ("out", "e.xml") give
    // "out/e.xml".
    if (directory.empty()) return name;
    const char last = directory.back();
    if (last == '/' || last == '\\') return directory + name;
    return directory + "/" + name;
}

std::string file_name_part(const std::string& path) { return split_path(path).name; }

err_report::err_report(const std::string& file_name) : err_file_name_(file_name) { date_time_.set_to_now(); }

void err_report::set_err_file_name(const std::string& name) { err_file_name_ = name; }

void err_report::set_program_name(const std::string& name) { program_name_ = name; }

void err_report::set_err_level(const std::string& level) {
    PS_REQUIRE_STATED(status_rank(level).has_value() || level == "NONE", "!strcmp(err_level, \"SUCCESS\") || !strcmp(err_level, \"WARN\") || !strcmp(err_level, \"ERROR\") "
               "|| !strcmp(err_level, \"FATAL\")");
    err_level_ = level;
}

void err_report::set_status(const std::string& s) {
    const std::optional<int> rank = status_rank(s);
    const std::optional<int> now = status_rank(status_);
    // An unranked s is ignored, and an unranked present status is replaced by any ranked one.
    // Example: from WARN, ERROR raises the status to ERROR, while SUCCESS leaves it at WARN.
    if (rank && (!now || *rank > *now)) status_ = s;
}

void err_report::add_err_item(const err_item& item) {
    PS_REQUIRE_STATED(item.is_valid(), "the_err_item_object->is_valid()");
    // is_valid guarantees a status, so the dereference holds. Every item raises the status here,
    // even when err_level_ later keeps it out of the file.
    set_status(*item.get_status());
    items_.push_back(item);
}

void err_report::warn(const std::string& origin, const std::string& text, const std::string& code) {
    add("WARN", origin, text, code);
}

void err_report::error(const std::string& origin, const std::string& text, const std::string& code) {
    add("ERROR", origin, text, code);
}

void err_report::add(const std::string& status, const std::string& origin, const std::string& text,
                     const std::string& code) {
    err_item item;
    item.set_status(status);
    item.set_description(text);
    item.set_origin(origin);
    item.set_err_code(code);
    add_err_item(item);
}

void err_report::add_failure(const e_any& failure, const std::string& status) {
    err_item item(failure);
    // With an empty status, the one mapped from the severity is kept. A severity with no mapping
    // leaves the item without a status, and add_err_item does not accept such an item.
    if (!status.empty()) item.set_status(status);
    add_err_item(item);
}

void err_report::write_err_report_file(const std::optional<std::string>& work_path) {
    PS_REQUIRE_STATED(!err_file_name_.empty(), "err_file_name_ != NULL");
    PS_REQUIRE_STATED(program_name_.has_value(), "program_name_ != NULL");

    std::vector<std::string> targets;
    // There are three cases. A bare name goes under work_path or the working directory. A path
    // that opens is used as is, and also, by file name, under work_path unless both resolve to one
    // file. A path that does not open falls back to the working directory.
    if (!split_path(err_file_name_).directory) {
        targets.push_back(join_path(work_path ? *work_path : working_directory(), err_file_name_));
    } else if (open_file(err_file_name_, "a")) {
        // Opening for appending probes the path without truncating what is there.
        targets.push_back(err_file_name_);
        if (work_path) {
            const std::string second = join_path(*work_path, file_name_part(err_file_name_));
            if (!same_file(second, err_file_name_)) targets.push_back(second);
        }
    } else {
        targets.push_back(join_path(working_directory(), file_name_part(err_file_name_)));
        // The warning is added before any writing, so it appears in the very file it describes and
        // raises the status to at least WARN.
        warn("err_report.write_err_report_file",
             "The path of the error file is not available. Look for it in the current working directory or ask to "
             "the output network.");
    }
    std::string lost;
    written_files_.clear();
    for (const std::string& target : targets) {
        const std::string failure = write_to(target);
        if (!failure.empty()) {
            lost += (lost.empty() ? "" : ", ") + target + " (" + failure + ")";
            continue;
        }
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(target, ec);
        written_files_.push_back(ec ? target : absolute.lexically_normal().string());
    }
    if (!lost.empty()) {
        // This is thrown only after every target was tried, so one bad path does not keep the
        // report from the others.
        e_IO failure("Unable to write the error report: " + lost);
        failure.set_class_in("err_report");
        failure.set_method_in("write_err_report_file");
        throw failure;
    }
}

std::string err_report::write_to(const std::string& target) const {
    const std::string sp(static_cast<std::size_t>(indentation_), ' ');
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?> \n\n";
    xml << "<err_file\n";
    xml << sp << "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-name\"\n";
    xml << sp << "xsi:noNamespaceSchemaLocation='err_file.xsd'>\n\n";
    xml << sp << "<date_time> " << date_time_ << " </date_time>\n";
    xml << sp << "<status> " << status_ << " </status>\n";
    xml << sp << "<program_name> " << err_item::xml_text(program_name_.value_or("")) << " </program_name>\n";
    xml << '\n' << sp << "<err_log>\n";
    // "NONE" (no rank) writes no item; any other level the items at least as severe as it.
    if (const std::optional<int> level_rank = status_rank(err_level_)) {
        for (const err_item& item : items_) {
            const std::optional<int> rank = status_rank(item.get_status().value_or(""));
            // Example: err_level_ ERROR (rank 2) writes ERROR and FATAL items and leaves out WARN
            // and SUCCESS ones; an item with an unranked status is never written.
            if (rank && *rank >= *level_rank) xml << item.xml_block(indentation_);
        }
    }
    xml << sp << "</err_log>\n\n</err_file>\n";

    // The whole file in one write, checked to the close: a report lost on a full disk must not pass unseen.
    errno = 0;
    file_handle file = open_file(target, "w");
    if (!file) return std::string("opening: ") + output_open_failure(errno);
    // release hands the stream to write_checked, which closes it in every case; keeping ownership
    // here as well would close it a second time.
    return write_checked(file.release(), xml.str(), target);
}

std::string write_checked(std::FILE* file, const std::string& text, const std::string& path) {
    using fault_injection::operation;
    using fault_injection::strike;
    std::string failure;
    // Only the first failure is kept. An error number of 0 is reported as EIO, so the text always
    // carries a reason.
    const auto note = [&failure](const char* doing, int error_number) {
        if (failure.empty())
            failure = std::string(doing) + ": " + std::strerror(error_number != 0 ? error_number : EIO);
    };
    errno = 0;
    // A nonzero number from strike is taken as the failure of this step, and the real write or
    // flush is then skipped.
    if (const int injected = strike(operation::write, path))
        note("writing", injected);
    else if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::ferror(file))
        note("writing", errno);
    errno = 0;
    if (const int injected = strike(operation::flush, path))
        note("flushing", injected);
    else if (std::fflush(file) != 0)
        note("flushing", errno);
    errno = 0;
    // The real close always runs, so the stream is released even after an earlier failure. A
    // struck close is noted only when the real one succeeded.
    const int injected = strike(operation::close, path);
    if (std::fclose(file) != 0)
        note("closing", errno);
    else if (injected != 0)
        note("closing", injected);
    return failure;
}
