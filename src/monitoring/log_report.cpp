/*
 * Records a run's progress as a tree of timed log items, echoes each item to the console and/or
 * sends it to a log server as it is added, and finally writes the whole tree as an XML log file.
 * construct_log_report runs first: it stamps the lineage, switches on the devices and opens the
 * server connection. add_log_item links a copy of each item into the tree through level_table_,
 * which holds the last item added at each depth. The same table tells which open items a new
 * sibling closes. A level filter and per-device depth limits decide what is shown.
 * write_solution_report_file composes the file in memory and writes it to one or two paths.
 */
#include "monitoring/log_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "output_file.h"
#include "contract.h"
#include "e_any.h"
#include "file_path.h"
#include "markup_text.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "monitoring/socket_writer.h"

namespace {

constexpr const char* class_name = "log_report";
// This is the only format set_log_file_format accepts and the only one write_solution_report_file
// requires.
constexpr const char* file_format = "LUMO_STD_LOG";
// The single author written into the lineage copy that construct_log_report stamps.
constexpr const char* logging_author = "VORELLA Logging v0.0";

// Closes the stream when the handle goes away, so a probe opened only for a check is released at
// once.
struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

/// A text as the value of a quoted XML attribute: its XML characters (err_item::xml_characters) with the
/// markup characters and quotes escaped.
std::string xml_attribute_text(const std::string& text) {
    // The attribute context also escapes quotes, since the result is placed inside name="...".
    return markup_escaped(err_item::xml_characters(text), markup_context::attribute);
}


std::string working_directory() {
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::string(".") : cwd.string();
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    // equivalent reports an error when either path does not exist, and an error counts here as
    // different files.
    const bool same = std::filesystem::equivalent(a, b, error);
    return !error && same;
}

// The item's start time as the log server reads it: 2026-12-04T07:05:09.125000 (two digits for month,
// day, hour and minute, six decimals for the seconds).
std::string socket_time_text(const time_g& t) {
    const double seconds = t.second();
    // {:.6f} has no width, so the zero is added by hand below 10 seconds. Example: 5.125 seconds
    // gives "05.125000", and 12.5 gives "12.500000".
    return fmt::format("{}-{:02d}-{:02d}T{:02d}:{:02d}:{}{:.6f}", t.year(), t.month(), t.day(), t.hour(),
                       t.minute(), seconds < 10.0 ? "0" : "", seconds);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// log_item

log_item::log_item(const std::string& name, const std::string& level, const std::string& msg, int depth)
    : level_(level), name_(name), msg_(msg), depth_(depth) {
    dt_start_.set_to_now();
    dt_end_ = dt_start_;
}

void log_item::set_start_time(const time_g& t) {
    dt_start_ = t;
    dt_end_ = t;
    // Moving the start drops any earlier end and elapsed time, so close must follow for a nonzero
    // duration.
    t_ellapsed_ = 0.0;
}

void log_item::close(const time_g& t) {
    dt_end_ = t;
    t_ellapsed_ = dt_end_.difference_second(dt_start_);
}

// ---------------------------------------------------------------------------------------------------------
// log_report: set-up, setters and getters

log_report::log_report() {
    level_table_.reserve(100);
    items_.reserve(100);
}

log_report::~log_report() {
    if (owns_socket_writer_) socket_writer_delete();  // closes the connection first
}

void log_report::construct_log_report(const lineage* the_lineage, const std::string& log_level,
                                      const monitor_device* device) {
    std::string reason;  // what failed, when it is known
    try {
        if (the_lineage != nullptr) {
            // The caller's lineage is copied, dated now and given a one-entry author list. If
            // building that list throws, the copy keeps the authors it had.
            lineage stamped = *the_lineage;
            time_g now;
            now.set_to_now();
            // Width 2 never pads, because one decimal already makes three characters: 7 seconds
            // shows as "7.0" and 42.37 as "42.4".
            stamped.set_date_time(fmt::format("{:4d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02.1f}", now.year(),
                                              now.month(), now.day(), now.hour(), now.minute(), now.second()));
            try {
                author_list authors;
                authors.set_number_of_items(1);
                authors.set_item(1, logging_author);
                stamped.set_author_list(&authors);
            } catch (...) {
                // The lineage keeps its own authors.
            }
            set_lineage(stamped);
        }

        set_log_level(log_level);
        set_log_output_on(true);
        set_indentation(2);

        // The three device checks are independent, so console, file and server can all be on at
        // once. The same console depth limit also governs server messages.
        if (device != nullptr && device->console) {
            set_log_device("CONSOLE");
            set_console_depth_limit(3);
        }
        if (device != nullptr && device->is_file()) {
            // The device flag is set first because the file and server setters below require it.
            set_log_device("FILE");
            set_log_file_format(file_format);
            if (const auto path = device->get_file_path()) set_log_file_name(*path);
            set_file_depth_limit(10);
        }
        if (device != nullptr && device->is_server()) {
            set_log_device("REMOTE_SOCKET_SERVER");
            // "host:port" with the host left out means the local host.
            const std::optional<std::string> host = device->get_host();
            set_log_server_id(host && !host->empty() ? *host : std::string("localhost"));
            set_log_server_port(device->get_port());
            const std::string server = fmt::format("{}:{}", *log_server_id_, log_server_port_);
            // owns_socket_writer_ becomes true only after creation succeeds, so the handler below
            // deletes only a writer that exists.
            if (socket_writer_create() != 0) {
                reason =
                    "the log server " + server + " could not be reached: the socket writer could not be created";
                throw e_any(reason);
            }
            owns_socket_writer_ = true;
            if (open_socket_writer() != 0) {
                reason = "the log server " + server + " could not be reached: " + socket_writer_failure();
                throw e_any(reason);
            }
        }
    } catch (...) {
        // Whatever was thrown, the writer is removed, so a failed set-up leaves no connection. The
        // caller then receives one e_any, with the reason added when one was recorded.
        if (owns_socket_writer_) {
            socket_writer_delete();
            owns_socket_writer_ = false;
        }
        std::string description = "Error building the solution progress report. Sorry not to be more specific.";
        if (!reason.empty()) description += " (" + reason + ")";
        throw e_any(description, "Driver", "construct_log_report");
    }
}

void log_report::set_lineage(const lineage& the_lineage) { lineage_ = the_lineage; }

void log_report::set_log_level(const std::string& the_log_level) { log_level_ = the_log_level; }

void log_report::set_log_device(const std::string& the_log_device) {
    // Flags are only ever set, never cleared, and an unknown name changes nothing.
    if (the_log_device == "CONSOLE") {
        device_console_ = true;
    } else if (the_log_device == "FILE") {
        device_file_ = true;
    } else if (the_log_device == "REMOTE_SOCKET_SERVER") {
        device_server_ = true;
    }
}

void log_report::set_log_file_format(const std::string& the_log_file_format) {
    // set_log_device("FILE") must come first, and the format must be the one constant that the
    // writer accepts.
    PS_REQUIRE(is_log_device_file());
    PS_REQUIRE(the_log_file_format == file_format);
    log_file_format_ = the_log_file_format;
}

void log_report::set_log_file_name(const std::string& the_log_file_name) {
    PS_REQUIRE(is_log_device_file());
    log_file_name_ = the_log_file_name;
}

void log_report::set_log_server_id(const std::string& the_log_server_id) {
    PS_REQUIRE(is_log_device_server());
    log_server_id_ = the_log_server_id;
}

void log_report::set_log_server_port(int the_log_server_port) {
    PS_REQUIRE(is_log_device_server());
    log_server_port_ = the_log_server_port;
}

std::string log_report::get_log_file_name() const {
    PS_REQUIRE(is_log_device_file());
    PS_ENSURE_STATED(log_file_name_.has_value(), "result != NULL");
    return *log_file_name_;
}

std::string log_report::get_log_level() const { return log_level_; }

std::string log_report::get_log_server_id() const {
    PS_REQUIRE(is_log_device_server());
    PS_ENSURE_STATED(log_server_id_.has_value(), "result != NULL");
    return *log_server_id_;
}

std::optional<std::string> log_report::get_log_file_directory() const {
    if (!device_file_ || !log_file_name_) return std::nullopt;
    // A bare file name has no directory part and yields ".". The result is none when the file
    // device is off or no name is set.
    return split_path(*log_file_name_).directory.value_or(".");
}

int log_report::open_socket_writer() {
    if (!log_server_id_) {
        throw e_any("The server identifier is null. Please, check it.", "log_report", "open_socket_writer");
    }
    // Returns the socket writer's own code, 0 when the connection opened; construct_log_report
    // treats any other value as a failure.
    return socket_writer_open(*log_server_id_, log_server_port_);
}

// ---------------------------------------------------------------------------------------------------------
// log_report: the item tree

void log_report::add_log_item(int parent_id, const log_item& item) {
    PS_REQUIRE(parent_id >= 0);
    // parent_id 0 makes the item the root, and 1 makes the root its parent. An n of 2 or more
    // takes the parent from level_table_[n-2], and the new item becomes level_table_[n-1], the
    // last item at its depth. Example: add(0,A), add(1,B), add(1,C), add(2,D) gives root A with
    // children B then C, and D under C.
    if (parent_id == 0) {
        publish(*set_log_item_root(item), "set_log_item_root");
        return;
    }
    log_item* parent = parent_id == 1 ? root_ : level_entry(parent_id - 2);
    PS_REQUIRE(parent != nullptr);
    // A parent with no child takes the item as its son. Otherwise the item is chained after the
    // parent's last child, which is the table entry the new item then replaces.
    if (parent->son_ == nullptr) {
        log_item* added = set_log_item_son(parent, item);
        set_level_entry(parent_id - 1, added);
        // Publishing comes after linking, so the item stays in the tree even when the server send
        // throws.
        publish(*added, "set_log_item_son");
    } else {
        log_item* added = set_log_item_brother(parent_id, item);
        set_level_entry(parent_id - 1, added);
        publish(*added, "set_log_item_brother");
    }
}

log_item* log_report::store_copy(const log_item& item) {
    items_.push_back(std::make_unique<log_item>(item));
    log_item* copy = items_.back().get();
    // The copy's links are cleared so it never points into the caller's structure; items_ owns it,
    // and because it is held through unique_ptr its address stays fixed as items_ grows.
    copy->brother_ = nullptr;
    copy->son_ = nullptr;
    return copy;
}

log_item* log_report::set_log_item_root(const log_item& item) {
    root_ = store_copy(item);
    return root_;
}

log_item* log_report::set_log_item_son(log_item* parent, const log_item& item) {
    log_item* copy = store_copy(item);
    parent->son_ = copy;
    return copy;
}

log_item* log_report::set_log_item_brother(int parent_id, const log_item& item) {
    log_item* copy = store_copy(item);
    // The previous child of this parent and the chain of its last descendants end where the new one starts.
    log_item* previous = level_entry(parent_id - 1);
    PS_REQUIRE(previous != nullptr);
    int index = parent_id - 1;
    // Example: when B has a last child D and C is added after B, both B and D are closed at C's
    // start. The walk stops at the first item that has no son.
    for (log_item* closing = previous; closing != nullptr;) {
        closing->close(copy->dt_start_);
        closing = closing->son_ != nullptr ? level_entry(++index) : nullptr;
    }
    previous->brother_ = copy;
    return copy;
}

log_item* log_report::level_entry(int index) const {
    // An index out of range gives null, which ends the closing walks and fails add_log_item's
    // requirement for a parent.
    if (index < 0 || static_cast<std::size_t>(index) >= level_table_.size()) return nullptr;
    return level_table_[static_cast<std::size_t>(index)];
}

void log_report::set_level_entry(int index, log_item* item) {
    // The parent lookup needs index-1 to be in range, so this grows the table by one entry at
    // most.
    if (static_cast<std::size_t>(index) >= level_table_.size()) level_table_.resize(index + 1, nullptr);
    level_table_[static_cast<std::size_t>(index)] = item;
}

void log_report::set_end_time(const time_g& t) {
    if (root_ == nullptr) return;
    // The root, then the chain of last items from depth index 0 downward, all end at t;
    // set_log_item_brother does the same walk for one subtree.
    root_->close(t);
    int index = 0;
    for (log_item* closing = level_entry(index); closing != nullptr;) {
        closing->close(t);
        closing = closing->son_ != nullptr ? level_entry(++index) : nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// log_report: filter, console echo and server messages

bool log_report::passes_filter(const std::string& item_level) const {
    // An unknown log level lets nothing through. Under DEBUG, INFO and WARN, an item level outside
    // the five words passes, while ERROR and FATAL admit only their listed words.
    if (log_level_ == "DEBUG") return true;
    if (log_level_ == "INFO") return item_level != "DEBUG";
    if (log_level_ == "WARN") return item_level != "DEBUG" && item_level != "INFO";
    if (log_level_ == "ERROR") return item_level == "ERROR" || item_level == "FATAL";
    if (log_level_ == "FATAL") return item_level == "FATAL";
    return false;
}

void log_report::publish(const log_item& item, const char* method) {
    // With output off nothing is shown or sent, but add_log_item has already stored the item.
    if (!log_output_on_) return;
    if (device_console_) echo_on_console(item);
    if (device_server_ && !server_lost_) {
        const std::optional<std::string> message = get_socket_message(item);
        if (!message) return;
        const int result = socket_writer_write(*message);
        if (result == 0) return;
        // A server that failed once is given up: the items that follow (the run's FATAL item among them)
        // are still stored for the log file and echoed, instead of failing again on the same dead connection.
        server_lost_ = true;
        const std::string where =
            fmt::format(" (log server {}:{})", log_server_id_.value_or(""), log_server_port_);
        // 1 and 2 are the writer's codes for a missing writer and for an unopened socket or null
        // message. Any other nonzero code is a failed send.
        switch (result) {
            case 1:
                throw e_any("Unable to write: the socket writer had not been created." + where, "log_report",
                            method);
            case 2:
                throw e_any(
                    "Unable to write: either the socket has not been opened or the message is null." + where,
                    "log_report", method);
            default:
                throw e_any("Unable to write: it has been impossible to send the message." + where, "log_report",
                            method);
        }
    }
}

void log_report::echo_on_console(const log_item& item) const {
    if (item.depth_ > console_depth_limit_ || !passes_filter(item.level_)) return;
    std::fputs("\n", stdout);
    std::fflush(stdout);
    // Example: depth 2 with indentation 2 prints 4 blanks before the time; a negative product
    // prints none.
    std::fprintf(stdout, "%*s", std::max(0, item.depth_ * indentation_), "");
    item.dt_start_.print();
    std::fprintf(stdout, " %s %s\n", item.name_.c_str(), item.msg_.c_str());
    std::fflush(stdout);
}

std::optional<std::string> log_report::get_socket_message(const log_item& item) const {
    if (item.depth_ > console_depth_limit_ || !passes_filter(item.level_)) return std::nullopt;
    // The server line has the same indentation plus one blank, then the time in socket_time_text
    // form, the name and the message. It ends with a blank and two line ends.
    std::string message(static_cast<std::size_t>(std::max(0, item.depth_ * indentation_)), ' ');
    message += ' ';
    message += socket_time_text(item.dt_start_);
    message += ' ';
    message += item.name_;
    message += ' ';
    message += item.msg_;
    message += " \n\n";
    return message;
}

// ---------------------------------------------------------------------------------------------------------
// log_report: the XML log file

void log_report::write_solution_report_file(const std::string& work_path, err_report* errors) {
    PS_REQUIRE_STATED(log_output_on_, "log_output_on_ != NO");
    PS_REQUIRE(is_log_device_file());
    PS_REQUIRE_STATED(log_file_format_ && *log_file_format_ == file_format, "strcmp(log_file_format_, \"LUMO_STD_LOG\") == 0");
    PS_REQUIRE_STATED(log_file_name_.has_value(), "log_file_name_ != NULL");
    PS_REQUIRE_STATED(lineage_.has_value(), "lineage_ != NULL");
    PS_REQUIRE_STATED(root_ != nullptr, "root_ != NULL");

    const std::string& name = *log_file_name_;
    std::string first_target;
    std::optional<std::string> second_target;
    // A bare name is written twice, under the working directory and under work_path. A path that
    // opens is written there and also, by file name, under work_path. Otherwise the file goes only
    // under the working directory, with a warning when errors is given.
    if (!split_path(name).directory) {
        first_target = join_path(working_directory(), name);
        second_target = join_path(work_path, name);
    } else {
        // Opened for appending so that probing never truncates an existing file; it is rewritten at once.
        const bool usable = static_cast<bool>(file_ptr(open_output_stream(name, true)));
        if (usable) {
            first_target = name;
            second_target = join_path(work_path, file_name_part(name));
        } else {
            first_target = join_path(working_directory(), file_name_part(name));
            if (errors != nullptr)
                errors->warn("log_report.write_solution_report_file",
                             "The path of the log file is not available. Look for it in the current working "
                             "directory or ask to the output network.");
        }
    }

    std::string lost;
    const auto write_to = [&](const std::string& target) {
        const std::string failure = write_file_to(target);
        if (!failure.empty()) lost += (lost.empty() ? "" : ", ") + target + " (" + failure + ")";
    };
    write_to(first_target);
    // The comparison runs after the first write, so that file exists by the time equivalent checks
    // it.
    if (second_target && !same_file(first_target, *second_target)) write_to(*second_target);
    // A log that did not reach its file is a failure of the run, as for the error report.
    if (!lost.empty()) throw e_IO("Unable to write the log file: " + lost, class_name, "write_solution_report_file");
}

std::string log_report::write_file_to(const std::string& target) const {
    // The file is composed in memory and then written, flushed and closed with every step checked.
    char* composed = nullptr;
    std::size_t composed_size = 0;
    std::FILE* memory = open_memstream(&composed, &composed_size);
    if (memory == nullptr) throw std::bad_alloc();
    write_content(memory);
    // Closing the memory stream sets composed and composed_size; text_owner then frees the buffer
    // with free once the text has been copied out.
    std::fclose(memory);
    const std::unique_ptr<char, void (*)(void*)> text_owner(composed, &std::free);
    const std::string text(composed, composed_size);

    errno = 0;
    std::FILE* file = open_output_stream(target);  // never through a link planted under its name
    // errno was cleared so that a failed open reports its own cause; write_checked closes the
    // stream in every case.
    if (file == nullptr) return std::string("opening: ") + output_open_failure(errno);
    return write_checked(file, text, target);
}

void log_report::write_content(std::FILE* out) const {
    const int w = indentation_;
    const auto sp = [out](int n) { std::fprintf(out, "%*s", std::max(0, n), ""); };

    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?> \n", out);
    std::fputs("\n<log_file\n", out);
    sp(w);
    std::fputs("version = \"1.0\">\n", out);
    sp(w);
    std::fputs("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-name\"\n", out);
    sp(w);
    std::fputs("xsi:noNamespaceSchemaLocation='log.xsd'>\n\n", out);
    sp(w);
    std::fputs("<lineage>\n", out);

    sp(2 * w);
    std::fputs("<author>\n", out);
    // Only entries that hold a text become <item> elements, and an unset author list writes an
    // empty <author> block.
    if (const auto authors = lineage_->get_author_list()) {
        for (int i = 1; i <= authors->get_number_of_items(); ++i) {
            if (const auto author = authors->get_item(i)) {
                sp(3 * w);
                std::fprintf(out, "<item> %s </item>\n", err_item::xml_text(*author).c_str());
            }
        }
    }
    sp(2 * w);
    std::fputs("</author>\n", out);
    const auto element = [&](const char* tag, const std::optional<std::string>& value) {
        if (!value) return;
        sp(2 * w);
        std::fprintf(out, "<%s> %s </%s>\n", tag, err_item::xml_text(*value).c_str(), tag);
    };
    element("organization", lineage_->get_organization());
    element("department", lineage_->get_department());
    element("date_time", lineage_->get_date_time());
    sp(2 * w);  // written even without an id: the next line then starts with the blanks twice
    if (const auto id = lineage_->get_id()) std::fprintf(out, "<id> %s </id>\n", err_item::xml_text(*id).c_str());
    element("project", lineage_->get_project());
    element("task", lineage_->get_task());
    sp(w);
    std::fputs("</lineage>\n\n", out);

    write_item_block(out, *root_);
    std::fputs("</log_file>\n", out);
}

void log_report::write_item_block(std::FILE* out, const log_item& item) const {
    const int w = indentation_;
    const auto sp = [out](int n) { std::fprintf(out, "%*s", std::max(0, n), ""); };
    const int d = item.depth_;
    // Example: depth 0 with indentation 2 puts <log_item> at 2 blanks and its fields at 4; depth 1
    // puts them at 4 and 6.
    const bool passes = passes_filter(item.level_);
    if (passes) {
        std::fputs("\n", out);
        sp((d + 1) * w);
        std::fprintf(out, "<log_item name=\"%s\">\n", xml_attribute_text(item.name_).c_str());
        sp((d + 2) * w);
        std::fprintf(out, "<level> %s </level>\n", err_item::xml_text(item.level_).c_str());
        sp((d + 2) * w);
        std::fprintf(out, "<msg> %s", err_item::xml_text(item.msg_).c_str());
        std::fputs(" </msg>\n", out);
        sp((d + 2) * w);
        std::fputs("<dt_start>", out);
        item.dt_start_.fprint(out);
        std::fputs(" </dt_start>\n", out);
    }
    // Children are visited even when this item is filtered out.
    if (item.son_ != nullptr && item.son_->depth_ <= file_depth_limit_) {
        // Only the first son's depth is tested, so the whole chain of children is written or
        // skipped on that one value.
        for (const log_item* child = item.son_; child != nullptr; child = child->brother_) {
            write_item_block(out, *child);
        }
    }
    // The end, the elapsed time and the closing tag come after the children, so their blocks sit
    // inside this item's element.
    if (passes) {
        sp((d + 2) * w);
        std::fputs("<dt_end>", out);
        item.dt_end_.fprint(out);
        std::fputs(" </dt_end>\n", out);
        sp((d + 2) * w);
        // %.0f rounds to whole seconds, so an elapsed 2.6 seconds prints as 3.
        std::fprintf(out, "<t_ellapsed> %.0f </t_ellapsed>\n", item.t_ellapsed_);
        sp((d + 1) * w);
        std::fputs("</log_item>\n\n", out);
    }
}
