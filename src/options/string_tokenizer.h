#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>

/// Splits a text into tokens at any character of a delimiter set. Runs of delimiters count as one
/// separator and delimiters at either end produce no empty token: "a//b/" gives "a" and "b".
class string_tokenizer {
public:
    /// A tokenizer over its own copy of text; every character of delimiters separates tokens.
    string_tokenizer(std::string text, const std::string& delimiters);

    /// True while another token is left.
    bool has_more_tokens() const;
    /// The next token, or none at the end of the text.
    std::optional<std::string> next_token();
    /// How many tokens are left, without consuming them.
    int count_tokens() const;

private:
    bool is_delimiter(char c) const { return delimiters_.test(static_cast<unsigned char>(c)); }
    std::size_t skip_delimiters(std::size_t from) const;

    std::string text_;
    std::bitset<256> delimiters_;
    std::size_t length_;
    std::size_t position_ = 0;
};
