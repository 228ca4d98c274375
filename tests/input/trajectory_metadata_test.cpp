/*
 * Tests trajectory_metadata::parse, which reads the tag-and-value metadata file that describes the
 * columns, units and conventions of a general trajectory text. It also tests the general reader's
 * check_metadata together with run_plan, which switch off analyses that the declared columns
 * cannot feed and log a warning for each. metadata_file_test writes text to a temporary file and
 * parses it, and parse_failure returns the thrown description. metadata_check_test adds a
 * 19-column data line, opens a pathscore_general_reader on it, checks it against LPH_ENU_HPR and
 * builds a run_plan from the result, either as the trajectory or as the reference, with warnings
 * collected in an err_report.
 */
#include "input/trajectory_metadata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "e_any.h"
#include "monitoring/err_report.h"
#include "input/pathscore_general_reader.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"
#include "temp_dir.h"

namespace {

// PATHSCORE_TEST_DATA is a macro supplied at build time that points at the test data folder.
const std::string data_dir = std::string(PATHSCORE_TEST_DATA) + "/input/";

// The six mandatory tags for a four-column record: time in column 1 and position in columns 2 to
// 4. Several tests append optional tags to it.
const char* const mandatory_only =
    "NO_HEADER_ROWS 1\nNO_TOTAL_COLS 4\nCOL_TIME 1\nCOLS_POS 2 3 4\nUNITS_TIME s\nUNITS_POS deg deg m\n";

class metadata_file_test : public testing::Test {
protected:
    // A fixed file name, so each call replaces the previous file; binary mode keeps the bytes as
    // given.
    std::string write(const std::string& text) {
        const std::string path = dir.file("trajectory.meta");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The metadata of an accepted text.
    trajectory_metadata parse(const std::string& text) {
        // A fresh trajectory_metadata for each call, so no tag carries over between texts.
        trajectory_metadata m;
        m.parse(write(text));
        return m;
    }

    // The description of the e_any that parsing the text throws, or "" when it is accepted.
    std::string parse_failure(const std::string& text) {
        trajectory_metadata m;
        try {
            m.parse(write(text));
        } catch (const e_any& e) {
            return e._description();
        }
        return "";
    }

    test_support::temp_dir dir;
};

// rfind from position 0 can only match at the start, which makes this a prefix test.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST_F(metadata_file_test, full_file_maps_every_field_in_epoch_order) {
    trajectory_metadata m;
    // The full file declares every one of the 28 fields, and field k maps to column k + 1.
    m.parse(data_dir + "full_28.meta");
    EXPECT_EQ(m.no_header_rows, 2);
    EXPECT_EQ(m.no_footer_rows, 0);
    EXPECT_EQ(m.no_total_cols, 28);
    for (int k = 0; k < 28; ++k) EXPECT_EQ(m.column_of_field(k), k + 1) << "field " << k;
    EXPECT_EQ(m.units_time.value_or(""), "s");
    EXPECT_EQ(m.units_pos[2].value_or(""), "m");
    EXPECT_EQ(m.units_att[0], "deg");
}

TEST_F(metadata_file_test, the_six_mandatory_tags_alone_are_accepted) {
    trajectory_metadata m;
    m.parse(write(mandatory_only));
    EXPECT_EQ(m.no_header_rows, 1);
    EXPECT_EQ(m.no_footer_rows, 0);
    EXPECT_EQ(m.no_total_cols, 4);
    EXPECT_EQ(m.col_time, 1);
    EXPECT_EQ(m.cols_pos[2], 4);
    // Fields without a tag report a column below 1, while their units fall back to defaults such
    // as m*s-1 for velocity and rad for attitude.
    for (int k = 4; k < 28; ++k) EXPECT_LT(m.column_of_field(k), 1) << "field " << k;
    EXPECT_EQ(m.units_vel[0], "m*s-1");
    EXPECT_EQ(m.units_att[2], "rad");
}

TEST_F(metadata_file_test, layout_and_conversion_rules) {
    trajectory_metadata m;
    // Tags in any order, several on one line, tabs; "12x" reads as 12 and "+3" as 3.
    m.parse(
        write("UNITS_POS deg deg m\tUNITS_TIME s COLS_POS 2 3 4\n\n  COL_TIME 1 NO_TOTAL_COLS 12x\n"
              "NO_HEADER_ROWS +3 NO_FOOTER_ROWS -1 COLS_COR_POS 40 41 42"));
    EXPECT_EQ(m.no_total_cols, 12);
    EXPECT_EQ(m.no_header_rows, 3);
    // A negative footer count is stored as given, not rejected. The text also ends without a
    // newline, and its last tag is still read.
    EXPECT_EQ(m.no_footer_rows, -1);
    EXPECT_EQ(m.cols_cor_pos[0], 40);  // correlation columns are not checked against the record width
}

// Each description must start with the case's prefix. A mandatory tag given twice gets the same
// "incomplete" message as a missing one. "." and "-" are refused as separator or comment because
// they can appear inside numbers. In the last case, COL_TIME 4 with week_seconds reads the seconds
// from column 5, past the 4 columns.
TEST_F(metadata_file_test, malformed_files_are_rejected_with_their_reason) {
    const std::string base = mandatory_only;
    struct failure_case {
        const char* name;
        std::string text;
        std::string expected_start;
    } cases[] = {
        {"mandatory tag twice", base + "NO_HEADER_ROWS 1\n",
         "Incomplete metadata folder. All mandatory fields were not found"},
        {"COLS_POS missing", "NO_HEADER_ROWS 1\nNO_TOTAL_COLS 4\nCOL_TIME 1\nUNITS_TIME s\nUNITS_POS deg deg m\n",
         "Incomplete metadata folder. All mandatory fields were not found"},
        {"one tag twice and another missing",
         "NO_HEADER_ROWS 1\nNO_HEADER_ROWS 1\nNO_TOTAL_COLS 4\nCOL_TIME 1\nUNITS_TIME s\nUNITS_POS deg deg m\n",
         "Incomplete metadata folder. All mandatory fields were not found"},
        {"position column beyond the record",
         "NO_HEADER_ROWS 0\nNO_TOTAL_COLS 8\nCOL_TIME 1\nCOLS_POS 2 3 9\nUNITS_TIME s\nUNITS_POS deg deg m\n",
         "Invalid column index found at metadata file."},
        {"standard-deviation column beyond the record", base + "COLS_STD_ATT 2 3 5\n",
         "Invalid column index found at metadata file."},
        {"misspelt tag", base + "COLS_VELOCITY 1 2 3\n",
         "Error while parsing the trajectory metadata file. Unrecognised tag at trajectory metadata file."},
        {"lower-case tag", base + "cols_vel 1 2 3\n",
         "Error while parsing the trajectory metadata file. Unrecognised tag at trajectory metadata file."},
        {"word for a number",
         "NO_HEADER_ROWS 1\nNO_TOTAL_COLS four\nCOL_TIME 1\nCOLS_POS 2 3 4\nUNITS_TIME s\nUNITS_POS deg deg m\n",
         "Error while parsing the trajectory metadata file"},
        {"number beyond 32 bits", base + "NO_FOOTER_ROWS 99999999999\n",
         "Error while parsing the trajectory metadata file"},
        {"value missing at the end", base + "NO_FOOTER_ROWS", "Error while parsing the trajectory metadata file"},
        {"separator of two characters", base + "SEPARATOR ,,\n",
         "Error while parsing the trajectory metadata file. SEPARATOR takes one character"},
        {"separator that is part of a number", base + "SEPARATOR .\n",
         "Error while parsing the trajectory metadata file. SEPARATOR takes one character"},
        {"comment that is part of a number", base + "COMMENT -\n",
         "Error while parsing the trajectory metadata file. COMMENT takes one character"},
        {"separator equal to the comment", base + "SEPARATOR ;\nCOMMENT ;\n",
         "Error while parsing the trajectory metadata file. SEPARATOR and COMMENT must be different"},
        {"quaternion order unknown", base + "COLS_QUAT 1 2 3 4\nQUAT_ORDER wzyx\n",
         "Error while parsing the trajectory metadata file. QUAT_ORDER takes wxyz"},
        {"quaternion without its order", base + "COLS_QUAT 1 2 3 4\n",
         "Error while parsing the trajectory metadata file. COLS_QUAT needs QUAT_ORDER"},
        {"quaternion beside heading, pitch, roll", base + "COLS_ATT 2 3 4\nCOLS_QUAT 1 2 3 4\nQUAT_ORDER wxyz\n",
         "Error while parsing the trajectory metadata file. COLS_QUAT and COLS_ATT both give the attitude"},
        {"quaternion column beyond the record", base + "COLS_QUAT 2 3 4 9\nQUAT_ORDER xyzw\n",
         "Invalid column index found at metadata file."},
        {"standard deviations in a mix of units", base + "UNITS_STD_POS m deg m\n",
         "Error while parsing the trajectory metadata file. UNITS_STD_POS takes \"deg deg m\" or \"m m m\""},
        {"velocity axes unknown", base + "VEL_AXES NWU\n",
         "Error while parsing the trajectory metadata file. VEL_AXES takes ENU"},
        {"time format unknown", base + "TIME_FORMAT gps\n",
         "Error while parsing the trajectory metadata file. TIME_FORMAT takes seconds, week_seconds"},
        {"time scale unknown", base + "TIME_FORMAT datetime\nTIME_SCALE TAI\n",
         "Error while parsing the trajectory metadata file. TIME_SCALE takes GPST or UTC"},
        {"UTC of plain seconds", base + "TIME_SCALE UTC\n",
         "Error while parsing the trajectory metadata file. TIME_SCALE UTC needs a calendar stamp"},
        {"seconds of the week beyond the record",
         "NO_HEADER_ROWS 0\nNO_TOTAL_COLS 4\nCOL_TIME 4\nCOLS_POS 1 2 3\nUNITS_TIME s\nUNITS_POS deg deg m\n"
         "TIME_FORMAT week_seconds\n",
         "Invalid column index found at metadata file. (TIME_FORMAT week_seconds reads the seconds from column 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string description = parse_failure(c.text);
        EXPECT_TRUE(starts_with(description, c.expected_start)) << description;
    }
    // A value that is not a number is not reported as an unrecognised tag, and the column check runs
    // after parsing, without the parsing prefix.
    EXPECT_EQ(parse_failure(cases[7].text).find("Unrecognised tag"), std::string::npos);
    // These lines pick cases by index (7 is the word for a number, 3 the position column beyond
    // the record), so reordering the cases changes what they check.
    EXPECT_FALSE(starts_with(parse_failure(cases[3].text), "Error while parsing"));
}

TEST_F(metadata_file_test, separator_comment_and_quaternion_tags_and_comments_in_the_file) {
    // A comment line before any tag and '#' comments after values are accepted. QUAT_ORDER xyzw
    // leaves quat_scalar_first false.
    const trajectory_metadata m = parse("# a CSV export\n" + std::string(mandatory_only) +
                                        "SEPARATOR ;  # between fields\nCOMMENT %\nCOLS_QUAT 1 2 3 4 # w x y z\n"
                                        "QUAT_ORDER xyzw\n");
    EXPECT_EQ(m.separator, ';');
    EXPECT_EQ(m.comment, '%');
    EXPECT_TRUE(m.has_quaternion());
    EXPECT_EQ(m.cols_quat[3], 4);
    EXPECT_FALSE(m.quat_scalar_first);
    // Without the tags: blanks only, no comment lines, no quaternion.
    const trajectory_metadata plain = parse(mandatory_only);
    // '\0' for separator and comment stands for fields split by blanks and no comment character.
    EXPECT_EQ(plain.separator, '\0');
    EXPECT_EQ(plain.comment, '\0');
    EXPECT_FALSE(plain.has_quaternion());
}

TEST_F(metadata_file_test, unknown_tag_lists_the_accepted_tags) {
    // The description quotes the unknown tag and lists the accepted ones.
    const std::string description = parse_failure(std::string(mandatory_only) + "COLUMN_TIME 1\n");
    for (const char* tag : {"\"COLUMN_TIME\"", "NO_HEADER_ROWS", "SEPARATOR", "COMMENT", "COLS_QUAT", "QUAT_ORDER",
                            "UNITS_ATT"})
        EXPECT_NE(description.find(tag), std::string::npos) << tag << " in " << description;
}

TEST_F(metadata_file_test, missing_file_cannot_be_opened) {
    trajectory_metadata m;
    try {
        // A missing file fails at opening, with its own prefix, before any tag is read.
        m.parse(dir.file("absent.meta"));
        FAIL() << "no failure";
    } catch (const e_any& e) {
        EXPECT_TRUE(
            starts_with(e._description(), "Unable to open the input stream of the trajectory metadata file"));
    }
}

// check_metadata, through the general reader that owns the metadata, and the run plan made from what it
// finds the file carries.
class metadata_check_test : public metadata_file_test {
protected:
    // Opens a reader on a one-line data file with the given metadata, checks it and makes the run's plan
    // with it as the input trajectory or as the reference.
    void check(const std::string& metadata_text, bool is_reference) {
        const std::string data = dir.file("data.txt");
        // The values 1 to 19 fill the 19 columns that `header` declares, so every column index up
        // to 19 has data.
        std::ofstream(data) << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n";
        pathscore_general_reader reader(data, "text", write(metadata_text));
        reader.open();
        // check_metadata returns what the columns carry. For a reference it is passed as the third
        // argument, with external_assessment_ON_ set and a default input_contents for the
        // trajectory; otherwise it becomes the trajectory's contents. emplace rebuilds the plan on
        // each call.
        const input_contents carried = reader.check_metadata(frame_code::LPH_ENU_HPR);
        if (is_reference) {
            options.external_assessment_ON_ = true;
            plan.emplace(options, input_contents(), &carried, &report);
        } else {
            plan.emplace(options, carried, nullptr, &report);
        }
    }

    // Description of the report's i-th item, or "" when it has none.
    std::string warning(int i) const { return report.get_item(i).get_description().value_or(""); }

    pathscore_options options;
    err_report report{"check.err"};
    std::optional<run_plan> plan;
};

// Time and position only, in 19 columns; each test appends the optional tags it needs.
const std::string header =
    "NO_HEADER_ROWS 0 NO_TOTAL_COLS 19 COL_TIME 1 COLS_POS 2 3 4 UNITS_TIME s UNITS_POS deg deg m ";

// With every group complete nothing is logged, the status stays SUCCESS and the planned options
// keep every switch on.
TEST_F(metadata_check_test, complete_metadata_changes_nothing) {
    options.velocity_stat_ON_ = options.attitude_plotting_ON_ = options.Cxx_analysis_ON_ = true;
    check(header +
              "COLS_VEL 5 6 7 COLS_ATT 8 9 10 COLS_STD_POS 11 12 13 COLS_STD_VEL 14 15 16 COLS_STD_ATT 17 18 19",
          false);
    EXPECT_EQ(report.get_item_count(), 0);
    EXPECT_EQ(report.get_status(), "SUCCESS");
    const pathscore_options& planned = plan->options();
    EXPECT_TRUE(planned.velocity_stat_ON_ && planned.attitude_plotting_ON_ && planned.Cxx_analysis_ON_);
    EXPECT_TRUE(plan->trajectory().std_position() && plan->trajectory().std_velocity &&
                plan->trajectory().std_attitude);
}

// -1 marks an absent column, so velocity and attitude are incomplete and no standard-deviation
// group is whole. The plan turns off both stat and plotting for each group, zeroes the
// trajectory's boresight and clears the standard-deviation flags. Warnings come in the order
// attitude, velocity, standard deviations, and the caller's options stay untouched.
TEST_F(metadata_check_test, trajectory_analyses_without_columns_are_switched_off_with_warnings) {
    options.velocity_stat_ON_ = options.velocity_plotting_ON_ = true;
    options.attitude_stat_ON_ = options.attitude_plotting_ON_ = true;
    options.Cxx_analysis_ON_ = true;
    options.trajectory_boresight_[0] = 5.0;
    // Velocity without its third column, attitude without its second, no complete standard deviations.
    check(header + "COLS_VEL 5 6 -1 COLS_ATT 8 -1 10 COLS_STD_POS 11 12 -1", false);

    ASSERT_EQ(report.get_item_count(), 3);
    EXPECT_EQ(
        warning(0),
        "Attitude analysis set ON, but there is a missing or incorrect attitude value in the metadata file.");
    EXPECT_EQ(
        warning(1),
        "Velocity analysis set ON, but there is a missing or incorrect velocity value in the metadata file.");
    EXPECT_EQ(warning(2),
              "Standard deviations analysis requested, but no standard deviation metadata values were provided.");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(report.get_item(i).get_status().value_or(""), "WARN");
        EXPECT_EQ(report.get_item(i).get_origin().value_or(""), "pathscore_general_reader.check_metadata");
    }
    EXPECT_EQ(report.get_status(), "WARN");
    const pathscore_options& planned = plan->options();
    EXPECT_FALSE(planned.velocity_stat_ON_ || planned.velocity_plotting_ON_);
    EXPECT_FALSE(planned.attitude_stat_ON_ || planned.attitude_plotting_ON_);
    EXPECT_FALSE(planned.Cxx_analysis_ON_);
    EXPECT_EQ(plan->conversion_of(false).boresight[0], 0.0);
    EXPECT_FALSE(plan->trajectory().std_position());
    EXPECT_FALSE(plan->trajectory().std_velocity);
    EXPECT_FALSE(plan->trajectory().std_attitude);
    // The options stay as they were read.
    EXPECT_TRUE(options.velocity_stat_ON_ && options.attitude_stat_ON_ && options.Cxx_analysis_ON_);
    EXPECT_EQ(options.trajectory_boresight_[0], 5.0);
}

// Only the complete velocity group is flagged, and it alone keeps the covariance analysis on.
TEST_F(metadata_check_test, standard_deviations_follow_each_group) {
    options.Cxx_analysis_ON_ = true;
    check(header + "COLS_STD_VEL 14 15 16", false);
    EXPECT_EQ(report.get_item_count(), 0);  // one complete group is enough for the covariance analysis
    EXPECT_TRUE(plan->options().Cxx_analysis_ON_);
    EXPECT_FALSE(plan->trajectory().std_position());
    EXPECT_TRUE(plan->trajectory().std_velocity);
    EXPECT_FALSE(plan->trajectory().std_attitude);
}

// A -1 in the third attitude column is accepted here, while a -1 in the second column switches
// attitude off in the test above.
TEST_F(metadata_check_test, attitude_needs_only_its_first_two_columns) {
    options.attitude_stat_ON_ = true;
    check(header + "COLS_ATT 5 6 -1", false);
    EXPECT_EQ(report.get_item_count(), 0);
    EXPECT_TRUE(plan->options().attitude_stat_ON_);
}

// Only attitude and velocity are checked for a reference. Enabling one of stat or plotting turns
// off both, and the reference conversion's boresight is zeroed.
TEST_F(metadata_check_test, reference_comparisons_without_columns_are_switched_off) {
    options.ext_attitude_plotting_ON_ = true;
    options.ext_velocity_stat_ON_ = true;
    options.ref_sol_boresight_[2] = 1.0;
    options.Cxx_analysis_ON_ = true;
    check(header, true);
    ASSERT_EQ(report.get_item_count(), 2);
    EXPECT_EQ(
        warning(0),
        "Comparision with reference attitude set ON, but there is a missing or incorrect attitude value in the "
        "metadata file.");
    EXPECT_EQ(
        warning(1),
        "Comparision with reference velocity set ON, but there is a missing or incorrect velocity value in the "
        "metadata file.");
    const pathscore_options& planned = plan->options();
    EXPECT_FALSE(planned.ext_attitude_stat_ON_ || planned.ext_attitude_plotting_ON_);
    EXPECT_FALSE(planned.ext_velocity_stat_ON_ || planned.ext_velocity_plotting_ON_);
    EXPECT_EQ(plan->conversion_of(true).boresight[2], 0.0);
    // Nothing else is checked for a reference.
    EXPECT_TRUE(planned.Cxx_analysis_ON_);
    EXPECT_TRUE(plan->trajectory().std_position());
}

// Time column 0, time column 20 past the 19 columns, and a position column of -1 all fail with the
// same message. The try covers the whole of check, so the throw may come from construction, open
// or check_metadata.
TEST_F(metadata_check_test, time_and_position_columns_must_lie_in_the_record) {
    for (const std::string& text :
         {std::string("NO_HEADER_ROWS 0 NO_TOTAL_COLS 19 COL_TIME 0 COLS_POS 2 3 4 UNITS_TIME s UNITS_POS a b c"),
          std::string("NO_HEADER_ROWS 0 NO_TOTAL_COLS 19 COL_TIME 20 COLS_POS 2 3 4 UNITS_TIME s UNITS_POS a b c"),
          std::string(
              "NO_HEADER_ROWS 0 NO_TOTAL_COLS 19 COL_TIME 1 COLS_POS 2 -1 4 UNITS_TIME s UNITS_POS a b c")}) {
        SCOPED_TRACE(text);
        try {
            check(text, false);
            ADD_FAILURE() << "no failure";
        } catch (const e_any& e) {
            EXPECT_TRUE(starts_with(e._description(),
                                    "Time or position metadata indexes are not valid. Check the metadata file."))
                << e._description();
        }
    }
}

}  // namespace
