#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

/// One output file written through a large buffer. Full buffers are written by the writer threads that all
/// files share (the cores less one, at least one) while the next one fills, so that the copying into the
/// system (and the formatting of records given as numbers) stays off the caller's path. The threads start
/// with the first buffer a file hands over, when one fills: a file smaller than a buffer is written by the
/// caller at close.
/// Texts and records of any layout share a buffer in the order written, so the writer wakes once a full
/// buffer (1 MiB), never once a record, however the file mixes them.
///
/// Opening fails loudly (the file cannot be created), and so does any failed write: at the latest when
/// the file is closed, so that no record is lost silently. The destructor closes a file still open,
/// writing what it holds, without reporting. Move-only.
class buffered_output_file {
public:
    buffered_output_file();
    ~buffered_output_file();
    buffered_output_file(buffered_output_file&& other) noexcept;
    buffered_output_file& operator=(buffered_output_file&& other) noexcept;
    buffered_output_file(const buffered_output_file&) = delete;
    buffered_output_file& operator=(const buffered_output_file&) = delete;

    /// Creates the file at path for writing (an existing file is truncated; a symbolic link at path is not
    /// followed but refused). Throws e_IO naming the path when it cannot be created. A file already open is
    /// closed first.
    void open(const std::string& path);
    /// True between a successful open and close.
    bool is_open() const;
    /// The path given to the last open ("" before any).
    const std::string& get_path() const;

    /// Appends size bytes. Throws e_IO naming the path when an earlier write in the background failed, or
    /// when a write larger than the buffer, which goes straight to the file, fails. Nothing happens when
    /// not open.
    void write(const char* data, std::size_t size);
    /// Appends the text.
    void write(std::string_view text) { write(text.data(), text.size()); }
    /// Appends the buffer's content.
    void write(const fmt::memory_buffer& buffer) { write(buffer.data(), buffer.size()); }

    /// Appends the text of one record to out.
    using record_formatter = void (*)(const double* record, fmt::memory_buffer& out);
    /// Appends a record of size values (at most 64), as the text formatter gives it. The values are
    /// kept as they are and turned into text when their buffer is written, on the writer thread where
    /// there is one: the formatting, too, overlaps the caller's work. Texts and records written in turn
    /// keep their order. Failures as for write.
    void write_record(const double* values, std::size_t size, record_formatter formatter);

    /// Writes what is left and closes. Throws e_IO naming the path when a write or the close failed (a
    /// full disk, for example); the file is closed in every case. Nothing happens when not open.
    void close();

private:
    struct channel;
    std::unique_ptr<channel> channel_;
};
