/*
 * Splits a text held in its own copy, using a 256-bit delimiter set. next_token is the only call
 * that moves position_. has_more_tokens and count_tokens look ahead from position_ with the same
 * skip_delimiters scan, so they always agree with what next_token will return.
 */
#include "options/string_tokenizer.h"

#include <utility>

string_tokenizer::string_tokenizer(std::string text, const std::string& delimiters)
    : text_(std::move(text)), length_(text_.size()) {
    // The cast to unsigned char maps bytes above 127 onto bits 128..255 instead of a negative
    // index; is_delimiter tests with the same cast.
    for (char c : delimiters) delimiters_.set(static_cast<unsigned char>(c));
}

std::size_t string_tokenizer::skip_delimiters(std::size_t from) const {
    while (from < length_ && is_delimiter(text_[from])) ++from;
    return from;
}

bool string_tokenizer::has_more_tokens() const { return skip_delimiters(position_) < length_; }

std::optional<std::string> string_tokenizer::next_token() {
    const std::size_t start = skip_delimiters(position_);
    if (start >= length_) {
        // Pinning position_ at the end keeps every later call empty without rescanning.
        position_ = length_;
        return std::nullopt;
    }
    std::size_t end = start;
    while (end < length_ && !is_delimiter(text_[end])) ++end;
    position_ = end;
    return text_.substr(start, end - start);
}

int string_tokenizer::count_tokens() const {
    int count = 0;
    std::size_t pos = skip_delimiters(position_);
    while (pos < length_) {
        ++count;
        while (pos < length_ && !is_delimiter(text_[pos])) ++pos;
        // Skipping the run after each token makes "a//b" count 2, never an empty token.
        pos = skip_delimiters(pos);
    }
    return count;
}
