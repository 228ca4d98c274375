/*
 * Checks html_text::escaped against fixed pairs: the five markup characters become references, an
 * existing reference is escaped again, and other text, non-ASCII included, stays unchanged.
 */
#include "output/html_text.h"

#include <gtest/gtest.h>

TEST(html_text, markup_characters_become_references_and_the_rest_stays) {
    const struct {
        const char* text;
        const char* html;
    } cases[] = {
        {"run 7 / day 2", "run 7 / day 2"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"\" onload=\"x", "&quot; onload=&quot;x"},
        {"it's", "it&#39;s"},
        {"&amp;", "&amp;amp;"},
        {"Höhe [m]", "Höhe [m]"},
    };
    for (const auto& c : cases) EXPECT_EQ(html_text::escaped(c.text), c.html) << c.text;
}
