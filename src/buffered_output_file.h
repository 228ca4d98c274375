#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

/// One output file written through a large stdio buffer. Opening fails loudly (the file cannot be
/// created), and so do a short write and a close that finds an earlier write error, so that no record is
/// lost silently. The destructor closes a file still open without reporting. Move-only.
class buffered_output_file {
public:
    buffered_output_file() = default;
    ~buffered_output_file();
    buffered_output_file(buffered_output_file&& other) noexcept;
    buffered_output_file& operator=(buffered_output_file&& other) noexcept;
    buffered_output_file(const buffered_output_file&) = delete;
    buffered_output_file& operator=(const buffered_output_file&) = delete;

    /// Creates the file at path for writing (an existing file is truncated). Throws e_IO naming the path
    /// when it cannot be created. A file already open is closed first.
    void open(const std::string& path);
    /// True between a successful open and close.
    bool is_open() const { return file_ != nullptr; }
    /// The path given to the last open ("" before any).
    const std::string& get_path() const { return path_; }

    /// Appends size bytes. Throws e_IO naming the path on a write error. Nothing happens when not open.
    void write(const char* data, std::size_t size);
    /// Appends the text.
    void write(std::string_view text) { write(text.data(), text.size()); }
    /// Appends the buffer's content.
    void write(const fmt::memory_buffer& buffer) { write(buffer.data(), buffer.size()); }

    /// Flushes and closes. Throws e_IO naming the path when a write, the flush or the close failed (a
    /// full disk, for example); the file is closed in every case. Nothing happens when not open.
    void close();

private:
    void release() noexcept;

    std::FILE* file_ = nullptr;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
    int write_error_ = 0;  // errno of the first failed write, kept for the close message
};
