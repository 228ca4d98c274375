// Runs the real pathscore program on damaged options and data files: whatever a file holds, the run must end
// with exit code 2 and a "FATAL" item in a well-formed XML error report that says what is wrong and where.
//
// Each case copies the small complete run of tests/data/bad_input into a fresh folder, damages one thing and
// runs the program there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_command;
using test_support::temp_dir;
using test_support::without_privileges;
using test_support::write_text;

namespace {

const std::string exe = PATHSCORE_EXE;
const fs::path baseline = fs::path(PATHSCORE_TEST_DATA) / "bad_input";

// ---------------------------------------------------------------------------------------------------------
// Preparing a case

void copy_baseline(const fs::path& dir) {
    fs::copy(baseline, dir, fs::copy_options::recursive);
    fs::create_directory(dir / "out");
}

// Replaces the one occurrence of `from` in the file; a missing text means the baseline changed under the case.
void replace_in(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = read_text(file.string());
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    write_text(file.string(), text);
}

// Every switch of the external assessment of the baseline off: its reference is then ignored.
void switch_off_the_external_assessment(const fs::path& dir) {
    replace_in(dir / "options.xml", "        <position>\n          <stat_ON>YES", "        <position>\n          <stat_ON>NO");
    replace_in(dir / "options.xml", "        <velocity>\n          <stat_ON>YES", "        <velocity>\n          <stat_ON>NO");
}

// The baseline trajectory as little-endian doubles (7 columns: time, lat, lon, h, vE, vN, vU), with one value
// changed when `bad_record` is given.
std::string binary_trajectory(int bad_record = -1, int bad_column = 0, double bad_value = 0.0) {
    std::string bytes;
    for (int i = 0; i < 5; ++i) {
        const double record[7] = {100.0 + i, 41.0, 2.0 + 0.000012 * i, 100.0, 1.0, 0.0, 0.0};
        for (int c = 0; c < 7; ++c) {
            const double value = i == bad_record && c == bad_column ? bad_value : record[c];
            unsigned char le[8];
            std::uint64_t bits;
            std::memcpy(&bits, &value, 8);
            for (int b = 0; b < 8; ++b) le[b] = static_cast<unsigned char>(bits >> (8 * b));
            bytes.append(reinterpret_cast<const char*>(le), 8);
        }
    }
    return bytes;
}

void use_binary_trajectory(const fs::path& dir, const std::string& bytes) {
    write_text((dir / "data/trajectory.bin").string(), bytes);
    replace_in(dir / "options.xml", "\"general_text_file\" CS=\"LPH_ENU_HPR\">data/trajectory.txt",
               "\"general_binary_file\" CS=\"LPH_ENU_HPR\">data/trajectory.bin");
}

// ---------------------------------------------------------------------------------------------------------
// Reading the error report

// Whether the file is well-formed XML, by the parser the program itself uses for its options.
bool is_well_formed_xml(const std::string& text) {
    static const bool initialised = [] {
        xercesc::XMLPlatformUtils::Initialize();
        return true;
    }();
    (void)initialised;
    xercesc::XercesDOMParser parser;
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    parser.setLoadExternalDTD(false);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "error report");
    try {
        parser.parse(source);
    } catch (...) {
        return false;
    }
    return parser.getErrorCount() == 0;
}

// The text between "<tag> " and " </tag>" from `from` on, with the three escaped characters decoded.
std::string element(const std::string& text, const std::string& tag, std::size_t from = 0) {
    const std::string open = "<" + tag + "> ";
    const std::size_t start = text.find(open, from);
    if (start == std::string::npos) return "";
    const std::size_t end = text.find(" </" + tag + ">", start);
    std::string value = text.substr(start + open.size(), end - start - open.size());
    for (const auto& [entity, character] :
         {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (std::size_t at = value.find(entity); at != std::string::npos; at = value.find(entity, at + 1))
            value.replace(at, entity.size(), character);
    }
    return value;
}

struct report_item {
    std::string status;
    std::string description;
};

std::vector<report_item> items_of(const std::string& report) {
    std::vector<report_item> items;
    for (std::size_t at = report.find("<err_item>"); at != std::string::npos;
         at = report.find("<err_item>", at + 1)) {
        items.push_back({element(report, "status", at), element(report, "description", at)});
    }
    return items;
}

// ---------------------------------------------------------------------------------------------------------
// The table

struct bad_input_case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    int exit_code;
    const char* report_file;               // where the error report lands, relative to the run's folder
    const char* status;                    // the report's status
    std::vector<std::string> description;  // texts that one item of that status must carry; none: no item
};

void PrintTo(const bad_input_case& c, std::ostream* os) { *os << c.name; }

const char* const in_out = "out/Pathscore.err";  // the error device of the options
const char* const in_place = "Pathscore.err";    // options not read far enough to know the device
const std::string driver = "Caught exception while running the driver:\t";

const bad_input_case cases[] = {
    {"valid_baseline", [](const fs::path&) {}, 0, in_out, "SUCCESS", {}},
    {"nan_in_an_unmapped_column_is_ignored",
     [](const fs::path& d) {
         // An eighth column that no field takes, holding "nan" on every record.
         replace_in(d / "data/trajectory.meta", "NO_TOTAL_COLS 7", "NO_TOTAL_COLS 8");
         const std::string text = read_text((d / "data/trajectory.txt").string());
         std::string widened;
         for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
             widened += text.substr(start, end - start) + (start == 0 ? " flag\n" : " nan\n");
         write_text((d / "data/trajectory.txt").string(), widened);
     },
     0,
     in_out,
     "SUCCESS",
     {}},

    // Options file
    {"truncated_xml",
     [](const fs::path& d) {
         const std::string text = read_text((d / "options.xml").string());
         write_text((d / "options.xml").string(), text.substr(0, text.find("<trajectory_metadata>") + 12));
     },
     2,
     in_place,
     "FATAL",
     {driver + "Unable to parse the XML options file", "options.xml"}},
    {"options_file_is_a_folder",
     [](const fs::path& d) {
         fs::remove(d / "options.xml");
         fs::create_directory(d / "options.xml");
     },
     2,
     in_place,
     "FATAL",
     {driver + "Options file name not valid: options.xml"}},
    {"document_type_declaration_in_options",
     [](const fs::path& d) {
         replace_in(d / "options.xml", "<op_file_pathscore>",
                    "<!DOCTYPE op_file_pathscore [ <!ENTITY x \"y\"> ]>\n<op_file_pathscore>");
     },
     2,
     in_place,
     "FATAL",
     {driver + "Unable to parse the XML options file",
      "document type declarations (<!DOCTYPE ...>) are not accepted in an options file"}},
    {"seven_binary_bytes_as_options",
     [](const fs::path& d) {
         write_text((d / "options.xml").string(), std::string("\x00\xff\x01\x7f\x80\x0b\x1b", 7));
     },
     2,
     in_place,
     "FATAL",
     {driver + "Unable to parse the XML options file"}},

    // Metadata
    {"negative_column_count",
     [](const fs::path& d) { replace_in(d / "data/trajectory.meta", "NO_TOTAL_COLS 7", "NO_TOTAL_COLS -7"); },
     2,
     in_out,
     "FATAL",
     {driver + "Invalid column index found at metadata file.", "NO_TOTAL_COLS -7", "data/trajectory.meta"}},
    {"huge_header_row_count",
     [](const fs::path& d) {
         replace_in(d / "data/trajectory.meta", "NO_HEADER_ROWS 1", "NO_HEADER_ROWS 2147483647");
     },
     2,
     in_out,
     "FATAL",
     {driver + "Unable to reach initial trajectory epoch before the end of the input file"}},
    {"header_row_count_beyond_32_bits",
     [](const fs::path& d) {
         replace_in(d / "data/trajectory.meta", "NO_HEADER_ROWS 1", "NO_HEADER_ROWS 99999999999");
     },
     2,
     in_out,
     "FATAL",
     {driver + "Error while parsing the trajectory metadata file", "\"99999999999\" of tag NO_HEADER_ROWS"}},
    {"seven_binary_bytes_as_metadata",
     [](const fs::path& d) { write_text((d / "data/trajectory.meta").string(), "\x01\x02\x03\xff\xfe&<"); },
     2,
     in_out,
     "FATAL",
     {driver + "Error while parsing the trajectory metadata file. Unrecognised tag at trajectory metadata file.",
      "(tag \"\\x01\\x02\\x03\\xFF\\xFE&<\"; accepted tags: NO_HEADER_ROWS"}},
    {"metadata_missing",
     [](const fs::path& d) { fs::remove(d / "data/trajectory.meta"); },
     2,
     in_out,
     "FATAL",
     {"No metadata file is provided, or it is not valid (\"data/trajectory.meta\" does not exist; absolute path tried: "}},

    // Trajectory values
    {"nan_text_in_trajectory",
     [](const fs::path& d) { replace_in(d / "data/trajectory.txt", "2.000024", "nan"); },
     2,
     in_out,
     "FATAL",
     {driver + "Error while reading data file. Unrecognised value found",
      "(\"nan\" in column 3 of line 4 of data/trajectory.txt; not a finite number)"}},
    {"infinity_text_in_trajectory",
     [](const fs::path& d) {
         replace_in(d / "data/trajectory.txt", "103.0 41.000000 2.000036 100.0", "103.0 41.000000 2.000036 -inf");
     },
     2,
     in_out,
     "FATAL",
     {driver + "Error while reading data file. Unrecognised value found",
      "(\"-inf\" in column 4 of line 5 of data/trajectory.txt; not a finite number)"}},
    {"nan_time_in_reference",
     [](const fs::path& d) { replace_in(d / "data/reference.txt", "101.5 ", "NaN "); },
     2,
     in_out,
     "FATAL",
     {driver + "Error while reading data file. Unrecognised value found",
      "(\"NaN\" in column 1 of line 4 of data/reference.txt; not a finite number)"}},
    {"infinity_in_lumoto_trajectory",
     [](const fs::path& d) {
         std::string lumoto;
         for (int i = 0; i < 3; ++i)
             lumoto += std::to_string(100 + i) + " 41 2 100 1 0 0 0 0 0 " + (i == 1 ? "Infinity" : "0.1") +
                       " 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1\n";
         write_text((d / "data/trajectory.lumoto").string(), lumoto);
         replace_in(d / "options.xml", "\"general_text_file\" CS=\"LPH_ENU_HPR\">data/trajectory.txt",
                    "\"LUMOto_text_file\" CS=\"LPH_ENU_HPR\">data/trajectory.lumoto");
     },
     2,
     in_out,
     "FATAL",
     {driver + "Error while reading data file. Unrecognised value found",
      "(\"Infinity\" in column 11 of line 2 of data/trajectory.lumoto; not a finite number)"}},
    // Records are read number by number: one missing a number shifts the next, whose time goes back.
    {"lumoto_record_missing_a_number",
     [](const fs::path& d) {
         std::string lumoto;
         for (int i = 0; i < 5; ++i)
             lumoto += std::to_string(100 + i) + " 41 2 100 1 0 0 0 0 0 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1" +
                       (i == 1 ? "" : " 0.1") + "\n";
         write_text((d / "data/trajectory.lumoto").string(), lumoto);
         replace_in(d / "options.xml", "\"general_text_file\" CS=\"LPH_ENU_HPR\">data/trajectory.txt",
                    "\"LUMOto_text_file\" CS=\"LPH_ENU_HPR\">data/trajectory.lumoto");
     },
     2,
     in_out,
     "FATAL",
     {driver + "Trajectory times must increase: time 41 s at line 3 of data/trajectory.lumoto follows time 101 s"}},
    {"nan_in_binary_trajectory",
     [](const fs::path& d) { use_binary_trajectory(d, binary_trajectory(2, 3, std::nan(""))); },
     2,
     in_out,
     "FATAL",
     {driver + "Error while reading data file. Value is not a finite number",
      "(nan in column 4 of record 3 of data/trajectory.bin)"}},

    // Trajectory shape
    {"empty_trajectory",
     [](const fs::path& d) { write_text((d / "data/trajectory.txt").string(), ""); },
     2,
     in_out,
     "FATAL",
     {driver + "Unable to reach initial trajectory epoch before the end of the input file",
      "(data/trajectory.txt: it holds no records)"}},
    {"binary_trajectory_of_seven_bytes",
     [](const fs::path& d) { use_binary_trajectory(d, std::string("\x01\x02\x03\x04\x05\x06\x07", 7)); },
     2,
     in_out,
     "FATAL",
     {driver + "Unable to reach initial trajectory epoch before the end of the input file"}},
    {"empty_reference",
     [](const fs::path& d) { write_text((d / "data/reference.txt").string(), ""); },
     2,
     in_out,
     "FATAL",
     {driver + "Unable to reach initial reference trajectory epoch before the end of the input file",
      "No input epoch was compared with the reference (input from 100 s to 104 s, reference without any epoch)"}},
    {"reference_ending_before_the_input",
     [](const fs::path& d) {
         write_text((d / "data/reference.txt").string(),
                    "time lat lon h vE vN vU\n"
                    "90.5 41.000001 2.0 100.1 1.0 0.0 0.0\n"
                    "91.5 41.000001 2.0 100.1 1.0 0.0 0.0\n");
     },
     2,
     in_out,
     "FATAL",
     {driver + "Error while trying to align reference and input trajectory. Check reference trajectory file.",
      "(input from 100 s to 104 s, reference from 90.5 s to 91.5 s)"}},
    {"trajectory_time_going_backwards",
     [](const fs::path& d) { replace_in(d / "data/trajectory.txt", "\n102.0 ", "\n100.5 "); },
     2,
     in_out,
     "FATAL",
     {driver +
      "Trajectory times must increase: time 100.5 s at line 4 of data/trajectory.txt follows time 101 s"}},
    // A repeated time drops the later record with a warning; the run goes on.
    {"trajectory_time_repeated",
     [](const fs::path& d) { replace_in(d / "data/trajectory.txt", "\n102.0 ", "\n101.0 "); },
     0,
     in_out,
     "WARN",
     {"Repeated time stamps in data/trajectory.txt: 1 record",
      "(first dropped: line 4 of data/trajectory.txt, time 101 s)"}},
    {"binary_trajectory_time_going_backwards",
     [](const fs::path& d) { use_binary_trajectory(d, binary_trajectory(3, 0, 99.0)); },
     2,
     in_out,
     "FATAL",
     {driver + "Trajectory times must increase: time 99 s at record 4 of data/trajectory.bin follows time 102 s"}},
    {"reference_time_repeated",
     [](const fs::path& d) { replace_in(d / "data/reference.txt", "\n101.5 ", "\n100.5 "); },
     0,
     in_out,
     "WARN",
     {"Repeated time stamps in data/reference.txt: 1 record",
      "(first dropped: line 4 of data/reference.txt, time 100.5 s)"}},

    // Other input files
    {"reference_cannot_be_opened",
     [](const fs::path& d) {
         fs::remove(d / "data/reference.txt");
         fs::create_directory(d / "data/reference.txt");
     },
     2,
     in_out,
     "FATAL",
     {"Incorrect reference solution input file (\"data/reference.txt\" is a folder, not a file; absolute path tried: "}},
    {"residuals_file_missing",
     [](const fs::path& d) { fs::remove(d / "data/run.res"); },
     2,
     in_out,
     "FATAL",
     {"Incorrect residuals input file (\"data/run.res\" does not exist; absolute path tried: "}},
    {"residuals_file_named_with_xml_characters",
     [](const fs::path& d) { replace_in(d / "options.xml", "data/run.res", "data/R&amp;D&lt;1&gt;.res"); },
     2,
     in_out,
     "FATAL",
     {"Incorrect residuals input file (\"data/R&D<1>.res\" does not exist"}},
    {"residuals_file_named_in_utf8",
     [](const fs::path& d) { replace_in(d / "options.xml", "data/run.res", "data/donn\u00e9es_\u20ac.res"); },
     2,
     in_out,
     "FATAL",
     {"Incorrect residuals input file (\"data/donn\u00e9es_\u20ac.res\" does not exist"}},
    {"redundancies_file_missing",
     [](const fs::path& d) { fs::remove(d / "data/run.red"); },
     2,
     in_out,
     "FATAL",
     {driver + "Error while trying to open redundancies file, check the options file.",
      "(data/run.red: No such file or directory)"}},

    // Output places
    {"output_prefix_in_a_missing_folder",
     [](const fs::path& d) { replace_in(d / "options.xml", ">out/run<", ">nowhere/run<"); },
     2,
     in_out,
     "FATAL",
     {"Incorrect output file path (\"nowhere/run\": the folder nowhere does not exist; absolute path tried: "}},
    {"output_folder_is_a_file",
     [](const fs::path& d) {
         write_text((d / "blocker").string(), "a file where the output folder should be\n");
         replace_in(d / "options.xml", ">out/run<", ">blocker/run<");
     },
     2,
     in_out,
     "FATAL",
     {"Incorrect output file path (\"blocker/run\": blocker is not a folder; absolute path tried: "}},
    {"error_report_in_a_missing_folder",
     [](const fs::path& d) { replace_in(d / "options.xml", ">out/Pathscore.err<", ">nowhere/Pathscore.err<"); },
     2,
     in_place,
     "FATAL",
     {"Incorrect error output file path (\"nowhere/Pathscore.err\": the folder nowhere does not exist"}},
    // A link planted under an output's name in a shared folder sent the output to the file it points at.
    {"output_file_is_a_planted_link",
     [](const fs::path& d) {
         write_text((d / "victim.txt").string(), "keep\n");
         fs::create_symlink(d / "victim.txt", d / "out/run_REPORT.txt");
     },
     2,
     in_out,
     "FATAL",
     {driver + "Unable to create the output file \"out/run_REPORT.txt\": it is a symbolic link, which outputs are "
               "never written through"}},
    // An output name that is a FIFO held the run for ever, waiting for a reader, with nothing printed.
    {"output_file_is_a_fifo",
     [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "out/run_DIFF.txt").c_str(), 0600), 0); },
     2,
     in_out,
     "FATAL",
     {driver + "Unable to create the output file \"out/run_DIFF.txt\": it is a FIFO, a socket or a block device"}},
    {"log_file_is_a_fifo",
     [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "out/log.xml").c_str(), 0600), 0); },
     2,
     in_out,
     "FATAL",
     {"Incorrect log output file path (\"out/log.xml\": is a FIFO, a socket or a block device"}},
    // Inputs that are not regular files: a FIFO hung the run, /dev/zero looped for ever (the line count reads
    // to the end first) or filled the memory as a metadata file, and so did a huge sparse metadata file.
    {"trajectory_is_a_fifo",
     [](const fs::path& d) {
         fs::remove(d / "data/trajectory.txt");
         ASSERT_EQ(mkfifo((d / "data/trajectory.txt").c_str(), 0600), 0);
     },
     2,
     in_out,
     "FATAL",
     {"data/trajectory.txt", "is not a regular file"}},
    {"trajectory_is_dev_zero",
     [](const fs::path& d) { replace_in(d / "options.xml", ">data/trajectory.txt<", ">/dev/zero<"); },
     2,
     in_out,
     "FATAL",
     {"/dev/zero", "is not a regular file"}},
    {"metadata_is_dev_zero",
     [](const fs::path& d) { replace_in(d / "options.xml", ">data/trajectory.meta<", ">/dev/zero<"); },
     2,
     in_out,
     "FATAL",
     {"/dev/zero", "is not a regular file"}},
    {"metadata_is_a_2_GB_sparse_file",
     [](const fs::path& d) {
         fs::resize_file(d / "data/trajectory.meta", std::uintmax_t{2} << 30);
     },
     2,
     in_out,
     "FATAL",
     {"trajectory metadata file. It is longer than 16384 bytes", "data/trajectory.meta"}},
    {"a_line_of_2_MB",
     [](const fs::path& d) {
         std::string text = read_text((d / "data/trajectory.txt").string());
         text.insert(text.find("101.0"), std::string(std::size_t{2} << 20, '7') + "\n");
         write_text((d / "data/trajectory.txt").string(), text);
     },
     2,
     in_out,
     "FATAL",
     {"data/trajectory.txt\" from byte ", "is longer than 1048576 bytes"}},
    // A bad value of a data file reached the console and the error report whole, escape sequences and all.
    {"a_long_bad_value_with_an_escape_sequence_is_cut_and_escaped",
     [](const fs::path& d) {
         replace_in(d / "data/trajectory.txt", "101.0 41.000000", "101.0 \x1b[2J" + std::string(300, 'x'));
     },
     2,
     in_out,
     "FATAL",
     {"Unrecognised value found (\"\\x1B[2J" + std::string(36, 'x') + "... (304 bytes)\" in column 2 of line 3"}},
    // Outputs that are inputs or other outputs are refused before anything is written.
    {"log_file_is_the_metadata_of_the_trajectory",
     [](const fs::path& d) { replace_in(d / "options.xml", ">out/log.xml<", ">data/trajectory.meta<"); },
     2,
     in_out,
     "FATAL",
     {"The output \"data/trajectory.meta\" (log file) is the same file as the metadata file of the input "
      "trajectory \"data/trajectory.meta\""}},
    {"an_output_name_is_the_residuals_file",
     [](const fs::path& d) {
         fs::rename(d / "data/run.res", d / "out/run_SPEED.txt");
         replace_in(d / "options.xml", ">data/run.res<", ">out/run_SPEED.txt<");
     },
     2,
     in_out,
     "FATAL",
     {"The output \"out/run_SPEED.txt\" (speed records) is the same file as the residuals file"}},
    {"the_trajectory_is_a_link_to_an_output",
     [](const fs::path& d) {
         fs::rename(d / "data/trajectory.txt", d / "out/run_DIFF.txt");
         fs::create_symlink(d / "out/run_DIFF.txt", d / "data/trajectory.txt");
     },
     2,
     in_out,
     "FATAL",
     {"The output \"out/run_DIFF.txt\" (difference records) is the same file as the input trajectory"}},
    // With every switch of the external assessment off, the reference, its metadata and the segments file
    // were not read, not checked, and replaced by reports after "the reference is ignored".
    {"ignored_reference_named_like_an_output",
     [](const fs::path& d) {
         switch_off_the_external_assessment(d);
         fs::rename(d / "data/reference.txt", d / "out/run_REPORT.txt");
         replace_in(d / "options.xml", ">data/reference.txt<", ">out/run_REPORT.txt<");
     },
     2,
     in_out,
     "FATAL",
     {"The output \"out/run_REPORT.txt\" (trajectory report) is the same file as the reference trajectory (named in "
      "the options, not read by this run) \"out/run_REPORT.txt\""}},
    {"metadata_of_an_ignored_reference_named_like_an_output",
     [](const fs::path& d) {
         switch_off_the_external_assessment(d);
         fs::rename(d / "data/reference.meta", d / "out/run_COMPARER_REPORT.txt");
         replace_in(d / "options.xml", ">data/reference.meta<", ">out/run_COMPARER_REPORT.txt<");
     },
     2,
     in_out,
     "FATAL",
     {"(comparison report) is the same file as the metadata file of the reference (named in the options, not read"}},
    {"segments_file_of_an_ignored_reference_named_like_an_output",
     [](const fs::path& d) {
         switch_off_the_external_assessment(d);
         write_text((d / "out/run_SUMMARY.txt").string(), "start,end,label\n100,102,first\n");
         replace_in(d / "options.xml", "        <attitude>\n          <stat_ON>NO",
                    "        <segments_file>out/run_SUMMARY.txt</segments_file>\n        <attitude>\n          <stat_ON>NO");
     },
     2,
     in_out,
     "FATAL",
     {"The output \"out/run_SUMMARY.txt\" (summary) is the same file as the segments file (named in the options"}},
    // A run whose prefix is FLEET wrote the fleet's summary and page over those of pathscore merge.
    {"output_prefix_takes_the_fleet_names",
     [](const fs::path& d) { replace_in(d / "options.xml", ">out/run<", ">out/FLEET<"); },
     2,
     in_out,
     "FATAL",
     {"The output \"out/FLEET_SUMMARY.json\" (summary) has the name of a fleet's file"}},
    {"error_report_is_the_log_file",
     [](const fs::path& d) { replace_in(d / "options.xml", ">out/Pathscore.err<", ">out/log.xml<"); },
     2,
     "out/log.xml",
     "FATAL",
     {"The outputs log file and error report are both \"out/log.xml\""}},
    // A redundancies file REPORT.red wrote its result over the trajectory report; two of one stem wrote
    // over each other.
    {"redundancies_result_is_the_trajectory_report",
     [](const fs::path& d) {
         fs::rename(d / "data/run.red", d / "data/REPORT.red");
         replace_in(d / "options.xml", ">data/run.red<", ">data/REPORT.red<");
     },
     2,
     in_out,
     "FATAL",
     {"The outputs trajectory report and result of the redundancies file \"data/REPORT.red\" are both "
      "\"out/run_REPORT.txt\""}},
    {"two_redundancies_files_of_one_stem",
     [](const fs::path& d) {
         fs::create_directory(d / "data/day2");
         fs::copy_file(d / "data/run.red", d / "data/day2/run.red");
         replace_in(d / "options.xml", "<device dim=\"2\">data/run.red</device>",
                    "<device dim=\"2\">data/run.red</device><device dim=\"2\">data/day2/run.red</device>");
     },
     2,
     in_out,
     "FATAL",
     {"result of the redundancies file \"data/run.red\" and result of the redundancies file "
      "\"data/day2/run.red\" are both \"out/run_run.txt\""}},
    {"one_redundancies_file_listed_twice_is_no_clash",
     [](const fs::path& d) {
         replace_in(d / "options.xml", "<device dim=\"2\">data/run.red</device>",
                    "<device dim=\"2\">data/run.red</device><device dim=\"2\">data/run.red</device>");
     },
     0,
     in_out,
     "SUCCESS",
     {}},
    // A log file lost on a full disk used to pass without a word: exit code 0 and SUCCESS.
    {"log_file_on_a_full_disk",
     [](const fs::path& d) {
         if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to stand for a full disk";
         replace_in(d / "options.xml", ">out/log.xml<", ">/dev/full<");
     },
     2,
     in_out,
     "FATAL",
     {driver + "Unable to write the log file: /dev/full (flushing: No space left on device)"}},
};

class bad_input : public testing::TestWithParam<bad_input_case> {};

TEST_P(bad_input, ends_with_its_exit_code_and_error_report_item) {
    const bad_input_case& c = GetParam();
    temp_dir dir;
    copy_baseline(dir.path());
    c.damage(dir.path());
    if (HasFatalFailure() || IsSkipped()) return;

    const auto result = run_command("timeout 120 " + exe + " options.xml", dir.path());
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    // No text from a file reaches the terminal as an escape sequence.
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
    // In the sanitizer build a finding ends the program with another code, and says so here.
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;

    const std::string report = read_text(dir.file(c.report_file));
    ASSERT_FALSE(report.empty()) << "no error report at " << c.report_file << "\n" << result.err;
    EXPECT_TRUE(is_well_formed_xml(report)) << report;
    EXPECT_EQ(element(report, "status"), c.status) << report;

    const std::vector<report_item> items = items_of(report);
    if (c.description.empty()) {
        EXPECT_TRUE(items.empty()) << report;
        return;
    }
    bool found = false;
    for (const report_item& item : items) {
        if (item.status != c.status) continue;
        bool all = true;
        for (const std::string& text : c.description)
            all = all && item.description.find(text) != std::string::npos;
        found = found || all;
    }
    EXPECT_TRUE(found) << "no " << c.status << " item carrying every expected text; the report:\n" << report;
}

INSTANTIATE_TEST_SUITE_P(table, bad_input, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<bad_input_case>& info) { return info.param.name; });

// A read-only output folder. Permission bits stop an ordinary user only: as root, pathscore runs without the
// capabilities that let root write anywhere (without_privileges), so the case runs for every user.
TEST(bad_input_permissions, read_only_output_folder) {
    temp_dir dir;
    copy_baseline(dir.path());
    // The monitors write beside the options, so that only the output prefix meets the read-only folder.
    replace_in(dir.path() / "options.xml", ">out/Pathscore.err<", ">Pathscore.err<");
    replace_in(dir.path() / "options.xml", ">out/log.xml<", ">log.xml<");
    fs::permissions(dir.path() / "out", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
    // The folder really is read-only for the program: a probe made the same way fails.
    ASSERT_EQ(run_command(without_privileges("true"), dir.path()).exit_code, 0)
        << "a program cannot be started without privileges here (setpriv)";
    const auto probe = run_command(without_privileges("touch out/probe"), dir.path());
    ASSERT_NE(probe.exit_code, 0) << "a program without privileges wrote into a read-only folder";

    const auto result = run_command(without_privileges(exe + " options.xml"), dir.path());
    fs::permissions(dir.path() / "out", fs::perms::owner_all);
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    const std::string report = read_text(dir.file("Pathscore.err"));
    EXPECT_TRUE(is_well_formed_xml(report)) << report;
    EXPECT_EQ(element(report, "status"), "FATAL") << report;
    EXPECT_NE(report.find("Incorrect output file path (\"out/run\": the folder out is not writable"), std::string::npos)
        << report;
}

}  // namespace
