/*
 * Checks that markup_escaped turns markup characters into character references according to
 * context, leaving other text alone, and that first_control_character and has_control_character
 * agree on where the first control byte is.
 */
#include "markup_text.h"

#include <gtest/gtest.h>

TEST(markup_text, markup_characters_become_references_and_the_rest_stays) {
    // Quotes and apostrophes are escaped only in the attribute context. An existing reference is
    // escaped again, so "&amp;" becomes "&amp;amp;". Non-ASCII UTF-8 passes unchanged.
    const struct {
        const char* text;
        const char* content;
        const char* attribute;
    } cases[] = {
        {"run 7 / day 2", "run 7 / day 2", "run 7 / day 2"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
         "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b", "a &amp; b"},
        {"\" onload=\"x", "\" onload=\"x", "&quot; onload=&quot;x"},
        {"it's", "it's", "it&#39;s"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"Höhe [m]", "Höhe [m]", "Höhe [m]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(markup_escaped(c.text, markup_context::content), c.content) << c.text;
        EXPECT_EQ(markup_escaped(c.text, markup_context::attribute), c.attribute) << c.text;
    }
}

TEST(markup_text, the_first_control_character_is_found_and_printable_text_has_none) {
    const struct {
        const char* text;
        std::size_t first;
    } cases[] = {
        {"fix", std::string_view::npos},
        {"Höhe ~ [m]", std::string_view::npos},  // UTF-8 bytes are no control characters
        {"\x1b[2Jfix", 0},
        {"fl\toat", 2},
        {"fix\n", 3},
        {"del\x7f", 3},
        {"\x1f", 0},
    };
    // The expected index is the byte offset of the first control character; tab, newline, escape,
    // 0x1f and DEL all count.
    for (const auto& c : cases) {
        EXPECT_EQ(first_control_character(c.text), c.first) << c.text;
        // has_control_character must be true exactly when first_control_character finds something.
        EXPECT_EQ(has_control_character(c.text), c.first != std::string_view::npos) << c.text;
    }
}
