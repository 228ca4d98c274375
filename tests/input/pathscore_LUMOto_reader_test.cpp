#include "input/pathscore_LUMOto_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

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
    pathscore_LUMOto_reader reader(write(line + "\n" + line), "text", "LUMOto_text_file");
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

// A line of 18 numbers used to take the next line's time as its last standard deviation.
TEST_F(LUMOto_reader_test, line_of_18_numbers_fails_with_its_line) {
    pathscore_LUMOto_reader reader(data_dir + "lumoto_18.txt", "text", "LUMOto_text_file");
    reader.open();
    tPVA_epoch first{};
    try {
        reader.read_epoch(&first);
        ADD_FAILURE() << "no failure";
    } catch (const e_any& failure) {
        EXPECT_TRUE(starts_with(failure._description(), "line 1 has 18 fields; the LUMOto format has 19"))
            << failure._description();
    }
}

TEST_F(LUMOto_reader_test, blank_lines_are_skipped_and_counted) {
    std::string line;
    for (int k = 0; k < 19; ++k) line += std::to_string(k + 1) + " ";
    pathscore_LUMOto_reader reader(write("\n" + line + "\n\n" + line + "\n"), "text", "LUMOto_text_file");
    reader.open();
    tPVA_epoch e{};
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(reader.last_record_position().rfind("line 2 of ", 0), 0u);
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(reader.last_record_position().rfind("line 4 of ", 0), 0u);
    EXPECT_FALSE(reader.read_epoch(&e));
}

TEST_F(LUMOto_reader_test, failures) {
    pathscore_LUMOto_reader bad_value(write("1 2 3 x 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n"), "text",
                                      "LUMOto_text_file");
    bad_value.open();
    tPVA_epoch e{};
    try {
        bad_value.read_epoch(&e);
        ADD_FAILURE() << "no failure";
    } catch (const e_any& failure) {
        EXPECT_TRUE(
            starts_with(failure._description(), "Error while reading data file. Unrecognised value found"));
    }

    pathscore_LUMOto_reader bad_type(data_dir + "lumoto_18.txt", "csv", "LUMOto_text_file");
    try {
        bad_type.open();
        ADD_FAILURE() << "no failure";
    } catch (const e_any& failure) {
        EXPECT_TRUE(starts_with(failure._description(), "Invalid trajectory file type"));
    }

    pathscore_LUMOto_reader missing(dir.file("absent"), "text", "LUMOto_text_file");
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
