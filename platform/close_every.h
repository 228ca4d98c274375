#pragma once

#include <exception>
#include <initializer_list>

/// Closes each of files in turn, every one even after another's close has thrown, then rethrows the first
/// failure: a full disk met by one file neither leaves the others open nor hides which file it was.
/// File is any type with a close() that may throw (buffered_output_file, report_text_stream).
template <typename File>
void close_every(std::initializer_list<File*> files) {
    std::exception_ptr first_failure;
    for (File* file : files) {
        try {
            file->close();
        } catch (...) {
            if (!first_failure) first_failure = std::current_exception();
        }
    }
    if (first_failure) std::rethrow_exception(first_failure);
}
