/*
 * Tests the general trajectory reader on small text, CSV and binary files, some from the test data
 * folder and others written into a temporary directory, each described by a metadata file of tags.
 * Each test builds a reader from a data path, a file type and a metadata path, calls open, then
 * calls read_epoch until it returns false, as read_all does. It then checks record fields, the
 * line counters or the e_any a bad file throws. Failures are matched on the start or a fragment of
 * the description, so the wording of each message is part of what is checked. The quality tests
 * also parse trajectory_metadata on its own.
 */
#include "input/pathscore_general_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e_any.h"
#include "options/pathscore_options.h"
#include "temp_dir.h"

namespace {

// PATHSCORE_TEST_DATA must be defined by the build as a directory path; the trailing slash lets
// file names be appended as they are.
const std::string data_dir = std::string(PATHSCORE_TEST_DATA) + "/input/";

// rfind with a start position of 0 can only match at index 0, so this is a prefix test that never
// scans the rest of the text.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Every record the reader delivers, each read into a zeroed epoch.
std::vector<tPVA_epoch> read_all(pathscore_general_reader& reader) {
    std::vector<tPVA_epoch> records;
    // The epoch is zeroed again after each push, so a field the reader does not write reads as
    // zero in every record instead of keeping the previous record's value.
    tPVA_epoch e{};
    while (reader.read_epoch(&e)) {
        records.push_back(e);
        e = tPVA_epoch{};
    }
    return records;
}

// Each test gets its own temp_dir, and write returns the path it created, so one name can be
// rewritten from case to case within a test.
class general_reader_test : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        // Binary mode writes the text byte for byte, so CR line ends reach the reader
        // untranslated; the temporary stream is flushed and closed at the end of the statement,
        // before any reader opens the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    test_support::temp_dir dir;
};

// Seven lines are counted, open consumes two header lines and three records follow, which leaves
// two lines unread as footer (7 − 2 − 3).
TEST_F(general_reader_test, header_and_footer_rows_are_skipped_and_word_columns_ignored) {
    pathscore_general_reader reader(data_dir + "small.txt", "text", data_dir + "small.meta");
    reader.open();
    EXPECT_EQ(reader.get_total_lines(), 7);
    EXPECT_EQ(reader.get_lines_consumed(), 2);
    const auto records = read_all(reader);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].time, 100.0);
    EXPECT_EQ(records[1].pos[0], 41.6);
    EXPECT_EQ(records[1].pos[1], 2.2);
    EXPECT_EQ(records[2].pos[2], 122.5);
    EXPECT_EQ(records[2].vel[0], 0.0);  // the satellite count is not mapped
    EXPECT_EQ(reader.get_lines_consumed(), 5);
    tPVA_epoch e{};
    EXPECT_FALSE(reader.read_epoch(&e));  // stays at the end
}

TEST_F(general_reader_test, footer_of_minus_one_reads_to_the_end_and_a_blank_line_ends_the_data) {
    // Three data lines followed by two blank lines: a count of three shows that a blank line ends
    // the data instead of being read as a short record.
    const std::string text = "1 FIX 10 20 30 5\n2 FIX 11 21 31 5\n3 FIX 12 22 32 5\n\n\n";
    pathscore_general_reader reader(write("d.txt", text), "text", data_dir + "to_the_end.meta");
    reader.open();
    const auto records = read_all(reader);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].time, 3.0);
}

TEST_F(general_reader_test, footer_counts_lines_from_the_end) {
    // One header line, three data lines, then two footer lines; the line of four words has the
    // right width but is never parsed because NO_FOOTER_ROWS 2 removes it.
    const std::string meta =
        "NO_HEADER_ROWS 1 NO_FOOTER_ROWS 2 NO_TOTAL_COLS 4 COL_TIME 1 COLS_POS 2 3 4 "
        "UNITS_TIME s UNITS_POS deg deg m";
    pathscore_general_reader reader(write("d.txt", "t a b c\n1 2 3 4\n5 6 7 8\n9 10 11 12\nx x x x\nfooter\n"),
                                    "text", write("d.meta", meta));
    reader.open();
    const auto records = read_all(reader);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].time, 9.0);
}

TEST_F(general_reader_test, last_line_without_line_end_is_delivered) {
    pathscore_general_reader reader(data_dir + "no_final_line_end.txt", "text", data_dir + "to_the_end.meta");
    reader.open();
    EXPECT_EQ(reader.get_total_lines(), 0);  // no footer rows: the file is not counted first
    const auto records = read_all(reader);
    ASSERT_EQ(records.size(), 3u);  // tabs and a CR line end count as white space
    EXPECT_EQ(records[2].time, 100.2);
    EXPECT_EQ(records[2].pos[2], 122.5);
}

// A short line used to be filled from the next line, and the run failed later over the times it shifted.
TEST_F(general_reader_test, line_of_another_width_fails_with_its_line_of_the_file) {
    struct width_case {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"cut short by the end of the file", "1 FIX 10 20 30 5\n2 FIX 11 21\n",
         "line 2 has 4 fields; the metadata declares 6 (NO_TOTAL_COLS)"},
        {"one field too many after a blank line", "1 FIX 10 20 30 5\n\n   \n2 FIX 11 21 31 5 7\n",
         "line 4 has 7 fields; the metadata declares 6 (NO_TOTAL_COLS)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pathscore_general_reader reader(write("d.txt", c.text), "text", data_dir + "to_the_end.meta");
        reader.open();
        tPVA_epoch e{};
        // The first line is valid, so the failure must come from the second read and not from
        // open.
        ASSERT_TRUE(reader.read_epoch(&e));
        try {
            reader.read_epoch(&e);
            ADD_FAILURE() << "no failure";
        } catch (const e_any& failure) {
            EXPECT_TRUE(starts_with(failure._description(), c.expected)) << failure._description();
        }
    }
}

// The value 2x1 begins with digits, so the case only fails if the whole field must be a number,
// not just a leading part of it.
TEST_F(general_reader_test, mapped_field_that_is_not_a_number_fails) {
    struct bad_case {
        const char* name;
        const char* text;
    } cases[] = {
        {"middle column", "1 FIX 10 20 30 5\n2 FIX 11 2x1 31 5\n"},
        {"last mapped column", "1 FIX 10 20 30 5\n2 FIX 11 21 n/a 5\n"},
        {"time column", "1 FIX 10 20 30 5\nabc FIX 11 21 31 5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pathscore_general_reader reader(write("d.txt", c.text), "text", data_dir + "to_the_end.meta");
        reader.open();
        tPVA_epoch e{};
        ASSERT_TRUE(reader.read_epoch(&e));
        try {
            reader.read_epoch(&e);
            ADD_FAILURE() << "no failure";
        } catch (const e_any& failure) {
            EXPECT_TRUE(
                starts_with(failure._description(), "Error while reading data file. Unrecognised value found"))
                << failure._description();
        }
    }
}

// Comment lines are lines of the file: the line a message names is the one an editor shows, and the footer
// is counted from the true end.
TEST_F(general_reader_test, csv_with_comment_lines_header_footer_and_line_numbers) {
    // SEPARATOR , splits fields at commas and COMMENT # marks lines to pass over; the comment line
    // before the header is skipped in addition to the one header row.
    const std::string meta = write("csv.meta",
                                   "NO_HEADER_ROWS 1 NO_FOOTER_ROWS 1 NO_TOTAL_COLS 4 SEPARATOR , COMMENT #\n"
                                   "COL_TIME 1 COLS_POS 2 3 4 UNITS_TIME s UNITS_POS deg deg m\n");
    // The spaces after the commas in the first data line are accepted; the last line is the single
    // footer row and is never parsed.
    const std::string data = write("d.csv",
                                   "# exported\ntime,lat,lon,h\n1, 41.5, 2.1, 100\n# pause\n2,41.6,2.2,101\n"
                                   "end,of,the,file\n");
    pathscore_general_reader reader(data, "text", meta);
    reader.open();
    EXPECT_EQ(reader.get_lines_consumed(), 2);  // the comment line and the header
    const auto records = read_all(reader);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].pos[0], 41.5);
    EXPECT_EQ(records[1].time, 2.0);
    EXPECT_EQ(records[1].pos[2], 101.0);

    pathscore_general_reader bad(write("bad.csv", "time,lat,lon,h\n1,41.5,2.1,100\n# pause\n2,41.6,,101\nx\n"),
                                 "text", meta);
    bad.open();
    tPVA_epoch e{};
    ASSERT_TRUE(bad.read_epoch(&e));
    try {
        bad.read_epoch(&e);
        ADD_FAILURE() << "an empty field must fail";
    } catch (const e_any& failure) {
        // The empty field is quoted as two quote marks, and its column is counted from 1.
        EXPECT_NE(failure._description().find("(\"\" in column 3 of line 4 of "), std::string::npos)
            << failure._description();
    }
}

// The expectations show that to_the_end.meta maps column 1 to time and columns 3 to 5 to position;
// column 2 is never parsed, which is why a word there does no harm in any test.
TEST_F(general_reader_test, numbers_in_the_usual_decimal_forms_are_read) {
    pathscore_general_reader reader(write("d.txt", "+1.5 x -2e-3 .25 1E+2 0\n"), "text",
                                    data_dir + "to_the_end.meta");
    reader.open();
    tPVA_epoch e{};
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.time, 1.5);
    EXPECT_EQ(e.pos[0], -2e-3);
    EXPECT_EQ(e.pos[1], 0.25);
    EXPECT_EQ(e.pos[2], 100.0);
}

// COLS_VEL 2 -1 -1 names column 2 again for the first velocity component, with -1 for no column;
// vel[0] keeping -5 shows the column fills position only.
TEST_F(general_reader_test, unmapped_fields_keep_their_value_and_a_column_named_twice_fills_the_first_field) {
    const std::string meta =
        "NO_HEADER_ROWS 0 NO_TOTAL_COLS 4 COL_TIME 1 COLS_POS 2 3 4 COLS_VEL 2 -1 -1 "
        "UNITS_TIME s UNITS_POS deg deg m";
    pathscore_general_reader reader(write("d.txt", "7 8 9 10\n"), "text", write("d.meta", meta));
    reader.open();
    tPVA_epoch e{};
    // Values set before the read show that the reader writes only mapped fields and leaves the
    // others as the caller had them.
    e.vel[0] = -5.0;
    e.att[1] = 3.0;
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.pos[0], 8.0);
    EXPECT_EQ(e.vel[0], -5.0);
    EXPECT_EQ(e.att[1], 3.0);
}

TEST_F(general_reader_test, records_longer_than_the_read_buffer_cross_its_boundary_intact) {
    // About 4 MiB of 28-column text, several times the reader's buffer.
    std::string text = "header line\nsecond header line\n";
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(i) + ".5";
        // Column c of record i holds c·1000 plus i mod 97, plus 0.25; for record 100 the last
        // column is 28000 + 3 + 0.25 = 28003.25, as the assertion computes.
        for (int c = 2; c <= 28; ++c) text += " " + std::to_string(c * 1000 + i % 97) + ".25";
        text += "\n";
    }
    pathscore_general_reader reader(write("big.txt", text), "text", data_dir + "full_28.meta");
    reader.open();
    int n = 0;
    tPVA_epoch e{};
    while (reader.read_epoch(&e)) {
        // ASSERT inside the loop stops at the first wrong record instead of reporting thousands of
        // them.
        ASSERT_EQ(e.time, n + 0.5);
        ASSERT_EQ(e.cor_att[2], 28000 + n % 97 + 0.25);
        ++n;
    }
    EXPECT_EQ(n, count);
}

std::string binary_records(const std::vector<std::vector<double>>& records) {
    std::string bytes;
    for (const auto& r : records)
        for (double v : r) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);  // little-endian host
    return bytes;
}

TEST_F(general_reader_test, binary_records_are_read_whole_and_a_partial_last_record_is_dropped) {
    const std::string meta =
        "NO_HEADER_ROWS 5 NO_FOOTER_ROWS 3 NO_TOTAL_COLS 5 COL_TIME 2 COLS_POS 3 4 5 "
        "UNITS_TIME s UNITS_POS deg deg m";
    std::string bytes = binary_records(
        {{-1.0, 10.0, 41.0, 2.0, 100.0}, {-1.0, 10.1, 41.1, 2.1, 101.0}, {-1.0, 10.2, 41.2, 2.2, 102.0}});
    // With five columns a record is 40 bytes, so 13 extra bytes make an incomplete record that is
    // dropped instead of being read.
    bytes.append(13, '\x01');  // a record cut short
    pathscore_general_reader reader(write("d.bin", bytes), "binary", write("d.meta", meta));
    reader.open();
    const auto records = read_all(reader);  // header and footer rows do not apply to binary files
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].time, 10.0);
    EXPECT_EQ(records[2].pos[0], 41.2);
    EXPECT_EQ(records[2].pos[2], 102.0);
    // For a binary file the counter counts records, three here, because there are no lines.
    EXPECT_EQ(reader.get_lines_consumed(), 3);
}

TEST_F(general_reader_test, open_failures) {
    const std::string meta = data_dir + "to_the_end.meta";
    struct open_case {
        const char* name;
        std::string data;
        std::string type;
        std::string metadata;
        std::string expected_start;
    } cases[] = {
        {"unknown file type", data_dir + "small.txt", "csv", meta, "Invalid trajectory file type"},
        {"missing data file", dir.file("absent.txt"), "text", meta,
         "Unable to open the input stream of the trajectory data file"},
        {"missing metadata file", data_dir + "small.txt", "text", dir.file("absent.meta"),
         "Unable to open the input stream of the trajectory metadata file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pathscore_general_reader reader(c.data, c.type, c.metadata);
        try {
            reader.open();
            ADD_FAILURE() << "no failure";
        } catch (const e_any& e) {
            EXPECT_TRUE(starts_with(e._description(), c.expected_start)) << e._description();
        }
    }
    // The type is checked by read_epoch itself, so a reader that was never opened throws instead
    // of returning false.
    pathscore_general_reader unopened(data_dir + "small.txt", "csv", meta);
    tPVA_epoch e{};
    try {
        unopened.read_epoch(&e);
        FAIL() << "no failure";
    } catch (const e_any& failure) {
        EXPECT_TRUE(starts_with(failure._description(), "Invalid file type found.")) << failure._description();
    }
}

// UNITS_TIME took "s" only, so a nanosecond-stamped CSV could not be described.
TEST_F(general_reader_test, time_in_milli_micro_or_nanoseconds_is_read_in_seconds) {
    // Each case writes the same two instants, 0.033 s apart, in another unit; check_metadata is
    // called after open to test the units against the frame.
    const struct {
        const char* unit;
        const char* stamps[2];
    } cases[] = {{"s", {"1311868164.363", "1311868164.396"}},
                 {"ms", {"1311868164363", "1311868164396"}},
                 {"us", {"1311868164363000", "1311868164396000"}},
                 {"ns", {"1311868164363000000", "1311868164396000000"}}};
    for (const auto& c : cases) {
        const std::string meta = std::string("NO_HEADER_ROWS 0 NO_TOTAL_COLS 4 SEPARATOR , COL_TIME 1 COLS_POS 2 3 4 "
                                             "UNITS_TIME ") + c.unit + " UNITS_POS m m m";
        pathscore_general_reader reader(
            write("d.csv", std::string(c.stamps[0]) + ",1,2,3\n" + c.stamps[1] + ",1.1,2,3\n"), "text",
            write("d.meta", meta));
        reader.open();
        // The frame code tells check_metadata which units to accept; every scaled time unit passes
        // it here.
        reader.check_metadata(frame_code::ENU_ENU_HPR);
        const auto records = read_all(reader);
        ASSERT_EQ(records.size(), 2u) << c.unit;
        // A double holds a nanosecond count of 2011 to 256 ns: the seconds agree to a microsecond.
        EXPECT_NEAR(records[0].time, 1311868164.363, 1e-6) << c.unit;
        // The difference shows that every stamp is scaled by the unit, not only the first one.
        EXPECT_NEAR(records[1].time - records[0].time, 0.033, 1e-6) << c.unit;
    }
    // Other words, and a scaled unit with week or date stamps, are refused.
    for (const std::string& tail : {std::string("UNITS_TIME min"), std::string("UNITS_TIME ms TIME_FORMAT week_seconds")}) {
        pathscore_general_reader reader(write("d.txt", "2295 1000 1 2 3\n"), "text",
                                        write("d.meta", "NO_HEADER_ROWS 0 NO_TOTAL_COLS 5 COL_TIME 1 COLS_POS 3 4 5 "
                                                        "UNITS_POS m m m " + tail));
        // open succeeds in both cases; only check_metadata refuses the unit.
        reader.open();
        try {
            reader.check_metadata(frame_code::ENU_ENU_HPR);
            ADD_FAILURE() << tail << ": accepted";
        } catch (const e_any& failure) {
            EXPECT_TRUE(starts_with(failure._description(), "Unit not accepted in the trajectory metadata file: UNITS_TIME"))
                << failure._description();
        }
    }
}

// The frame reads velocity as East, North, Up and the σ of latitude and longitude in degrees.
TEST_F(general_reader_test, ned_velocity_and_metre_sigmas_become_the_frames_axes_and_units) {
    // VEL_AXES NED declares the velocity columns as North, East, Down, and UNITS_STD_POS m m m
    // gives the position σ in metres; the reader turns them into the frame's East, North, Up and
    // into degrees.
    const std::string meta =
        "NO_HEADER_ROWS 0 NO_TOTAL_COLS 19 COL_TIME 1 COLS_POS 2 3 4 COLS_VEL 5 6 7 COLS_STD_POS 8 9 10 "
        "COLS_COR_POS 11 12 13 COLS_STD_VEL 14 15 16 COLS_COR_VEL 17 18 19 UNITS_TIME s UNITS_POS deg deg m "
        "UNITS_STD_POS m m m VEL_AXES NED";
    // vn ve vd = 1 2 3; σ 0.1 0.2 0.3; correlations (N,E) (N,D) (E,D) = 0.4 0.5 0.6.
    pathscore_general_reader reader(write("d.txt", "7 0 0 100 1 2 3 1.5 2.5 3.5 0.1 0.2 0.3 0.1 0.2 0.3 0.4 0.5 0.6\n"),
                                    "text", write("d.meta", meta));
    reader.open();
    reader.check_metadata(frame_code::LPH_ENU_HPR);
    const auto records = read_all(reader);
    ASSERT_EQ(records.size(), 1u);
    const tPVA_epoch& e = records[0];
    EXPECT_EQ(e.vel[0], 2.0);
    EXPECT_EQ(e.vel[1], 1.0);
    EXPECT_EQ(e.vel[2], -3.0);
    EXPECT_EQ(e.std_vel[0], 0.2);
    EXPECT_EQ(e.std_vel[1], 0.1);
    EXPECT_EQ(e.std_vel[2], 0.3);
    // (E,N) = (N,E); (E,U) = −(E,D); (N,U) = −(N,D).
    EXPECT_EQ(e.cor_vel[0], 0.4);
    EXPECT_EQ(e.cor_vel[1], -0.6);
    EXPECT_EQ(e.cor_vel[2], -0.5);
    // At the equator and 100 m: (a(1 − e²) + 100)·π/180 and (a + 100)·π/180 metres per degree.
    const double pi = 3.14159265358979323846, a = 6378137.0, e2 = 0.00669437999014;
    EXPECT_NEAR(e.std_pos[0], 1.5 / ((a * (1 - e2) + 100.0) * pi / 180.0), 1e-16);
    EXPECT_NEAR(e.std_pos[1], 2.5 / ((a + 100.0) * pi / 180.0), 1e-16);
    EXPECT_EQ(e.std_pos[2], 3.5);
    EXPECT_EQ(e.cor_pos[0], 0.1);  // correlations carry no unit
}

// Times count from the start of the origin week: 604799.5 s into week 2295, with 2294 as origin,
// is one week plus 604799.5 s, that is 2·604800 − 0.5.
TEST_F(general_reader_test, week_and_second_stamps_in_text_and_binary_continue_past_the_week_end) {
    const std::string meta = "NO_HEADER_ROWS 0 NO_TOTAL_COLS 5 COL_TIME 1 COLS_POS 3 4 5 UNITS_TIME s "
                             "UNITS_POS deg deg m TIME_FORMAT week_seconds";
    pathscore_general_reader text(write("d.txt", "2295 604799.5 1 2 3\n2296 0.25 1 2 3\n"), "text",
                                  write("d.meta", meta));
    text.open();
    EXPECT_EQ(text.gps_week_origin(), 2295);
    text.set_gps_week_origin(2294);  // the week of another file's first epoch
    auto records = read_all(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].time, 2 * 604800.0 - 0.5);
    EXPECT_EQ(records[1].time, 2 * 604800.0 + 0.25);

    // The binary reader uses the same d.meta and no origin is set, so the first record of week
    // 2300 keeps its 345600 s; 604800 is a whole week and is refused, and the message counts
    // records rather than lines.
    const double values[2][5] = {{2300, 345600.0, 1, 2, 3}, {2300, 604800.0, 1, 2, 3}};
    std::string bytes(sizeof values, '\0');
    std::memcpy(bytes.data(), values, sizeof values);
    pathscore_general_reader binary(write("d.bin", bytes), "binary", dir.file("d.meta"));
    binary.open();
    tPVA_epoch e{};
    ASSERT_TRUE(binary.read_epoch(&e));
    EXPECT_EQ(e.time, 345600.0);
    try {
        binary.read_epoch(&e);
        ADD_FAILURE() << "seconds of the week at 604800 were taken";
    } catch (const e_any& failure) {
        EXPECT_NE(failure._description().find("time stamp \"2300 604800\" in column 1 of record 2"),
                  std::string::npos)
            << failure._description();
    }
}

// With TIME_FORMAT datetime the date and the time of day take columns 1 and 2, and no TIME_SCALE
// UTC means no leap seconds are added; the week origin 2296 and a time of 1.5 s show the date is
// the first day of that week.
TEST_F(general_reader_test, dates_in_two_columns_or_one_iso_word) {
    const std::string meta = "NO_HEADER_ROWS 1 NO_TOTAL_COLS 5 COL_TIME 1 COLS_POS 3 4 5 UNITS_TIME s "
                             "UNITS_POS deg deg m TIME_FORMAT datetime";
    pathscore_general_reader two(write("two.txt", "date time lat lon h\n2024/01/07 00:00:01.5 1 2 3\n"), "text",
                                 write("d.meta", meta));
    two.open();
    EXPECT_EQ(two.gps_week_origin(), 2296);
    auto records = read_all(two);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time, 1.5);
    EXPECT_EQ(records[0].pos[2], 3.0);

    // One ISO word: the column after it is the latitude, not a time of day.
    const std::string iso_meta = "NO_HEADER_ROWS 0 NO_TOTAL_COLS 4 COL_TIME 1 COLS_POS 2 3 4 UNITS_TIME s "
                                 "UNITS_POS deg deg m TIME_FORMAT datetime TIME_SCALE UTC";
    // The first stamp ends in Z and the second does not; both are read under TIME_SCALE UTC and
    // land 0.5 s apart.
    pathscore_general_reader iso(write("iso.txt", "2024-01-07T00:00:01.5Z 1 2 3\n2024-01-07T00:00:02 1 2 3\n"),
                                 "text", write("iso.meta", iso_meta));
    iso.open();
    records = read_all(iso);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].time, 19.5);  // 18 leap seconds ahead of UTC
    EXPECT_EQ(records[1].time, 20.0);
    EXPECT_EQ(records[0].pos[0], 1.0);

    // A time of day in a column also named for a position is a fault of the metadata.
    pathscore_general_reader clash(write("clash.txt", "2024/01/07 00:00:01.5 1 2\n"), "text",
                                   write("clash.meta", "NO_HEADER_ROWS 0 NO_TOTAL_COLS 4 COL_TIME 1 COLS_POS 2 3 4 "
                                                       "UNITS_TIME s UNITS_POS deg deg m TIME_FORMAT datetime"));
    EXPECT_THROW(clash.open(), e_any);
}

// After close, read_epoch returns false without throwing, unlike the reader that was never opened
// in open_failures.
TEST_F(general_reader_test, closed_reader_delivers_nothing) {
    pathscore_general_reader reader(data_dir + "small.txt", "text", data_dir + "small.meta");
    reader.open();
    reader.close();
    tPVA_epoch e{};
    EXPECT_FALSE(reader.read_epoch(&e));
}

}  // namespace

namespace {

// QUALITY_NAMES pairs each whole-number flag with a name, written as value=name, and COL_QUALITY
// picks the column the flag is read from.
const char* const quality_metadata =
    "NO_HEADER_ROWS 0\nNO_TOTAL_COLS 5\nCOL_TIME 1\nCOLS_POS 2 3 4\nUNITS_TIME s\nUNITS_POS deg deg m\n"
    "COL_QUALITY 5\nQUALITY_NAMES 1=fix 2=float 5=single\n";

}  // namespace

TEST_F(general_reader_test, a_quality_column_gives_each_epoch_its_flag_and_only_whole_flags_are_read) {
    trajectory_metadata m;
    m.parse(write("q.meta", quality_metadata));
    EXPECT_EQ(m.col_quality, 5);
    const std::vector<std::pair<std::int32_t, std::string>> names = {{1, "fix"}, {2, "float"}, {5, "single"}};
    EXPECT_EQ(m.quality_names, names);
    // contents_of works on the parsed metadata; its quality flag is set because COL_QUALITY is
    // given.
    EXPECT_TRUE(pathscore_general_reader::contents_of(m, "q.meta").quality);

    pathscore_general_reader reader(write("q.txt", "1 45 7 300 1\n2 45 7 300 2\n3 45 7 300 5\n"), "text",
                                    dir.file("q.meta"));
    reader.open();
    const std::vector<tPVA_epoch> records = read_all(reader);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].quality, 1);
    EXPECT_EQ(records[1].quality, 2);
    EXPECT_EQ(records[2].quality, 5);

    // A fraction, a negative number and a word are all refused, and each message names column 5,
    // the quality column.
    for (const char* bad : {"1 45 7 300 1.5\n", "1 45 7 300 -1\n", "1 45 7 300 fix\n"}) {
        SCOPED_TRACE(bad);
        pathscore_general_reader r(write("bad.txt", bad), "text", dir.file("q.meta"));
        r.open();
        tPVA_epoch e{};
        try {
            r.read_epoch(&e);
            ADD_FAILURE() << "no failure";
        } catch (const e_any& failure) {
            EXPECT_NE(failure._description().find("column 5"), std::string::npos) << failure._description();
        }
    }
    // Tags that cannot hold: a column beyond the record, a name without a value.
    for (const char* bad : {"COL_QUALITY 6\n", "QUALITY_NAMES fix=1\n", "QUALITY_NAMES =fix\n"}) {
        SCOPED_TRACE(bad);
        trajectory_metadata wrong;
        // The first 92 characters of quality_metadata are its six lines up to UNITS_POS, so each
        // case keeps those and replaces both quality lines with one bad tag.
        EXPECT_THROW(wrong.parse(write("w.meta", std::string(quality_metadata).substr(0, 92) + bad)), e_any);
    }
    // A terminal escape in a name reached the summary and the console.
    for (const char* bad : {"QUALITY_NAMES 1=fix 2=\x1b[31mfloat\n", "QUALITY_NAMES 1=fi\x7fx\n",
                            "QUALITY_NAMES 1=fix\x01\n"}) {
        SCOPED_TRACE(bad);
        trajectory_metadata wrong;
        try {
            wrong.parse(write("w.meta", std::string(quality_metadata).substr(0, 92) + bad));
            ADD_FAILURE() << "no failure";
        } catch (const e_any& failure) {
            EXPECT_NE(failure._description().find("QUALITY_NAMES: a name may not hold a control character"),
                      std::string::npos)
                << failure._description();
            // find_first_of over the three control bytes checks that none of the raw bytes from
            // the name reach the message.
            EXPECT_EQ(failure._description().find_first_of("\x1b\x7f\x01"), std::string::npos) << "quoted safely";
        }
    }
}
