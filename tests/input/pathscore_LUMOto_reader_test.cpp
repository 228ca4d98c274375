#include "input/pathscore_LUMOto_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e_any.h"
#include "temp_dir.h"

namespace {

const std::string data_dir = std::string(PATHSCORE_TEST_DATA) + "/input/";

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class LUMOto_reader_test : public testing::Test {
protected:
    std::string write(const std::string& text) {
        const std::string path = dir.file("t.lumoto");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    test_support::temp_dir dir;
};

TEST_F(LUMOto_reader_test, nineteen_numbers_fill_fields_0_to_18_and_leave_the_correlations) {
    std::string line;
    for (int k = 0; k < 19; ++k) line += std::to_string(k + 1) + ".5 ";
    pathscore_LUMOto_reader reader(write(line + "\n" + line), "text");
    reader.open();
    tPVA_epoch e{};
    e.cor_pos[1] = 0.7;
    for (int record = 0; record < 2; ++record) {
        ASSERT_TRUE(reader.read_epoch(&e));  // the second line has no line end and is still delivered
        for (int k = 0; k < 19; ++k) EXPECT_EQ(e.field(k), k + 1.5) << "field " << k;
        EXPECT_EQ(e.cor_pos[1], 0.7);
    }
    EXPECT_FALSE(reader.read_epoch(&e));
    EXPECT_EQ(reader.get_lines_consumed(), 2);
}

// The reader refused any line of another width than 19, while LUMOto records may share a line or go on over
// the next, and stored files rely on it.
TEST_F(LUMOto_reader_test, records_sharing_a_line_or_split_over_two_are_read_as_one_record_a_line) {
    std::vector<std::string> records;
    for (int r = 0; r < 4; ++r) {
        std::string record;
        for (int k = 0; k < 19; ++k) record += std::to_string(100 * r + k) + ".25" + (k < 18 ? " " : "");
        records.push_back(record);
    }
    const auto epochs_of = [&](const std::string& text) {
        pathscore_LUMOto_reader reader(write(text), "text");
        reader.open();
        std::vector<std::vector<double>> epochs;
        tPVA_epoch e{};
        while (reader.read_epoch(&e)) {
            epochs.emplace_back();
            for (int k = 0; k < 19; ++k) epochs.back().push_back(e.field(k));
        }
        return epochs;
    };
    const auto one_a_line = epochs_of(records[0] + "\n" + records[1] + "\n" + records[2] + "\n" + records[3] + "\n");
    ASSERT_EQ(one_a_line.size(), 4u);
    EXPECT_EQ(one_a_line[3][18], 318.25);
    // Two records on the first line, the third split over two lines after its seventh number.
    const std::size_t seventh = [&] {
        std::size_t at = 0;
        for (int k = 0; k < 7; ++k) at = records[2].find(' ', at) + 1;
        return at;
    }();
    const std::string mixed = records[0] + "  " + records[1] + "\n" + records[2].substr(0, seventh) + "\n\t" +
                              records[2].substr(seventh) + "\n" + records[3];
    EXPECT_EQ(epochs_of(mixed), one_a_line);
}

// A file that ends inside a record fails with the record's width and its line; a record short of a number
// in the middle of a file takes the next record's time, and the times then go back (checked by the input
// manager).
TEST_F(LUMOto_reader_test, a_last_record_cut_short_fails_with_its_width_and_line) {
    pathscore_LUMOto_reader reader(data_dir + "lumoto_18.txt", "text");
    reader.open();
    tPVA_epoch e{};
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.time, 1.0);
    EXPECT_EQ(e.std_att[2], 2.0);  // the time of line 2 completes the first record
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.time, 41.1);
    EXPECT_EQ(reader.last_record_position(), "line 2 of " + data_dir + "lumoto_18.txt");
    try {
        reader.read_epoch(&e);
        ADD_FAILURE() << "no failure";
    } catch (const e_any& failure) {
        EXPECT_TRUE(starts_with(failure._description(), "the last record, from line 3, is cut short: it has 18 of the "
                                                        "19 numbers of the LUMOto format (the file ends at line 3)"))
            << failure._description();
    }
}

TEST_F(LUMOto_reader_test, blank_lines_are_skipped_and_counted) {
    std::string line;
    for (int k = 0; k < 19; ++k) line += std::to_string(k + 1) + " ";
    pathscore_LUMOto_reader reader(write("\n" + line + "\n\n" + line + "\n"), "text");
    reader.open();
    tPVA_epoch e{};
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(reader.last_record_position().rfind("line 2 of ", 0), 0u);
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(reader.last_record_position().rfind("line 4 of ", 0), 0u);
    EXPECT_FALSE(reader.read_epoch(&e));
}

TEST_F(LUMOto_reader_test, failures) {
    pathscore_LUMOto_reader bad_value(write("1 2 3 x 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n"), "text");
    bad_value.open();
    tPVA_epoch e{};
    try {
        bad_value.read_epoch(&e);
        ADD_FAILURE() << "no failure";
    } catch (const e_any& failure) {
        EXPECT_EQ(failure._description(), "Error while reading data file. Unrecognised value found (\"x\" in column 4 "
                                          "of line 1 of " + dir.file("t.lumoto") + ")");
    }

    pathscore_LUMOto_reader bad_type(data_dir + "lumoto_18.txt", "csv");
    try {
        bad_type.open();
        ADD_FAILURE() << "no failure";
    } catch (const e_any& failure) {
        EXPECT_TRUE(starts_with(failure._description(), "Invalid trajectory file type"));
    }

    pathscore_LUMOto_reader missing(dir.file("absent"), "text");
    try {
        missing.open();
        ADD_FAILURE() << "no failure";
    } catch (const e_any& failure) {
        EXPECT_TRUE(
            starts_with(failure._description(), "Unable to open the input stream of the trajectory data file"));
    }
    // The fixed layout carries everything: nothing to check, nothing thrown.
    const input_contents carried = missing.check_metadata(frame_code::LPH_ENU_HPR);
    EXPECT_TRUE(carried.velocity && carried.attitude && carried.std_position() && carried.std_velocity &&
                carried.std_attitude);
}

}  // namespace
