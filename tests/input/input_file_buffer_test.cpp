/*
 * Tests input_file_buffer: tokens kept whole across refills of a small buffer, line counting and
 * skipping, fixed-size blocks, strict number parsing, field splitting, and a failing system read.
 * The fixture writes each test's text into a file in a temporary directory and drains the buffer's
 * tokens into a vector for comparison. Most tests use a 64-byte buffer, so even short inputs force
 * several refills. The field tests at the end need no file: they call the static splitting and
 * parsing functions on strings directly.
 */
#include "input/input_file_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e_any.h"
#include "temp_dir.h"

namespace {

class input_file_buffer_test : public testing::Test {
protected:
    // Every call writes to the same path, so a later call replaces the earlier file's text.
    std::string write(const std::string& text) {
        const std::string path = dir.file("f.txt");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reads until next_token reports no more tokens, copying each view into a string as it
    // arrives.
    std::vector<std::string> tokens(input_file_buffer& buffer) {
        std::vector<std::string> all;
        std::string_view token;
        while (buffer.next_token(token)) all.emplace_back(token);
        return all;
    }

    test_support::temp_dir dir;
};

// A last token without a line end, met while refilling after earlier tokens, came back as "b b".
TEST_F(input_file_buffer_test, last_token_without_line_end_after_a_refill) {
    // With 64 bytes and only three bytes of text, the last token is reached without any line end
    // behind it.
    input_file_buffer buffer(64);
    ASSERT_TRUE(buffer.open(write("a b")));
    EXPECT_EQ(tokens(buffer), (std::vector<std::string>{"a", "b"}));
}

TEST_F(input_file_buffer_test, tokens_survive_every_refill_of_a_small_buffer) {
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 500; ++i) {
        expected.push_back("token" + std::to_string(i * 7919));
        // The separators cycle by i % 3: "\n" after i = 0, " \t " after i = 1, "\r\n" after i = 2,
        // so every kind of blank meets a refill boundary somewhere in the roughly 5 KB of text.
        text += expected.back() + (i % 3 == 0 ? "\n" : i % 3 == 1 ? " \t " : "\r\n");
    }
    expected.push_back(std::string(300, 'x'));  // longer than the whole buffer, at the very end
    text += expected.back();
    input_file_buffer buffer(64);
    ASSERT_TRUE(buffer.open(write(text)));
    EXPECT_EQ(tokens(buffer), expected);
}

TEST_F(input_file_buffer_test, lines_are_counted_as_whole_line_reads_count_them) {
    struct line_case {
        const char* text;
        std::int64_t lines;
    } cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\n\n", 2}, {"\n\n\n", 3}};
    for (const auto& c : cases) {
        input_file_buffer buffer(64);
        ASSERT_TRUE(buffer.open(write(c.text)));
        EXPECT_EQ(buffer.count_lines(), c.lines) << '"' << c.text << '"';
    }
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "line " + std::to_string(i) + "\n";
    input_file_buffer buffer(64);
    ASSERT_TRUE(buffer.open(write(many)));
    EXPECT_EQ(buffer.count_lines(), 1000);
    buffer.rewind();
    for (int i = 0; i < 998; ++i) ASSERT_TRUE(buffer.skip_line());
    EXPECT_EQ(tokens(buffer), (std::vector<std::string>{"line", "998", "line", "999"}));
    EXPECT_FALSE(buffer.skip_line());
}

TEST_F(input_file_buffer_test, blocks_are_whole_or_not_at_all) {
    std::string bytes;
    // Byte i holds the value i, so block k must hold the values 30k to 30k + 29.
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i);
    input_file_buffer buffer(64);
    ASSERT_TRUE(buffer.open(write(bytes)));
    for (int k = 0; k < 3; ++k) {
        const char* block = buffer.next_block(30);
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 30; ++i) ASSERT_EQ(block[i], static_cast<char>(30 * k + i));
    }
    EXPECT_EQ(buffer.next_block(30), nullptr);  // 10 bytes left
    // A single byte is refused here as well, even though 10 bytes remain after the 30-byte request
    // failed.
    EXPECT_EQ(buffer.next_block(1), nullptr);
}

TEST_F(input_file_buffer_test, numbers_must_fill_the_whole_token) {
    double v = 0.0;
    EXPECT_TRUE(input_file_buffer::to_double("-12.5e1", v));
    EXPECT_EQ(v, -125.0);
    EXPECT_TRUE(input_file_buffer::to_double("+3", v));
    EXPECT_EQ(v, 3.0);
    // "1e999" overflows a double and is refused along with the rest; "" and "+" hold no digits at
    // all.
    for (const char* bad : {"", "+", "+-1", "1.5x", "x1", "1,5", "--1", "1e999"})
        EXPECT_FALSE(input_file_buffer::to_double(bad, v)) << bad;
}

TEST_F(input_file_buffer_test, missing_file_does_not_open) {
    // A default-constructed buffer whose open fails still answers next_token with false rather
    // than throwing.
    input_file_buffer buffer;
    EXPECT_FALSE(buffer.open(dir.file("absent")));
    std::string_view token;
    EXPECT_FALSE(buffer.next_token(token));
}

}  // namespace

// A read that the system fails used to pass for the end of the file, so that the data silently ended there.
// /proc/self/mem is a regular file whose read at offset 0 (an address never mapped) fails with EIO, for every
// user: a real failing read.
TEST_F(input_file_buffer_test, a_failing_read_throws_naming_the_file_instead_of_ending_it) {
    const std::string failing = "/proc/self/mem";
    input_file_buffer buffer;
    ASSERT_TRUE(buffer.open(failing)) << "a regular file that fails its reads: " << failing;
    std::string_view token;
    try {
        buffer.next_token(token);
        FAIL() << "the failed read passed for the end of the file";
    } catch (const e_IO& e) {
        // The text after the file name is the system's message for EIO.
        EXPECT_EQ(e._description(), "Error while reading the input file \"" + failing + "\": Input/output error");
        EXPECT_EQ(e._class_in(), "input_file_buffer");
        EXPECT_EQ(e._method_in(), "read");
    }
}

TEST(input_file_buffer_fields, separators_blanks_empty_fields_and_comment_lines) {
    struct field_case {
        const char* name;
        char separator;
        std::string line;
        std::vector<std::string> expected;
    };
    // A '\0' separator splits on blanks and tabs; with any other separator, blanks and '\r' around
    // each field are trimmed off.
    const field_case cases[] = {
        {"comma", ',', "1,2,3", {"1", "2", "3"}},
        {"blanks around the separator", ';', " 1 ; 2;\t3\r", {"1", "2", "3"}},
        {"empty field between two separators", ',', "1,,3", {"1", "", "3"}},
        {"empty first field", ',', ",2", {"", "2"}},
        {"separator ending the line opens no field", ',', "1,2, ", {"1", "2"}},
        {"blanks inside a field stay in it", ',', "1 2,3", {"1 2", "3"}},
        {"no separator: blanks and tabs", '\0', " 1\t2  3 ", {"1", "2", "3"}},
        {"only blanks", ',', "  \t", {}},
    };
    for (const field_case& c : cases) {
        // split_field consumes rest from the front, one field per call.
        std::string_view rest = c.line;
        std::string_view field;
        std::vector<std::string> fields;
        while (input_file_buffer::split_field(rest, field, c.separator)) fields.emplace_back(field);
        EXPECT_EQ(fields, c.expected) << c.name;
    }
    EXPECT_TRUE(input_file_buffer::is_comment_line("  # note", '#'));
    EXPECT_FALSE(input_file_buffer::is_comment_line("1 a#b", '#'));
    // A '\0' comment character means no line counts as a comment.
    EXPECT_FALSE(input_file_buffer::is_comment_line("# note", '\0'));
    EXPECT_FALSE(input_file_buffer::is_comment_line("", '#'));
}

// The readers take a number field in one pass (split_number_field); every field, a number or not, must
// come out as the two steps it stands for (split_field, then to_finite_double) give it.
TEST(input_file_buffer_fields, a_number_field_reads_as_its_field_then_its_number) {
    // "1." followed by max_number_length zeros is two characters longer than max_number_length.
    const std::string long_number = "1." + std::string(input_file_buffer::max_number_length, '0');
    const std::string line = " 1.5 -2e3\t+4 -0 .5 x1 1.5x -inf nan -nan 1e999 - -+1 --1 1,5 0x10 " + long_number +
                             " 7\r";
    for (const char separator : {'\0', ','}) {
        for (const std::string& text : {line, std::string("1.5,-2 , x,,3e-3")}) {
            std::string_view fused = text;
            std::string_view apart = text;
            std::string_view fused_token;
            std::string_view apart_token;
            int field = 0;
            for (;;) {
                // Both values start at the same sentinel, so an output that one path leaves
                // untouched still matches the other.
                double fused_value = -99.0;
                double apart_value = -99.0;
                input_file_buffer::field_value fused_kind{};
                const bool more = input_file_buffer::split_number_field(fused, separator, fused_token, fused_value,
                                                                        fused_kind);
                ASSERT_EQ(more, input_file_buffer::split_field(apart, apart_token, separator)) << field;
                if (!more) break;
                ++field;
                EXPECT_EQ(fused_token, apart_token) << field;
                // Both paths must also leave the same unread remainder behind.
                EXPECT_EQ(fused, apart) << field;
                const input_file_buffer::field_value apart_kind =
                    input_file_buffer::to_finite_double(apart_token, apart_value);
                EXPECT_EQ(fused_kind, apart_kind) << fused_token;
                if (apart_kind != input_file_buffer::field_value::malformed) {
                    // memcmp compares bit patterns, so -0 against 0 and a NaN's sign count as
                    // differences where EXPECT_EQ would not catch them.
                    EXPECT_EQ(std::memcmp(&fused_value, &apart_value, sizeof(double)), 0) << fused_token;
                }
            }
            // Each text has to yield at least one field under both separators.
            EXPECT_GT(field, 0);
        }
    }
}
