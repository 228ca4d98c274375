/*
 * Tests read_segments_file, which reads a CSV of labelled time spans into labelled_segment records
 * holding label, start_s, end_s and source line. The header row names the columns, so they may
 * come in any order, and extra columns are allowed. Comment lines, indented ones included, and
 * blank lines are skipped but still counted. Quoted fields may hold commas, and CRLF line ends are
 * accepted. Malformed lines, files past the size limits, and paths that are missing or not regular
 * files throw with the line and the path in the description.
 */
#include "input/segment_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e_any.h"
#include "temp_dir.h"

namespace {

// The file name is always the same, so each call replaces the previous content. Binary mode writes
// "\r\n" exactly as given. The temporary ofstream is closed at the end of its statement, before
// the path is returned and read.
std::string written(const test_support::temp_dir& dir, const std::string& text) {
    const std::string path = dir.file("segments.csv");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(segment_list, reads_segments_with_comments_quotes_and_columns_in_any_order) {
    test_support::temp_dir dir;
    const std::string path = written(dir,
                                     "# outages of drive 12\n"
                                     "label,end,start,note\n"
                                     "\n"
                                     "outage,346390,346300,first\n"
                                     "  # an urban stretch\n"
                                     "\"urban, old town\",346000.5,345900,\n"
                                     "outage,346100,346050,overlaps nothing\r\n");
    const std::vector<labelled_segment> segments = read_segments_file(path);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].label, "outage");
    EXPECT_EQ(segments[0].start_s, 346300.0);
    EXPECT_EQ(segments[0].end_s, 346390.0);
    EXPECT_EQ(segments[0].line, 4);
    EXPECT_EQ(segments[1].label, "urban, old town");
    EXPECT_EQ(segments[1].end_s, 346000.5);
    EXPECT_EQ(segments[2].line, 7);
}

// Each description must contain both the line-numbered reason and the file path. The cases show
// that end must be strictly after start (5,5 fails), that "inf" counts as non-finite, and that an
// unclosed quote fails instead of spanning lines. A file with no header is reported without a line
// number.
TEST(segment_list, a_malformed_line_stops_with_its_number) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"start,end,label\n1,2,a\n3,x,b\n", "line 3: end \"x\" is not a finite number"},
        {"start,end,label\n1,2,a\n5,5,b\n", "line 3: end 5 s is not after start 5 s"},
        {"start,end,label\n# c\n1,2\n", "line 3: 2 fields where the header has 3 columns"},
        {"start,end,label\n1,inf,a\n", "line 2: end \"inf\" is not a finite number"},
        {"start,end,label\n1,2,\n", "line 2: the label is empty"},
        {"start,end,label\n1,2,\"a\tb\"\n", "line 2: the label holds a control character"},
        {"start,end,label\n1,2,\"open\n", "line 2: not one line of CSV"},
        {"begin,end,label\n1,2,a\n", "line 1: the header line has no column \"start\""},
        {"# nothing\n", "no header line"},
    };
    test_support::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = written(dir, c.text);
        try {
            read_segments_file(path);
            ADD_FAILURE() << "no error";
        } catch (const e_any& e) {
            EXPECT_NE(e._description().find(c.expected), std::string::npos) << e._description();
            EXPECT_NE(e._description().find(path), std::string::npos) << e._description();
        }
    }
    EXPECT_THROW(read_segments_file(dir.file("absent.csv")), e_I_parse_error);
}

// A segments file of 10 000 labels ran out of memory at set-up, 10^6 segments ran out of memory, and one
// label of 50 MB took 5 GB: the file is bounded as the data files are, and so are its segments and labels.
TEST(segment_list, a_file_beyond_the_limits_stops_at_the_line_that_goes_beyond) {
    const auto segments = [](std::size_t n, std::size_t labels) {
        std::string text = "start,end,label\n";
        for (std::size_t k = 0; k < n; ++k) text += std::to_string(k) + "," + std::to_string(k + 1) + ",l" + std::to_string(k % labels) + "\n";
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"segments", segments(10001, 1), "line 10002: more than 10000 segments"},
        {"labels", segments(300, 300), "line 258: more than 256 labels"},
        {"long_label", "start,end,label\n1,2," + std::string(257, 'x') + "\n", "line 2: the label is longer than 256 bytes"},
        {"long_line", "start,end,label\n1,2,a" + std::string(std::size_t(1) << 20, ' ') + "\n", "longer than 1048576 bytes"},
    };
    test_support::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = written(dir, c.text);
        try {
            read_segments_file(path);
            ADD_FAILURE() << "no error";
        } catch (const e_I_parse_error& e) {
            // substr(0, 300) caps what a failure prints, which matters for the 1 MiB line case.
            EXPECT_NE(e._description().find(c.expected), std::string::npos) << e._description().substr(0, 300);
            EXPECT_NE(e._description().find(path), std::string::npos) << e._description().substr(0, 300);
        }
    }
    // At the limits: 10 000 segments of 256 labels, a label of 256 bytes.
    EXPECT_EQ(read_segments_file(written(dir, segments(10000, 256))).size(), 10000u);
    EXPECT_EQ(read_segments_file(written(dir, "start,end,label\n1,2," + std::string(256, 'x') + "\n"))[0].label.size(), 256u);
    // Not a regular file: refused before anything is read.
    EXPECT_THROW(read_segments_file(dir.path().string()), e_I_parse_error);
}

}  // namespace
