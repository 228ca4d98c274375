/*
 * Checks a buffered output file, which truncates on open and takes plain texts, format buffers,
 * and records formatted later by a callback. It writes them in the order given, handing full
 * buffers to a background writer. A failed open throws an I/O error naming the path, and on a full
 * device write errors appear by close at the latest. Writes to an unopened file and a second close
 * do nothing, and an object moved into takes over the open file.
 */
#include "buffered_output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>

#include "e_any.h"
#include "temp_dir.h"

TEST(buffered_output_file, writes_texts_and_buffers_in_order) {
    test_support::temp_dir dir;
    const std::string path = dir.file("out.txt");
    buffered_output_file file;
    EXPECT_FALSE(file.is_open());
    file.open(path);
    EXPECT_TRUE(file.is_open());
    EXPECT_EQ(file.get_path(), path);
    file.write(std::string_view("line 1\n"));
    fmt::memory_buffer buffer;
    // A format buffer is written as its contents: 2.5 with three decimals gives "2.500\n".
    fmt::format_to(std::back_inserter(buffer), "{:.3f}\n", 2.5);
    file.write(buffer);
    file.close();
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(test_support::read_text(path), "line 1\n2.500\n");
    file.close();  // closing twice does nothing
}

TEST(buffered_output_file, open_truncates_an_existing_file) {
    test_support::temp_dir dir;
    const std::string path = dir.file("out.txt");
    test_support::write_text(path, "old content that is longer");
    buffered_output_file file;
    file.open(path);
    file.write(std::string_view("new"));
    file.close();
    // Opening truncates, so none of the longer old text is left after "new".
    EXPECT_EQ(test_support::read_text(path), "new");
}

TEST(buffered_output_file, file_that_cannot_be_created_names_its_path) {
    test_support::temp_dir dir;
    const std::string path = dir.file("missing/out.txt");
    buffered_output_file file;
    try {
        file.open(path);
        FAIL() << "no exception";
    } catch (const e_IO& e) {
        EXPECT_NE(e._description().find(path), std::string::npos) << e._description();
    }
    // A failed open leaves the file closed.
    EXPECT_FALSE(file.is_open());
    file.write(std::string_view("ignored"));  // not open: nothing happens
}

TEST(buffered_output_file, full_device_fails_at_close) {
    // regression: records lost on a full disk must not end the run as a success
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
    buffered_output_file file;
    // The short write fits in the buffer and succeeds. The device's refusal only surfaces when
    // close flushes, and the file still ends closed.
    file.open("/dev/full");
    file.write(std::string_view("record\n"));
    try {
        file.close();
        FAIL() << "no exception";
    } catch (const e_IO& e) {
        EXPECT_NE(e._description().find("/dev/full"), std::string::npos) << e._description();
    }
    EXPECT_FALSE(file.is_open());
}

TEST(buffered_output_file, write_larger_than_the_buffer_fails_at_once_on_a_full_device) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
    buffered_output_file file;
    file.open("/dev/full");
    // 1 << 21 is 2,097,152 bytes; such a write fails at once, and close still throws afterwards.
    const std::string big(std::size_t{1} << 21, 'x');
    EXPECT_THROW(file.write(std::string_view(big)), e_IO);
    EXPECT_THROW(file.close(), e_IO);
}

TEST(buffered_output_file, many_buffers_of_small_writes_keep_their_order) {
    // Several megabytes: full buffers go through the background writer while the next one fills.
    test_support::temp_dir dir;
    const std::string path = dir.file("records.txt");
    std::string expected;
    buffered_output_file file;
    file.open(path);
    // The big block comes halfway: 3 << 19 is 1,572,864 bytes of the letter 'a' + 200000 % 26,
    // which is 'i'.
    for (int n = 0; n < 400000; ++n) {
        const std::string line = "record " + std::to_string(n) + "\n";
        expected += line;
        file.write(std::string_view(line));
        if (n == 200000) {
            const std::string big(std::size_t{3} << 19, static_cast<char>('a' + n % 26));
            expected += big;
            file.write(std::string_view(big));
        }
    }
    file.close();
    // Compared with == so a mismatch reports one line rather than megabytes of text.
    EXPECT_TRUE(test_support::read_text(path) == expected) << "content differs";
}

TEST(buffered_output_file, records_and_texts_in_turn_keep_their_order) {
    // Records are formatted when their buffer is written; texts between them, records of another
    // layout, and more records than several buffers hold must all come out in the order given.
    const auto pair_text = [](const double* r, fmt::memory_buffer& out) {
        fmt::format_to(std::back_inserter(out), "{:.1f} {:.1f}\n", r[0], r[1]);
    };
    const auto triple_text = [](const double* r, fmt::memory_buffer& out) {
        fmt::format_to(std::back_inserter(out), "<{} {} {}>\n", r[0], r[1], r[2]);
    };
    // Three records stay within one buffer, while 100000 span several.
    for (const int records : {3, 100000}) {
        SCOPED_TRACE(records);
        test_support::temp_dir dir;
        const std::string path = dir.file("records.txt");
        std::string expected = "# header\n";
        buffered_output_file file;
        file.open(path);
        file.write(std::string_view("# header\n"));
        for (int n = 0; n < records; ++n) {
            const double pair[2] = {n + 0.5, -n - 0.25};
            file.write_record(pair, 2, pair_text);
            expected += fmt::format("{:.1f} {:.1f}\n", pair[0], pair[1]);
            // The triple and the text between records come at n = 1, and with 100000 records also
            // at 40001 and 80001.
            if (n % 40000 == 1) {
                const double triple[3] = {1, 2, static_cast<double>(n)};
                file.write_record(triple, 3, triple_text);
                file.write(std::string_view("# between\n"));
                expected += fmt::format("<1 2 {}>\n# between\n", n);
            }
        }
        file.write(std::string_view("# end\n"));
        expected += "# end\n";
        file.close();
        EXPECT_TRUE(test_support::read_text(path) == expected) << "content differs";
    }
}

TEST(buffered_output_file, small_writes_on_a_full_device_fail_by_close_at_the_latest) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
    buffered_output_file file;
    file.open("/dev/full");
    // 40000 lines of 100 bytes make 4,000,000 bytes. Whether or not a write throws, close must
    // still throw and leave the file closed.
    const std::string line(100, 'x');
    try {
        for (int n = 0; n < 40000; ++n) file.write(std::string_view(line));
    } catch (const e_IO& e) {
        EXPECT_NE(e._description().find("/dev/full"), std::string::npos) << e._description();
    }
    EXPECT_THROW(file.close(), e_IO);
    EXPECT_FALSE(file.is_open());
}

TEST(buffered_output_file, move_hands_over_the_open_file) {
    test_support::temp_dir dir;
    const std::string path = dir.file("out.txt");
    buffered_output_file first;
    first.open(path);
    first.write(std::string_view("a"));
    // After the move, the second object writes after what the first buffered, so the file holds
    // "ab".
    buffered_output_file second = std::move(first);
    second.write(std::string_view("b"));
    second.close();
    EXPECT_EQ(test_support::read_text(path), "ab");
}
