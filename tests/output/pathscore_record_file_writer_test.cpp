/*
 * Exercises pathscore_record_file_writer, which turns per-epoch results into speed, differences,
 * normalized-difference and integrity record files named after an output base plus a suffix. Each
 * test sets pathscore_options, builds a run_plan from them and calls initialize. It then calls the
 * write_* methods or the epoch_sink entry points, then close, and reads the files back only after
 * close. The fixture sends every output to a fresh temporary directory, with text output in the
 * NED_NED_HPR frame, and each test changes only the switches it needs. Expected text is spelt out
 * byte for byte, including each record's three-space separators and trailing spaces.
 */
#include "output/pathscore_record_file_writer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fault_injection.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "e_any.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Speed file header. The records under it hold the time with five decimals, five spaces, then the
// speed with ten decimals, so 12.5 and 3.25 become 12.50000     3.2500000000.
const char* const speed_header =
    "#*********************************\n"
    "#**         SPEED VALUES        **\n"
    "#*********************************\n"
    "\n"
    "#  TIME(s)    |   SPEED(m/s) |\n";

// Differences header for the NED_NED_HPR frame: thirteen labelled columns, being the time, nine
// differences and three distances.
const char* const differences_header_NED =
    "#*********************************\n"
    "#**  TRAJECTORIES DIFFERENCES   **\n"
    "#*********************************\n"
    "\n"
    "#     TIME(s) |      N(m)      |      E(m)       |       D(m)     |     VN(m/s)    |     VE(m/s)    |"
    "     VD(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |   DIST_POS(m)  |  DIST_VEL(m/s) |"
    "  DIST_ATT(deg) |\n";

// Same banner for LPH_ENU_HPR. Only the position and velocity labels differ, with velocity taken
// east, north, up.
const char* const differences_header_LPH =
    "#*********************************\n"
    "#**  TRAJECTORIES DIFFERENCES   **\n"
    "#*********************************\n"
    "\n"
    "#     TIME(s) |      LAT(m)    |     LON(m)      |      HEI(m)    |     VE(m/s)    |     VN(m/s)    |"
    "     VU(m/s)    |    HEAD(deg)   |   PITCH(deg)   |    ROLL(deg)   |   DIST_POS(m)  |  DIST_VEL(m/s) |"
    "  DIST_ATT(deg) |\n";

// Header of the file of differences normalized by the protection level G. Its last line is the one
// the column-order test splits on '|'.
const char* const normalized_G_header =
    "#*****************************************************************\n"
    "#**  TRAJECTORIES G NORMALIZED DIFFERENCES (Protection Level)   **\n"
    "#*****************************************************************\n"
    "\n"
    "#  TIME (s)   |   N*inv[G](1/m)  |  E*inv[G](1/m) |  D*inv[G](1/m)  | DIST_POS*inv[G](1/m) |\n";

// Counterpart for the alarm limit H, with the same column layout as the G header.
const char* const normalized_H_header =
    "#************************************************************\n"
    "#**  TRAJECTORIES H NORMALIZED DIFFERENCES (Alarm Limit)   **\n"
    "#************************************************************\n"
    "\n"
    "#  TIME (s)   |   N*inv[H](1/m)  |  E*inv[H](1/m) |  D*inv[H](1/m)  | DIST_POS*inv[H](1/m) |\n";

// Integrity header, whose column line names ten values: time, three eigenvalues, three error
// estimates and three reference differences.
const char* const integrity_header =
    "#************************************************************\n"
    "#**              TRAJECTORIES INTEGRITY VALUES             **\n"
    "#************************************************************\n"
    "\n"
    "# This file contains the dominant eigenvalues of the K Matrix. If this Matrix \n"
    "# dominant eigenvalue is lower or equal to 1, it is verified that the G Matrix\n"
    "# (Protection Levels) is contained by the H Matrix (Alarm Limits), thus our   \n"
    "# integrity specification is verified \n"
    "#\n"
    "# It also contains the estimates of error of the North, East and Down parameters,\n"
    "# and the North, East and Down differences if available.\n"
    "\n"
    "#     TIME(s) | NED Eig. (3D)   | NE Eig.(Horiz.)|D Eig.(Vertical)|N Error Estim. | E Error Estim. |"
    " D Error Estim. | N Ref. Diff.   | E Ref. Diff.   | D Ref. Diff.   |\n";

/// A differences result: time 100.25 and the nine differences below.
tPVA_epoch sample_result() {
    // Fields 1 to 9 hold the differences in record order. A written record shows them between the
    // time and the three distances the caller passes separately.
    tPVA_epoch r;
    r.time = 100.25;
    const double differences[9] = {1.5, -2.25, 0.125, 10.0, -0.5, 0.0625, 359.875, -1.75, 0.001};
    for (int k = 0; k < 9; ++k) r.field(k + 1) = differences[k];
    r.std_pos[0] = 99.0;  // not part of the record
    return r;
}

// Expected text record for sample_result with distances 1, 2, 3: the time in %.6f, then each of
// the twelve values in %.12f followed by three spaces, so the line ends with three spaces before
// the newline.
const char* const sample_result_line =
    "100.250000   1.500000000000   -2.250000000000   0.125000000000   10.000000000000   -0.500000000000   "
    "0.062500000000   359.875000000000   -1.750000000000   0.001000000000   1.000000000000   2.000000000000   "
    "3.000000000000   \n";

// Reads a binary output file as doubles in the machine's byte order. A trailing part shorter than
// eight bytes is dropped by the integer division, which is why the binary tests also check
// file_size.
std::vector<double> read_doubles(const std::string& path) {
    const std::string bytes = test_support::read_text(path);
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

// Gives each test its own temp_dir, options and default-constructed writer. Nothing here closes
// writer_, so each test closes it itself before reading files.
class record_file_writer_test : public ::testing::Test {
protected:
    // Starts every test from text output in the NED frame, the one frame the normalized and
    // integrity files accept, with every record switch at its default.
    void SetUp() override {
        options_.set_output_file(base());
        options_.set_output_type("PS_text_file");
        options_.set_output_CRF("NED_NED_HPR");
    }

    // Output base inside the temporary directory; the writer appends suffixes such as _SPEED.txt
    // to it.
    std::string base() const { return dir_.file("run"); }
    std::string path(const char* suffix) const { return base() + suffix; }
    std::string content(const char* suffix) const { return test_support::read_text(path(suffix)); }
    bool exists(const char* suffix) const { return fs::exists(path(suffix)); }

    test_support::temp_dir dir_;
    pathscore_options options_;
    pathscore_record_file_writer writer_;
};

}  // namespace

TEST_F(record_file_writer_test, speed_file_header_and_records) {
    options_.velocity_speed_ON_ = true;
    writer_.initialize(run_plan(options_));
    writer_.write_speed(12.5, 3.25);
    // -0.000001 rounds to zero at five decimals but keeps its minus sign, as %.5f does; 1/3 is
    // rounded to ten decimals.
    writer_.write_speed(-0.000001, 1.0 / 3.0);
    writer_.close();
    EXPECT_EQ(content("_SPEED.txt"), std::string(speed_header) +
                                         "12.50000     3.2500000000\n"
                                         "-0.00000     0.3333333333\n");
    // With external_assessment_ON_ left false, no differences file is created at all, not even an
    // empty one.
    EXPECT_FALSE(exists("_DIFF.txt"));  // no external assessment
}

TEST_F(record_file_writer_test, differences_header_of_each_output_frame) {
    // A frame with no column labels still gets the three banner lines and the blank line, followed
    // by an empty line where the labels would be.
    const char* const banner_only =
        "#*********************************\n"
        "#**  TRAJECTORIES DIFFERENCES   **\n"
        "#*********************************\n"
        "\n"
        "\n";  // any other frame: an empty column header line
    struct frame_case {
        const char* frame;
        const char* header;
    };
    const frame_case cases[] = {{"NED_NED_HPR", differences_header_NED},
                                {"LPH_ENU_HPR", differences_header_LPH},
                                {"ECEF_ECEF_EXP", banner_only}};
    for (const frame_case& c : cases) {
        SCOPED_TRACE(c.frame);
        options_.set_output_CRF(c.frame);
        options_.external_assessment_ON_ = true;
        // A fresh writer for each frame. Each case's initialize reopens _DIFF.txt, and the file
        // then holds only that case's header.
        pathscore_record_file_writer writer;
        writer.initialize(run_plan(options_));
        writer.close();
        EXPECT_EQ(content("_DIFF.txt"), c.header);
        EXPECT_TRUE(writer.is_differences_enabled());
    }
}

TEST_F(record_file_writer_test, differences_text_record) {
    options_.external_assessment_ON_ = true;
    writer_.initialize(run_plan(options_));
    // The distances 1, 2, 3 become the last three columns, after the nine differences.
    writer_.write_differences(sample_result(), {1.0, 2.0, 3.0});
    writer_.close();
    EXPECT_EQ(content("_DIFF.txt"), std::string(differences_header_NED) + sample_result_line);
}

TEST_F(record_file_writer_test, normalized_and_integrity_text_records) {
    options_.external_assessment_ON_ = true;
    options_.normalized_differences_H_ON_ = true;
    options_.normalized_differences_G_ON_ = true;
    options_.availability_test_ON_ = true;
    writer_.initialize(run_plan(options_));
    // 2.0768 shows the twelve-decimal padding: it prints as 2.076800000000.
    writer_.write_normalized_differences_H(1.0, {0.5, -0.25, 2.0}, 2.0768);
    // -1e-7 keeps its digits at twelve decimals as -0.000000100000, and 1e6 is printed in fixed
    // notation, not in exponent form.
    writer_.write_normalized_differences_G(2.5, {-1e-7, 1234.5, 0.0}, 1e6);
    writer_.write_integrity(7.5, {0.5, 0.25, 0.125}, {4.0, 9.0, 0.25}, {0.1, -0.2, 0.3});
    writer_.close();

    EXPECT_EQ(content("_DIFF_NORM_H.txt"),
              std::string(normalized_H_header) +
                  "1.000000   0.500000000000   -0.250000000000   2.000000000000   2.076800000000   \n");
    EXPECT_EQ(content("_DIFF_NORM_G.txt"),
              std::string(normalized_G_header) +
                  "2.500000   -0.000000100000   1234.500000000000   0.000000000000   1000000.000000000000   \n");
    // error estimates are the square roots of the covariance diagonal: 2, 3, 0.5
    EXPECT_EQ(content("_INTEGRITY.txt"),
              std::string(integrity_header) +
                  "7.500000   0.500000000000   0.250000000000   0.125000000000   2.000000000000   "
                  "3.000000000000   0.500000000000   0.100000000000   -0.200000000000   0.300000000000   \n");
    // No write_differences call was made, so the differences file holds only the header that
    // initialize wrote.
    EXPECT_EQ(content("_DIFF.txt"), differences_header_NED);
}

// Regression: the normalized files' headers read N | D | E over columns North, East, Down (the order of the
// comparer's vector), and gave their unit as metres: a difference over an alarm limit or protection level
// squared (m²) is in 1/m.
TEST_F(record_file_writer_test, normalized_headers_name_the_columns_in_the_order_of_the_data) {
    options_.external_assessment_ON_ = true;
    options_.normalized_differences_H_ON_ = true;
    options_.normalized_differences_G_ON_ = true;
    writer_.initialize(run_plan(options_));
    writer_.close();
    // Both normalized files must pass the same column checks.
    for (const char* suffix : {"_DIFF_NORM_H.txt", "_DIFF_NORM_G.txt"}) {
        const std::string header = content(suffix);
        std::string columns = header;
        // Keeps only the column line, dropping the banner lines above it.
        columns = columns.substr(columns.rfind("#  TIME"));
        std::vector<std::string> labels;
        // Collects the text between each pair of consecutive bars. The TIME label before the first
        // bar and the newline after the last bar are therefore not counted, which leaves the N, E,
        // D and DIST_POS columns.
        for (std::size_t at = columns.find('|'); at != std::string::npos && at + 1 < columns.size();) {
            const std::size_t next = columns.find('|', at + 1);
            if (next == std::string::npos) break;
            std::string label = columns.substr(at + 1, next - at - 1);
            // Only leading spaces are trimmed, so labels[k][0] is the first letter of the column
            // name.
            label.erase(0, label.find_first_not_of(' '));
            labels.push_back(label);
            at = next;
        }
        ASSERT_EQ(labels.size(), 4u) << header;
        EXPECT_EQ(labels[0][0], 'N') << header;
        EXPECT_EQ(labels[1][0], 'E') << header;
        EXPECT_EQ(labels[2][0], 'D') << header;
        for (const std::string& label : labels) EXPECT_NE(label.find("(1/m)"), std::string::npos) << label;
    }
}

TEST_F(record_file_writer_test, text_numbers_match_printf) {
    // The record text must be what "%.6f" and "%.12f" print, ties, signs and non-finite values included.
    const double tricky[] = {0.5e-12,
                             2.5e-12,
                             -0.0,
                             1e-13,
                             123456789.0000005,
                             -5e-7,
                             1e22,
                             -1e300,
                             0.1 + 0.2,
                             2.0 / 3.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             std::sqrt(-1.0)};
    options_.external_assessment_ON_ = true;
    options_.normalized_differences_H_ON_ = true;
    writer_.initialize(run_plan(options_));
    std::string expected = normalized_H_header;
    for (double v : tricky) {
        // Each value goes into every column, negated in the second and scaled in the third and
        // fifth. Signs, tiny values that round to zero, values with hundreds of integer digits,
        // and NaN or infinity thus all pass through the same formatting.
        writer_.write_normalized_differences_H(v, {v, -v, v * 1e-6}, v * 3.0);
        // 4096 bytes holds the widest line, since -1e300 and 3e300 in %.12f take over 300
        // characters each.
        char line[4096];
        // snprintf with the same formats gives the reference text. Whatever the C library prints
        // for NaN, negative zero or infinity is what the writer must print too.
        std::snprintf(line, sizeof line, "%.6f   %.12f   %.12f   %.12f   %.12f   \n", v, v, -v, v * 1e-6, v * 3.0);
        expected += line;
    }
    writer_.close();
    EXPECT_EQ(content("_DIFF_NORM_H.txt"), expected);
}

TEST_F(record_file_writer_test, binary_speed_and_differences_records) {
    options_.set_output_type("PS_binary_file");
    options_.velocity_speed_ON_ = true;
    options_.external_assessment_ON_ = true;
    writer_.initialize(run_plan(options_));
    writer_.write_speed(1.5, 2.75);
    writer_.write_speed(1.625, 0.0);
    writer_.write_differences(sample_result(), {1.0, 2.0, 3.0});
    writer_.close();

    // Binary records carry no header or separators: two speed records of two doubles each make 32
    // bytes.
    EXPECT_EQ(fs::file_size(path("_SPEED.bin")), 2u * 2u * 8u);
    EXPECT_EQ(read_doubles(path("_SPEED.bin")), (std::vector<double>{1.5, 2.75, 1.625, 0.0}));
    // One differences record is thirteen doubles, or 104 bytes: the time, nine differences and
    // three distances.
    EXPECT_EQ(fs::file_size(path("_DIFF.bin")), 13u * 8u);
    EXPECT_EQ(read_doubles(path("_DIFF.bin")), (std::vector<double>{100.25, 1.5, -2.25, 0.125, 10.0, -0.5, 0.0625,
                                                                    359.875, -1.75, 0.001, 1.0, 2.0, 3.0}));
    // With the binary type these two files are written only as .bin, with no text copy alongside.
    EXPECT_FALSE(exists("_SPEED.txt"));
    EXPECT_FALSE(exists("_DIFF.txt"));
}

TEST_F(record_file_writer_test, binary_type_keeps_normalized_and_integrity_files_in_text) {
    options_.set_output_type("PS_binary_file");
    options_.external_assessment_ON_ = true;
    options_.normalized_differences_H_ON_ = true;
    options_.normalized_differences_G_ON_ = true;
    // stanford_plotting_ON_ enables the integrity file here, with availability_test_ON_ left off.
    options_.stanford_plotting_ON_ = true;
    writer_.initialize(run_plan(options_));
    writer_.write_differences(sample_result(), {1.0, 2.0, 3.0});
    writer_.write_normalized_differences_H(1.0, {0.5, -0.25, 2.0}, 2.0768);
    writer_.write_normalized_differences_G(1.0, {0.5, -0.25, 2.0}, 2.0768);
    writer_.write_integrity(7.5, {0.5, 0.25, 0.125}, {4.0, 9.0, 0.25}, {0.1, -0.2, 0.3});
    writer_.close();

    const std::string normalized_line =
        "1.000000   0.500000000000   -0.250000000000   2.000000000000   2.076800000000   \n";
    EXPECT_EQ(fs::file_size(path("_DIFF.bin")), 13u * 8u);
    EXPECT_EQ(content("_DIFF_NORM_H.txt"), normalized_H_header + normalized_line);
    EXPECT_EQ(content("_DIFF_NORM_G.txt"), normalized_G_header + normalized_line);
    // For integrity only the header is compared, as a prefix of the file.
    EXPECT_EQ(content("_INTEGRITY.txt").substr(0, std::strlen(integrity_header)), integrity_header);
    // None of the normalized or integrity files gets a binary twin, and the differences stay
    // binary only.
    for (const char* absent : {"_DIFF.txt", "_DIFF_NORM_H.bin", "_DIFF_NORM_G.bin", "_INTEGRITY.bin"}) {
        EXPECT_FALSE(exists(absent)) << absent;
    }
}

TEST_F(record_file_writer_test, files_follow_their_switches) {
    options_.external_assessment_ON_ = true;
    options_.normalized_differences_G_ON_ = true;
    writer_.initialize(run_plan(options_));
    writer_.write_normalized_differences_H(1.0, {1, 2, 3}, 4.0);  // not enabled: nothing
    // Integrity is off because neither availability_test_ON_ nor stanford_plotting_ON_ is set, so
    // this call writes nothing.
    writer_.write_integrity(1.0, {1, 2, 3}, {1, 1, 1}, {1, 1, 1});
    // velocity_speed_ON_ is left false, so this speed record is dropped too.
    writer_.write_speed(1.0, 2.0);
    writer_.close();
    // The is_*_enabled queries still answer after close.
    EXPECT_TRUE(writer_.is_normalized_G_enabled());
    EXPECT_FALSE(writer_.is_normalized_H_enabled());
    EXPECT_FALSE(writer_.is_integrity_enabled());
    EXPECT_FALSE(writer_.is_speed_enabled());
    EXPECT_TRUE(exists("_DIFF_NORM_G.txt"));
    for (const char* absent : {"_DIFF_NORM_H.txt", "_INTEGRITY.txt", "_SPEED.txt"}) {
        EXPECT_FALSE(exists(absent)) << absent;
    }
}

// As one of the processor's outputs: the speed of an analysed epoch, and of a compared epoch each record it has.
TEST_F(record_file_writer_test, epochs_handed_as_a_sink_write_the_records_they_carry) {
    options_.velocity_speed_ON_ = true;
    options_.external_assessment_ON_ = true;
    options_.normalized_differences_H_ON_ = true;
    options_.normalized_differences_G_ON_ = true;
    options_.availability_test_ON_ = true;
    writer_.initialize(run_plan(options_));
    // Records reach the writer through the epoch_sink interface, the way the processor hands them
    // over.
    epoch_sink& outputs = writer_;

    const tPVA_epoch result = sample_result();
    outputs.trajectory_epoch(result, std::nullopt);  // speed not analysed: no record
    // A speed value writes one speed record stamped with the epoch time, 100.25.
    outputs.trajectory_epoch(result, 2.5);
    compared_epoch c;
    // Both pointers refer to the same epoch, so the differences record uses sample_result's time
    // and fields.
    c.input = &result;
    c.differences = &result;
    c.distances[0] = 1.0;
    c.has_normalized_H = true;
    c.normalized_H[0] = 0.5;
    c.normalized_H_distance = 0.5;
    c.has_integrity = true;
    c.protection_diagonal[0] = c.protection_diagonal[1] = c.protection_diagonal[2] = 4.0;
    outputs.compared(c);  // no protection level: no G-normalized record
    c.has_normalized_G = true;
    outputs.compared(c);
    writer_.close();

    // Counts the lines that start with the sample time. Each record follows a newline because the
    // header ends with one, and ++at moves past the match so the search goes on.
    const auto records = [this](const char* suffix) {
        const std::string text = content(suffix);
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = text.find("\n100.250000   ", at)) != std::string::npos; ++at) ++lines;
        return lines;
    };
    EXPECT_EQ(content("_SPEED.txt"), std::string(speed_header) + "100.25000     2.5000000000\n");
    // Both compared calls write a differences, H-normalized and integrity record. Only the second,
    // with has_normalized_G set, writes a G-normalized one.
    EXPECT_EQ(records("_DIFF.txt"), 2u);
    EXPECT_EQ(records("_DIFF_NORM_H.txt"), 2u);
    EXPECT_EQ(records("_DIFF_NORM_G.txt"), 1u);
    EXPECT_EQ(records("_INTEGRITY.txt"), 2u);
    // The protection levels are the square roots of the diagonal the comparison hands over.
    EXPECT_NE(content("_INTEGRITY.txt").find("   2.000000000000   2.000000000000   2.000000000000   "),
              std::string::npos);
}

TEST_F(record_file_writer_test, checks_that_need_the_NED_output_frame) {
    // Each case turns on one option that needs the NED frame while the frame is LPH_ENU_HPR.
    struct check_case {
        bool normalized_G, normalized_H, availability, stanford;
        const char* message;
    };
    const char* const normalized_message =
        "Normalized differences are not allowed if the output CS is not NED_NED_HPR.";
    const char* const integrity_message = "Integrity test is not allowed if the output CS is not NED_NED_HPR.";
    const check_case cases[] = {{true, false, false, false, normalized_message},
                                {false, true, false, false, normalized_message},
                                {false, false, true, false, integrity_message},
                                {false, false, false, true, integrity_message}};
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.message);
        // A copy of the fixture options, so each case starts with only its own flag set.
        pathscore_options options = options_;
        options.set_output_CRF("LPH_ENU_HPR");
        options.external_assessment_ON_ = true;
        options.normalized_differences_G_ON_ = c.normalized_G;
        options.normalized_differences_H_ON_ = c.normalized_H;
        options.availability_test_ON_ = c.availability;
        options.stanford_plotting_ON_ = c.stanford;
        pathscore_record_file_writer writer;
        try {
            // initialize must throw, and the message text is compared exactly.
            writer.initialize(run_plan(options));
            ADD_FAILURE() << "no exception";
        } catch (const e_any& e) {
            EXPECT_EQ(e._description(), c.message);
        }
        // close is called even after a failed initialize, and it must not throw.
        writer.close();
    }
}

TEST_F(record_file_writer_test, unknown_output_type_opens_nothing) {
    // An output type the writer does not recognise opens no file, while the switches still read as
    // enabled.
    options_.set_output_type("PS_xml_file");
    options_.velocity_speed_ON_ = true;
    options_.external_assessment_ON_ = true;
    options_.normalized_differences_H_ON_ = true;
    options_.availability_test_ON_ = true;
    writer_.initialize(run_plan(options_));
    // Writes aimed at files that were never opened are dropped without throwing.
    writer_.write_speed(1.0, 2.0);
    writer_.write_differences(sample_result(), {1, 2, 3});
    writer_.write_normalized_differences_H(1.0, {1, 2, 3}, 4.0);
    writer_.write_integrity(1.0, {1, 2, 3}, {1, 1, 1}, {1, 1, 1});
    writer_.close();
    EXPECT_TRUE(writer_.is_speed_enabled());
    // Nothing is created in the directory, not even an empty file.
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(record_file_writer_test, file_that_cannot_be_created_fails_initialisation) {
    // regression: a missing output folder used to lose every record silently and end the run as a success
    const std::string missing = dir_.file("no_such_folder/run");
    options_.set_output_file(missing);
    options_.velocity_speed_ON_ = true;
    try {
        writer_.initialize(run_plan(options_));
        // initialize throws e_IO, and its description names the full path of the file that failed
        // to open.
        FAIL() << "no exception";
    } catch (const e_IO& e) {
        EXPECT_NE(e._description().find(missing + "_SPEED.txt"), std::string::npos) << e._description();
    }
}

TEST_F(record_file_writer_test, write_failure_found_at_close_fails) {
    // a full disk: the first write to the file, when the buffer is flushed at close, fails as with no space
    // left (outputs are never written through a link, so /dev/full cannot stand in under an output's name)
    options_.velocity_speed_ON_ = true;
    writer_.initialize(run_plan(options_));
    writer_.write_speed(1.0, 2.0);
    // Makes a write fail with ENOSPC. It is armed after write_speed, so the record is still
    // buffered and the failure surfaces only when close flushes it.
    fault_injection::arm(fault_injection::operation::write, 1, ENOSPC);
    // Stderr is captured and then thrown away, which keeps whatever the failing close prints out
    // of the test output.
    testing::internal::CaptureStderr();
    try {
        writer_.close();
        ADD_FAILURE() << "no exception";
    } catch (const e_IO& e) {
        // The e_IO description names the file and includes the system text for ENOSPC.
        EXPECT_NE(e._description().find(path("_SPEED.txt")), std::string::npos) << e._description();
        EXPECT_NE(e._description().find("No space left on device"), std::string::npos) << e._description();
    }
    testing::internal::GetCapturedStderr();
    // Disarmed at the end so that later writes in the process behave normally.
    fault_injection::disarm();
}
