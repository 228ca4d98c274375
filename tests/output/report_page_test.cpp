/*
 * Tests report_page, which fills a template: each {{name}} gets its text HTML-escaped, each
 * BEGIN/END block is repeated once for each entry added under its name, and each IF/ELSE/ENDIF
 * part is chosen by whether its text is empty. A placeholder with no text, or a marker left open,
 * makes text() throw e_any. The last two tests check that both built-in templates are whole pages
 * with the expected blocks and no script.
 */
#include "output/report_page.h"

#include <gtest/gtest.h>

#include "batch/fleet_report_template.h"
#include "e_any.h"

TEST(report_page, blocks_repeat_once_per_entry_and_vanish_without_one_and_every_text_is_escaped) {
    // The "empty" block never gets an entry, so it is dropped with everything between its markers,
    // leaving "end" straight after the list.
    report_page page(
        "<h1>{{title}}</h1>\n<ul>\n<!--BEGIN item-->\n<li>{{title}}: {{text}}</li>\n<!--END item-->\n</ul>\n"
        "<!--BEGIN empty-->\n<p>none</p>\n<!--END empty-->\nend\n");
    page.set("title", "Run <1> & \"2\"");
    // This entry has no "title", so it falls back to the page-level title; the next entry's own
    // "title" takes precedence over it.
    page.add("item", {{"text", "a<b>"}});
    page.add("item", {{"text", "'c'"}, {"title", "own"}});
    EXPECT_EQ(page.text(),
              "<h1>Run &lt;1&gt; &amp; &quot;2&quot;</h1>\n<ul>\n"
              "<li>Run &lt;1&gt; &amp; &quot;2&quot;: a&lt;b&gt;</li>\n<li>own: &#39;c&#39;</li>\n</ul>\nend\n");
}

TEST(report_page, a_condition_keeps_its_first_part_for_a_text_and_its_else_part_for_none) {
    report_page page(
        "<ul>\n<!--BEGIN row-->\n<li><!--IF link--><a href=\"{{link}}\">{{name}}</a><!--ELSE link-->{{name}} (no page)"
        "<!--ENDIF link--><!--IF note--> {{note}}<!--ENDIF note--></li>\n<!--END row-->\n</ul>\n");
    // An empty note counts as no text, so this row drops its note part.
    page.add("row", {{"name", "d1"}, {"link", "d1/d1_REPORT.html"}, {"note", ""}});
    page.add("row", {{"name", "<b>"}, {"link", ""}, {"note", "x&y"}});
    EXPECT_EQ(page.text(),
              "<ul>\n<li><a href=\"d1/d1_REPORT.html\">d1</a></li>\n<li>&lt;b&gt; (no page) x&amp;y</li>\n</ul>\n");
    // The open IF is reported by text(), not by the constructor.
    report_page unfinished("<!--IF a-->x");
    EXPECT_THROW(unfinished.text(), e_any);
}

TEST(report_page, a_placeholder_without_text_or_a_block_without_its_end_fails) {
    report_page missing("<p>{{absent}}</p>");
    EXPECT_THROW(missing.text(), e_any);
    report_page unfinished("<!--BEGIN row--><p>x</p>");
    EXPECT_THROW(unfinished.text(), e_any);
}

TEST(report_page, the_built_in_template_is_a_whole_page_without_a_script) {
    const std::string page = report_page::built_in_template();
    // rfind from position 0 only tests the start, so the page must open with the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("</html>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    for (const char* block : {"summary_row", "warning", "no_warning", "figures_missing", "figure"}) {
        EXPECT_NE(page.find(std::string("<!--BEGIN ") + block + "-->"), std::string::npos) << block;
        EXPECT_NE(page.find(std::string("<!--END ") + block + "-->"), std::string::npos) << block;
    }
}

TEST(report_page, the_built_in_fleet_template_is_a_whole_page_without_a_script) {
    const std::string page = fleet_report_template::text;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("</html>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    for (const char* block : {"summary_row", "run", "failed", "figures_missing", "figure_not_drawn", "figure"}) {
        EXPECT_NE(page.find(std::string("<!--BEGIN ") + block + "-->"), std::string::npos) << block;
        EXPECT_NE(page.find(std::string("<!--END ") + block + "-->"), std::string::npos) << block;
    }
}
