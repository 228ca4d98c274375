#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/lineage.h"
#include "monitoring/monitor_device.h"
#include "time_g.h"

class err_report;

/// One timed entry of the log tree.
class log_item {
public:
    /// An item issued by class `name` at `level` ("DEBUG", "INFO", "WARN", "ERROR", "FATAL") with its depth
    /// in the tree (0 for the root, 1 for its children, ...). Start and end times are set to now.
    log_item(const std::string& name, const std::string& level, const std::string& msg, int depth);

    /// The issuing class.
    const std::string& get_name() const { return name_; }
    /// "DEBUG", "INFO", "WARN", "ERROR" or "FATAL".
    const std::string& get_level() const { return level_; }
    const std::string& get_msg() const { return msg_; }
    /// Depth given by the issuer: 0 for the root, 1 for its children, and so on.
    int get_depth() const { return depth_; }
    /// When the item was built (UTC).
    const time_g& get_start_time() const { return dt_start_; }
    /// The start time until the item is closed, then its closing time (UTC).
    const time_g& get_end_time() const { return dt_end_; }
    /// End minus start in seconds; 0 until the item is closed.
    double get_elapsed_seconds() const { return t_ellapsed_; }
    /// The next item with the same parent, or null.
    const log_item* get_brother() const { return brother_; }
    /// The first child, or null.
    const log_item* get_son() const { return son_; }

    /// Replaces the start time (and the end time, as for a fresh item); for items rebuilt from a record.
    void set_start_time(const time_g& t);
    /// Closes the item at time t: the end time becomes t and the elapsed time t − start, in seconds.
    void close(const time_g& t);

private:
    friend class log_report;

    time_g dt_start_;
    time_g dt_end_;
    double t_ellapsed_ = 0.0;
    std::string level_;
    std::string name_;
    std::string msg_;
    int depth_ = 0;
    log_item* brother_ = nullptr;  // not owned: every item is owned by the log report's store
    log_item* son_ = nullptr;      // not owned
};

/// The run's progress as a tree of timed items (console echo, log server, XML log file).
///
/// Items are only stored until `construct_log_report` sets the report up from the log-monitor options;
/// from then on each item that passes the level filter is echoed on the console and/or sent to the log
/// server as it is added, and the whole tree is written as the XML log file at the end of the run.
class log_report {
public:
    log_report();
    /// Releases the items and, when this report created it, closes and deletes the process-wide socket
    /// writer.
    ~log_report();
    log_report(const log_report&) = delete;
    log_report& operator=(const log_report&) = delete;

    /// Sets the report up from the options: a stamped copy of the lineage (may be null), the report level
    /// ("DEBUG", "INFO", "WARN", "ERROR", "FATAL"; anything else, e.g. "NONE", lets no item through) and
    /// the log device (console, file with its path, server with host and port; may be null). A server
    /// without a host is the local host. Any failure throws e_any "Error building the solution progress
    /// report. Sorry not to be more specific." (class "Driver", method "construct_log_report"), followed,
    /// for a server that cannot be reached, by its host, port and the system's reason in parentheses.
    void construct_log_report(const lineage* the_lineage, const std::string& log_level,
                              const monitor_device* device);

    /// Stores a copy of the lineage written at the head of the log file.
    void set_lineage(const lineage& the_lineage);
    /// Stores the report level (not checked).
    void set_log_level(const std::string& the_log_level);
    /// "CONSOLE", "FILE" or "REMOTE_SOCKET_SERVER" switches that device on; the devices add up. Any other
    /// text changes nothing.
    void set_log_device(const std::string& the_log_device);
    /// The log file format; needs the file device and must be "LUMO_STD_LOG".
    void set_log_file_format(const std::string& the_log_file_format);
    /// The log file path (directory optional); needs the file device.
    void set_log_file_name(const std::string& the_log_file_name);
    /// The log server's host name or address; needs the server device.
    void set_log_server_id(const std::string& the_log_server_id);
    /// The log server's TCP port; needs the server device.
    void set_log_server_port(int the_log_server_port);
    /// Switches the console echo and server messages on or off.
    void set_log_output_on(bool on) { log_output_on_ = on; }
    /// Deepest item written in the log file (10 by default).
    void set_file_depth_limit(int depth) { file_depth_limit_ = depth; }
    /// Deepest item echoed on the console or sent to the server (3 by default).
    void set_console_depth_limit(int depth) { console_depth_limit_ = depth; }
    /// Blanks per depth level in the console echo, server messages and log file (2 by default).
    void set_indentation(int blanks) { indentation_ = blanks; }

    bool is_log_device_file() const { return device_file_; }
    bool is_log_device_server() const { return device_server_; }

    /// The log file path; needs the file device and a stored name.
    std::string get_log_file_name() const;
    /// The report level.
    std::string get_log_level() const;
    /// The log server's host; needs the server device and a stored host.
    std::string get_log_server_id() const;
    /// The directory part of the log file path ("." for a bare file name, "/" for a file directly under
    /// the root); none when the log does not go to a file or has no file name. The driver writes the log
    /// file into this directory.
    std::optional<std::string> get_log_file_directory() const;

    /// Opens the process-wide socket writer on the stored server host and port. Returns the writer's
    /// code: 0 connected, 1 no writer created, 2 refused call, 3 no connection within the bounded attempts.
    /// Throws e_any "The server identifier is null. Please, check it." when no host is stored.
    int open_socket_writer();

    /// Adds a copy of item under parent identifier p: 0 for the root, 1 for a child of the root,
    /// k ≥ 2 for a child of the item that currently carries identifier k. The copy then carries
    /// identifier p + 1 for later children. Adding a later child under p closes the previous child of p
    /// (and its chain of last descendants) at the new item's start time. Once set up, the item is echoed
    /// and/or sent to the server when it passes the level filter. A failed send throws e_any (the item is
    /// stored all the same) and gives the server up: later items are no longer sent.
    void add_log_item(int parent_id, const log_item& item);

    /// Closes the root and the chain of current (last added) items at time t.
    void set_end_time(const time_g& t);

    /// Writes the XML log file ("LUMO_STD_LOG") of the whole tree. A bare file name goes to the working
    /// directory and to work_path; a path with a directory goes to that path and to work_path. A path
    /// that cannot be opened falls back to the working directory and adds a "WARN" item to errors (may
    /// be null). The same file is never written twice. Throws e_IO naming each copy that could not be
    /// opened, written, flushed or closed.
    void write_solution_report_file(const std::string& work_path, err_report* errors);

    /// True when an item of the given level passes the report level.
    bool passes_filter(const std::string& item_level) const;
    /// The message sent to the log server for item, or none when the item is deeper than the console
    /// limit or does not pass the filter: indentation, a blank, the start time
    /// (2026-12-04T07:05:09.125000), the name, the message, a blank and "\n\n".
    std::optional<std::string> get_socket_message(const log_item& item) const;

    /// The root item, or null before the first item.
    const log_item* get_root() const { return root_; }
    /// Number of items stored, in the order they were added.
    int get_item_count() const { return static_cast<int>(items_.size()); }
    /// The index-th item stored (0-based, in the order added).
    const log_item& get_item(int index) const { return *items_.at(static_cast<std::size_t>(index)); }

private:
    log_item* set_log_item_root(const log_item& item);
    log_item* set_log_item_son(log_item* parent, const log_item& item);
    log_item* set_log_item_brother(int parent_id, const log_item& item);
    log_item* store_copy(const log_item& item);
    /// The level-table entry with the given index, or null when the table does not reach it.
    log_item* level_entry(int index) const;
    void set_level_entry(int index, log_item* item);
    void publish(const log_item& item, const char* method);
    void echo_on_console(const log_item& item) const;
    /// Writes the whole file to target; "" when it went through, else what failed and why.
    std::string write_file_to(const std::string& target) const;
    void write_content(std::FILE* out) const;
    void write_item_block(std::FILE* file, const log_item& item) const;

    std::optional<lineage> lineage_;
    std::string log_level_ = "INFO";
    bool log_output_on_ = false;
    bool device_console_ = false;
    bool device_file_ = false;
    bool device_server_ = false;
    std::optional<std::string> log_file_format_;
    std::optional<std::string> log_file_name_;
    std::optional<std::string> log_server_id_;
    int log_server_port_ = 0;
    log_item* root_ = nullptr;
    // Entry k holds the item that currently carries parent identifier k + 2 (the last item added under
    // identifier k + 1).
    std::vector<log_item*> level_table_;
    int file_depth_limit_ = 10;
    int console_depth_limit_ = 3;
    int indentation_ = 2;
    std::vector<std::unique_ptr<log_item>> items_;
    bool owns_socket_writer_ = false;
    bool server_lost_ = false;  // a send failed: nothing more goes to the server
};
