/*
 * Tests pathscore_options_reader, which reads an XML options file into a pathscore_options
 * container. It records each problem both as an options_fault and as an item of an err_report,
 * writes its progress to a log_report, and throws only after the whole file has been read if any
 * error was found. check_options then cross-checks the filled container. Most tests take one
 * complete good file, change it with exact text edits through apply, and read it in a reader_run,
 * which gives each reading a fresh folder as working directory holding the files that file names.
 * A table of fault cases is read with and without the XML schema and must give the same single
 * fault each way, while check_run drives check_options on options set by hand.
 */
#include "options/pathscore_options_reader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <type_traits>
#include <variant>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e_any.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "monitoring/log_report.h"
#include "options/options_file_parser.h"
#include "options/options_table.h"
#include "options/pathscore_options.h"
#include "pathscore_templates.h"
#include "contract_violation.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::write_text;

// Each prefix opens the description of an error item raised in the matching stage of the reading.
// The control-character cases at the end build their expected descriptions by joining one of these
// with the specific message, so each must match the reader's text character for character, tabs
// and spaces included.
const std::string prefix_lineage = "Error while reading the lineage\t ";
const std::string prefix_analysis_files = "Error while reading if trajectory or residuals analysis is performed\t";
const std::string prefix_io = "Error while reading input and output files\t";
const std::string prefix_log = "Error while reading log monitor\t";
const std::string prefix_err = "Error while reading error monitor\t";
const std::string prefix_time_interval = "Error while reading the options pathscore control: setting time_interval\t";
const std::string prefix_integrity = "Error while reading the options pathscore control: integrity options\t";
const std::string prefix_requirements = "Error while reading the options pathscore control: requirements\t";
const std::string prefix_time = "Error while reading the options Pathscore control: tPVA_analysis_control : time\t";
const std::string prefix_pos = "Error while reading the options Pathscore control: tPVA_analysis_control : pos\t";
const std::string prefix_vel = "Error while reading the options Pathscore control: tPVA_analysis_control : vel\t";
const std::string prefix_att = "Error while reading the options Pathscore control: tPVA_analysis_control : att\t";
const std::string prefix_extended =
    "Error while reading the options pathscore control: tPVAX-fbs_extended_analysis_control\t";
const std::string prefix_self = "Error while reading the options Pathscore control: tPVA_quality_assessment_control\t";
const std::string prefix_external =
    "Error while reading the options Pathscore control: tPVA_quality_assessment_control: external assesment\t";
const std::string prefix_ext_pos = "Error while reading the options Pathscore control: external assesment: position\t";
const std::string prefix_ext_vel = "Error while reading the options Pathscore control: external assesment: velocity\t";
const std::string prefix_ext_att = "Error while reading options Pathscore control: external assesment: attitude\t";

const std::string origin_monitor = "lumo_options.read_trajectory_determination_monitor";
const std::string socket_help =
    " tag is of socket type but it is not well constructed, it must be host:port, being host optional and by "
    "default localhost. ";

// PATHSCORE_TEST_DATA is a path given at build time. The file is read afresh on every call, so one
// test's edits never reach another, and every edit elsewhere matches this file's exact text,
// indentation included.
std::string good_xml() { return read_text(std::string(PATHSCORE_TEST_DATA) + "/options/reader_full.xml"); }

/// One textual change of the good options file; `from` must occur exactly once.
struct edit {
    // Matched literally, spaces and line breaks included. An edit such as
    // "<residuals_analysis_control>\n      <stat_ON>YES" depends on the good file's indentation
    // and stops matching if that file is reformatted.
    std::string from;
    std::string to;
};

// Edits apply in order to the text as already changed, so a later edit sees the earlier
// replacements. An edit whose text is absent or repeated throws std::runtime_error, so a case that
// no longer matches fails at once instead of silently reading an unedited file.
std::string apply(std::string xml, const std::vector<edit>& edits) {
    for (const edit& e : edits) {
        const std::size_t at = xml.find(e.from);
        // The second search starts one character after the first hit, so overlapping repeats count
        // too: "aa" in "aaa" is found at 0 and again at 1, and is refused.
        if (at == std::string::npos || xml.find(e.from, at + 1) != std::string::npos)
            throw std::runtime_error("edit does not match exactly once: " + e.from);
        // Only the single occurrence found above is replaced; its length may differ from the new
        // text.
        xml.replace(at, e.from.size(), e.to);
    }
    return xml;
}

/// Expected error item.
struct expected_item {
    std::string description;
    std::string status;
    std::string err_code;
    // When left empty, the origin is not compared; only items whose origin the test fixes give
    // one.
    std::optional<std::string> origin = std::nullopt;
};

/// An expected description may name "{cwd}", the folder the reading runs in (as absolute paths are told).
void expect_item(const err_item& item, const expected_item& expected, const std::string& context) {
    // Only the first "{cwd}" (five characters) is replaced, with the lexically normal current
    // path. Inside a reader_run that path is the run's own folder, so the expected absolute path
    // follows the temporary folder wherever it is made.
    std::string description = expected.description;
    const std::size_t at = description.find("{cwd}");
    if (at != std::string::npos) description.replace(at, 5, fs::current_path().lexically_normal().string());
    EXPECT_EQ(item.get_description().value_or("<none>"), description) << context;
    EXPECT_EQ(item.get_status().value_or("<none>"), expected.status) << context;
    EXPECT_EQ(item.get_err_code().value_or("<none>"), expected.err_code) << context;
    if (expected.origin) {
        EXPECT_EQ(item.get_origin().value_or("<none>"), *expected.origin) << context;
    }
}

/// A reading of one options file in a fresh folder that holds the data files the good file names.
class reader_run {
public:
    // Members are built in declaration order: reader, options, log and err first, then dir_, then
    // cwd_. Because dir_ is declared before cwd_, the folder exists when cwd_ takes its path.
    // Every relative name in the options file, and the file name given to read, is then resolved
    // inside the fresh folder.
    explicit reader_run(bool with_schema = false) : cwd_(dir_.path()) {
        // The schema is set only when asked, and its path comes from PATHSCORE_SOURCE_DIR. The
        // fault table reads every case both ways and expects the same result each time.
        if (with_schema) reader.set_schema_file(std::string(PATHSCORE_SOURCE_DIR) + "/schema/pathscore_options.xsd");
        // Both folders start empty. out stays empty so the good-file test can check that the path
        // checks for the log, error and output files create nothing there.
        fs::create_directories(dir_.path() / "data");
        fs::create_directories(dir_.path() / "out");
        // Each data file that the good file names exists with the content "0\n". Only the file's
        // existence matters here: the trajectory_file_missing and residuals_file_missing cases
        // show that a named file which is absent is refused.
        for (const char* name : {"trajectory.txt", "trajectory.meta", "reference.txt", "reference.meta", "run1.res",
                                 "run2.res", "run1.red"})
            write_text(dir_.file(std::string("data/") + name), "0\n");
        // The driver has added the root item and its stage item before the reader runs.
        log.add_log_item(0, log_item("pathscore_driver", "INFO", "Go.", 0));
        // These two items take indexes 0 and 1, at depths 0 and 1. The good-file test starts at
        // index 2 and expects each of the reader's items at depth 2, one level below this stage
        // item.
        log.add_log_item(1, log_item("pathscore_driver", "INFO", "Reading options file ...", 1));
    }

    /// Reads xml; gives the description of the exception read threw, if any (printed violations are swallowed).
    std::optional<std::string> read(const std::string& xml, const std::string& file_name = "options.xml") {
        // Writes the XML under file_name in the run folder and points the reader at it, so the
        // same run can read another file. Standard output is captured and dropped because the
        // reader may print contract violations. Only an e_any is caught; its description, error
        // code and origin are then kept. A return of nullopt means read finished without throwing.
        write_text(dir_.file(file_name), xml);
        reader.set_file_name(file_name);
        testing::internal::CaptureStdout();
        std::optional<std::string> failure;
        try {
            reader.read(&options, &log, &err);
        } catch (const e_any& e) {
            failure = e._description();
            // thrown_code and thrown_origin are set only when read throws. A later successful read
            // on the same run leaves the earlier values in place.
            thrown_code = e._name_code();
            thrown_origin = err_item(e).get_origin();
        }
        // Ends the capture begun above; the printed text is discarded.
        testing::internal::GetCapturedStdout();
        return failure;
    }

    // Copies each item of the error report in report order, with indexes counting from 0.
    std::vector<err_item> items() const {
        std::vector<err_item> all;
        for (int i = 0; i < err.get_item_count(); ++i) all.push_back(err.get_item(i));
        return all;
    }

    // The name is taken relative to the run's folder, for example "out/test" for the output prefix
    // of the good file.
    std::string path(const std::string& name) const { return dir_.file(name); }

    /// The faults of the reading that are errors (not warnings).
    std::vector<options_fault> error_faults() const {
        // Keeps every fault whose status is not "WARN". Unknown elements are reported as warnings,
        // so a misspelt optional switch does not count among the errors the fault table checks.
        std::vector<options_fault> errors;
        for (const options_fault& f : reader.faults())
            if (f.status != "WARN") errors.push_back(f);
        return errors;
    }
    /// Every item's description, for a failure message.
    std::string all_items() const {
        // One description per line, for ASSERT failure messages. An item without a description
        // gives an empty line.
        std::string text;
        for (int i = 0; i < err.get_item_count(); ++i) text += err.get_item(i).get_description().value_or("") + "\n";
        return text;
    }

    // Kept after read so that faults() can be inspected and check_options called on the same
    // reader.
    pathscore_options_reader reader;
    pathscore_options options;
    log_report log;
    err_report err{"Pathscore.err"};
    std::string thrown_code;
    std::optional<std::string> thrown_origin;

private:
    test_support::temp_dir dir_;
    test_support::scoped_cwd cwd_;
};

// Keeps only the reader's own messages, chosen by item name, and drops the two items reader_run
// added under the driver's name. The list therefore shows the reader's stages in the order it ran
// them.
std::vector<std::string> debug_messages(const log_report& log) {
    std::vector<std::string> messages;
    for (int i = 0; i < log.get_item_count(); ++i)
        if (log.get_item(i).get_name() == "pathscore_options_reader") messages.push_back(log.get_item(i).get_msg());
    return messages;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// A complete, correct file

TEST(pathscore_options_reader, good_file_fills_every_option) {
    reader_run run;
    EXPECT_EQ(run.read(good_xml()), std::nullopt);
    // No item at all, not even a warning, and the report's status stays "SUCCESS".
    EXPECT_EQ(run.err.get_item_count(), 0);
    EXPECT_EQ(run.err.get_status(), "SUCCESS");
    const pathscore_options& o = run.options;

    // Lineage.
    EXPECT_EQ(o.lineage_.get_id(), "TEST-001");
    // The container's id is the lineage id.
    EXPECT_EQ(o.get_id(), "TEST-001");
    EXPECT_EQ(o.lineage_.get_name(), "reader test");
    ASSERT_NE(o.lineage_.get_author_list(), nullptr);
    EXPECT_EQ(o.lineage_.get_author_list()->get_number_of_items(), 2);
    // The author list holds two names and index 2 gives the second, so these lists count from 1.
    EXPECT_EQ(o.lineage_.get_author_list()->get_item(2), "B. Author");
    EXPECT_EQ(o.lineage_.get_organization(), "Org");
    EXPECT_EQ(o.lineage_.get_department(), "Dept");
    EXPECT_EQ(o.lineage_.get_date_time(), "2024-01-02T03:04:05");
    ASSERT_NE(o.lineage_.get_document_list(), nullptr);
    EXPECT_EQ(o.lineage_.get_document_list()->get_item(1), "DOC-1");
    EXPECT_EQ(o.lineage_.get_project(), "Proj");
    EXPECT_EQ(o.lineage_.get_task(), "Task");
    EXPECT_EQ(o.lineage_.get_remarks(), "none");

    // Monitors.
    EXPECT_EQ(o.get_log_level(), "INFO");
    EXPECT_TRUE(o.log_device_.console);
    EXPECT_TRUE(o.log_device_.is_file());
    EXPECT_EQ(o.log_device_.get_file_type(), "text_file");
    EXPECT_EQ(o.log_device_.get_file_path(), "out/test_log.xml");
    EXPECT_FALSE(o.log_device_.is_server());
    EXPECT_EQ(o.err_level_, "ERROR");
    EXPECT_EQ(o.err_device_.get_file_path(), "out/Pathscore.err");
    EXPECT_TRUE(o.err_device_recorded_);

    // Input and output.
    EXPECT_EQ(o.get_trajectory_input_type(), "general_text_file");
    EXPECT_EQ(o.get_trajectory_input_CRF(), "LPH_ENU_HPR");
    EXPECT_EQ(o.get_trajectory_input_file(), "data/trajectory.txt");
    // The boresight is a plain array counted from 0, while local_xyz_origin below is a vector
    // counted from 1, whose element 1 is the X written in the file.
    EXPECT_EQ(o.trajectory_boresight_[0], 0.5);
    EXPECT_EQ(o.trajectory_boresight_[1], -1.25);
    EXPECT_EQ(o.trajectory_boresight_[2], 2.0);
    EXPECT_EQ(o.get_trajectory_metadata_file(), "data/trajectory.meta");
    EXPECT_EQ(o.get_residuals_files(), (std::vector<std::string>{"data/run1.res", "data/run2.res"}));
    EXPECT_EQ(o.get_residuals_dims(), (std::vector<int>{3, 2}));
    EXPECT_EQ(o.get_redundancies_files(), (std::vector<std::string>{"data/run1.red"}));
    EXPECT_EQ(o.get_redundancies_dims(), (std::vector<int>{4}));
    EXPECT_EQ(o.get_output_type(), "PS_text_file");
    EXPECT_EQ(o.get_output_file(), "out/test");
    EXPECT_EQ(o.get_output_CRF(), "NED_NED_HPR");
    EXPECT_EQ(o.get_local_xyz_origin()(1), 4789000.5);
    EXPECT_EQ(o.get_local_xyz_origin()(2), 176000.25);
    EXPECT_EQ(o.get_local_xyz_origin()(3), 4194000.75);

    // Control.
    EXPECT_EQ(o.epoch_first_, 1000.0);
    EXPECT_EQ(o.epoch_last_, 2000.5);
    // The good file sets its own error probabilities. The defaults 0.01, 0.1 and 1e-6 appear in
    // optional_parts_may_be_absent once these elements are removed.
    EXPECT_EQ(o.type_I_error_probability_, 0.001);
    EXPECT_EQ(o.type_II_error_probability_, 0.05);
    EXPECT_EQ(o.integrity_risk_, 1e-7);
    EXPECT_TRUE(o.alarm_limit_provided_);
    // H is 3 by 3, counted from 1. The six numbers "2 3 4 5 6 7" in the file give only a diagonal,
    // each value the product of one consecutive pair, and every element off the diagonal must be
    // 0.
    const matrix_ge H = o.get_alarm_limit_matrix();
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            const double expected = r != c ? 0.0 : r == 1 ? 6.0 : r == 2 ? 20.0 : 42.0;  // 2·3, 4·5, 6·7
            EXPECT_EQ(H(r, c), expected) << r << "," << c;
        }
    EXPECT_EQ(o.nominal_freq_, 10.0);
    EXPECT_EQ(o.data_gap_threshold_, 0.5);
    EXPECT_TRUE(o.position_stat_ON_);
    EXPECT_FALSE(o.position_plotting_ON_);
    EXPECT_TRUE(o.position_length_ON_);
    EXPECT_FALSE(o.velocity_stat_ON_);
    EXPECT_TRUE(o.velocity_plotting_ON_);
    EXPECT_TRUE(o.velocity_speed_ON_);
    EXPECT_TRUE(o.attitude_stat_ON_);
    EXPECT_TRUE(o.attitude_plotting_ON_);
    EXPECT_TRUE(o.extended_plotting_ON_);
    EXPECT_TRUE(o.Cxx_analysis_ON_);
    EXPECT_TRUE(o.availability_test_ON_);
    EXPECT_TRUE(o.external_assessment_ON_);
    EXPECT_EQ(o.get_ref_sol_type(), "general_text_file");
    EXPECT_EQ(o.get_ref_sol_CRF(), "ecef_ecef_exp") << "kept as written";
    EXPECT_EQ(o.get_ref_sol_file(), "data/reference.txt");
    EXPECT_EQ(o.ref_sol_boresight_[0], 1.0);
    EXPECT_EQ(o.ref_sol_boresight_[2], 3.0);
    EXPECT_EQ(o.get_ref_sol_metadata_file(), "data/reference.meta");
    EXPECT_TRUE(o.ext_position_stat_ON_);
    EXPECT_TRUE(o.ext_position_plotting_ON_);
    EXPECT_TRUE(o.normalized_differences_H_ON_);
    EXPECT_FALSE(o.normalized_differences_G_ON_);
    EXPECT_TRUE(o.stanford_plotting_ON_);
    EXPECT_TRUE(o.ext_velocity_stat_ON_);
    EXPECT_FALSE(o.ext_velocity_plotting_ON_);
    EXPECT_FALSE(o.ext_attitude_stat_ON_);
    EXPECT_TRUE(o.ext_attitude_plotting_ON_);
    EXPECT_TRUE(o.residuals_stat_ON_);
    EXPECT_FALSE(o.residuals_plotting_ON_);
    EXPECT_TRUE(o.redundancies_stat_ON_);
    EXPECT_TRUE(o.redundancies_plotting_ON_);

    // The path checks leave nothing behind.
    EXPECT_TRUE(fs::is_empty(run.path("out")));

    // The messages come in the order of the reading stages. The order of faults in
    // every_fault_of_a_file_is_reported_at_once follows these stages, with the monitors before the
    // control options.
    EXPECT_EQ(debug_messages(run.log),
              (std::vector<std::string>{"Opening Options File ...", "Reading the lineage ...",
                                        "Checking if residuals and redundancies analysis is performed ...",
                                        "Reading input and output files paths ...", "Setting log and error monitors ...",
                                        "Reading PS control options ...", "Reading integrity control options ..."}));
    // Starting at 2 skips the two items reader_run added; every item the reader adds is DEBUG at
    // depth 2.
    for (int i = 2; i < run.log.get_item_count(); ++i) {
        EXPECT_EQ(run.log.get_item(i).get_level(), "DEBUG");
        EXPECT_EQ(run.log.get_item(i).get_depth(), 2);
    }
}

TEST(pathscore_options_reader, path_checks_keep_existing_files) {
    reader_run run;
    // A path check never destroys a user's file: an earlier log, error report or output stays as it was.
    for (const char* name : {"out/test_log.xml", "out/Pathscore.err", "out/test"})
        write_text(run.path(name), std::string("earlier run: ") + name);
    // read must succeed while files already sit at all three paths, and afterwards each file still
    // holds its earlier text.
    EXPECT_EQ(run.read(good_xml()), std::nullopt);
    for (const char* name : {"out/test_log.xml", "out/Pathscore.err", "out/test"})
        EXPECT_EQ(read_text(run.path(name)), std::string("earlier run: ") + name);
}

// ---------------------------------------------------------------------------------------------------
// Faults: each is reported as its kind, naming its element and line; the rest of the file is still read

namespace {

using kind = options_fault::kind;

// One row of the fault table: the edits produce exactly one error, expected_kind and element name
// it, and check inspects the options left after the failed read.
struct fault_case {
    const char* name;
    std::vector<edit> edits;
    kind expected_kind;
    std::string element;  ///< path under the root; an attribute as path@name
    /// The text whose first occurrence in the edited file is on the fault's line; none for no line.
    std::optional<std::string> at;
    // A no-op by default, so a case with nothing more to check need not give one.
    std::function<void(const pathscore_options&)> check = [](const pathscore_options&) {};
};

// Ends with a slash, so ext + "reference_solution/device" gives the full path of an element of the
// external assessment.
const std::string ext = "pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/";

// Each case must leave exactly one error fault, whatever warnings come with it. Several cases
// remove an element and its children by turning its opening and closing tags into "<!--" and
// "-->", which leaves the inner lines untouched. Where at is given, the fault's line must be the
// line of that text's first occurrence in the edited file. The text is therefore chosen to appear
// first on the faulting line, for example "<speed_ON>NO" for the second of two switches.
std::vector<fault_case> fault_cases() {
    return {
        {"lineage_without_id", {{"<id>TEST-001</id>", ""}}, kind::missing, "lineage/id", std::nullopt,
         [](const pathscore_options& o) { EXPECT_EQ(o.lineage_.get_name(), "reader test") << "the rest is still read"; }},
        {"switch_not_yes_no",
         {{"<residuals_analysis_control>\n      <stat_ON>YES", "<residuals_analysis_control>\n      <stat_ON>maybe"}},
         kind::bad_value, "pathscore_control/residuals_analysis_control/stat_ON", "maybe",
         [](const pathscore_options& o) {
             // The refused "maybe" is not taken as either value, so the switch stays off.
             EXPECT_FALSE(o.residuals_stat_ON_);
             EXPECT_TRUE(o.get_residuals_files().empty()) << "residuals files are read only with the analysis on";
         }},
        {"switch_given_twice",
         {{"<speed_ON>YES</speed_ON>", "<speed_ON>YES</speed_ON>\n        <speed_ON>NO</speed_ON>"}},
         kind::twice, "pathscore_control/tPVA_analysis_control/velocity/speed_ON", "<speed_ON>NO",
         [](const pathscore_options& o) { EXPECT_FALSE(o.velocity_speed_ON_) << "neither value is taken"; }},
        {"trajectory_CS_invalid", {{"CS=\"LPH_ENU_HPR\">data/trajectory.txt", "CS=\"XYZ\">data/trajectory.txt"}},
         kind::bad_value, "pathscore_IO/input/trajectory/device@CS", "CS=\"XYZ\"",
         [](const pathscore_options& o) { EXPECT_EQ(o.get_trajectory_input_file(), "data/trajectory.txt"); }},
        {"trajectory_type_invalid", {{"type=\"general_text_file\" CS=\"LPH_ENU_HPR\"", "type=\"csv\" CS=\"LPH_ENU_HPR\""}},
         kind::bad_value, "pathscore_IO/input/trajectory/device@type", "type=\"csv\""},
        {"trajectory_CS_missing", {{"CS=\"LPH_ENU_HPR\">data/trajectory.txt", ">data/trajectory.txt"}}, kind::missing,
         "pathscore_IO/input/trajectory/device@CS", "data/trajectory.txt"},
        {"trajectory_device_misspelt",
         {{"<device type=\"general_text_file\" CS=\"LPH_ENU_HPR\">data/trajectory.txt</device>",
           "<devise type=\"general_text_file\" CS=\"LPH_ENU_HPR\">data/trajectory.txt</devise>"}},
         kind::missing, "pathscore_IO/input/trajectory/device", std::nullopt},
        {"trajectory_file_missing", {{">data/trajectory.txt<", ">data/missing.txt<"}}, kind::bad_value,
         "pathscore_IO/input/trajectory/device", "data/missing.txt"},
        {"boresight_word", {{"<boresight>0.5 -1.25 2</boresight>", "<boresight>0.5 x 2</boresight>"}},
         kind::bad_value, "pathscore_IO/input/trajectory/boresight", "0.5 x 2"},
        {"boresight_two_numbers", {{"<boresight>0.5 -1.25 2</boresight>", "<boresight>0.5 -1.25</boresight>"}},
         kind::bad_value, "pathscore_IO/input/trajectory/boresight", "0.5 -1.25<"},
        {"lever_arm_four_numbers",
         {{"<boresight>0.5 -1.25 2</boresight>", "<boresight>0.5 -1.25 2</boresight><lever_arm>0.1 0.2 0.3 0.4</lever_arm>"}},
         kind::bad_value, "pathscore_IO/input/trajectory/lever_arm", "0.1 0.2 0.3 0.4"},
        {"lever_arm_two_numbers",
         {{"<boresight>0.5 -1.25 2</boresight>", "<boresight>0.5 -1.25 2</boresight><lever_arm>0.1 0.2</lever_arm>"}},
         kind::bad_value, "pathscore_IO/input/trajectory/lever_arm", "0.1 0.2<"},
        {"residuals_dim_missing", {{"<device dim=\"3\">data/run1.res", "<device>data/run1.res"}}, kind::missing,
         "pathscore_IO/input/residuals/device@dim", "data/run1.res"},
        {"residuals_dim_not_positive", {{"<device dim=\"3\">data/run1.res", "<device dim=\"0\">data/run1.res"}},
         kind::bad_value, "pathscore_IO/input/residuals/device@dim", "dim=\"0\""},
        {"residuals_file_missing", {{">data/run2.res<", ">data/run9.res<"}}, kind::bad_value,
         "pathscore_IO/input/residuals/device", std::nullopt},
        {"output_path_unusable", {{">out/test<", ">no_such_folder/test<"}}, kind::bad_value,
         "pathscore_IO/output/device", std::nullopt},
        {"output_CS_invalid", {{"CS=\"NED_NED_HPR\">out/test", "CS=\"ENU\">out/test"}}, kind::bad_value,
         "pathscore_IO/output/device@CS", "CS=\"ENU\""},
        {"input_in_local_frame_without_origin",
         {{"CS=\"LPH_ENU_HPR\">data/trajectory.txt", "CS=\"NED_NED_HPR\">data/trajectory.txt"},
          {"<local_xyz_origin>", "<!--"},
          {"</local_xyz_origin>", "-->"}},
         kind::missing, "pathscore_IO/output/local_xyz_origin", std::nullopt},
        {"origin_not_a_number", {{"<X>4789000.5</X>", "<X>north</X>"}}, kind::bad_value,
         "pathscore_IO/output/local_xyz_origin/X", "north"},
        {"log_level_lower_case", {{"<set_log_level>INFO", "<set_log_level>debug"}}, kind::bad_value,
         "pathscore_monitor/log/set_log_level", "debug",
         [](const pathscore_options& o) {
             // The refused "debug" is not stored. The level stays DEBUG, which is also what
             // options hold when nothing was read, as unparsable_files_fail_with_the_xml_messages
             // shows.
             EXPECT_EQ(o.get_log_level(), "DEBUG");
             EXPECT_TRUE(o.log_device_.console && o.log_device_.is_file()) << "the devices are still read";
         }},
        {"log_level_missing", {{"<set_log_level>INFO</set_log_level>", ""}}, kind::missing,
         "pathscore_monitor/log/set_log_level", std::nullopt},
        {"log_device_without_type", {{"<device type=\"console\">-</device>", "<device>-</device>"}}, kind::missing,
         "pathscore_monitor/log/device@type", "<device>-</device>",
         [](const pathscore_options& o) { EXPECT_TRUE(o.log_device_.is_file()) << "the next device is still read"; }},
        {"log_socket_malformed",
         {{"<device type=\"console\">-</device>", "<device type=\"socket\">loghost:abc</device>"}}, kind::bad_value,
         "pathscore_monitor/log/device", "loghost:abc"},
        {"log_device_type_invalid", {{"<device type=\"console\">-</device>", "<device type=\"printer\">-</device>"}},
         kind::bad_value, "pathscore_monitor/log/device@type", "printer"},
        {"log_path_unusable", {{">out/test_log.xml<", ">no_such_folder/test_log.xml<"}}, kind::bad_value,
         "pathscore_monitor/log/device", "no_such_folder/test_log.xml",
         [](const pathscore_options& o) { EXPECT_TRUE(o.err_device_recorded_) << "the error monitor is still read"; }},
        {"err_level_not_allowed", {{"<set_err_level>ERROR", "<set_err_level>DEBUG"}}, kind::bad_value,
         "pathscore_monitor/err/set_err_level", "<set_err_level>DEBUG",
         [](const pathscore_options& o) { EXPECT_EQ(o.err_level_, "WARN"); }},
        {"err_socket_malformed",
         {{"<device type=\"text_file\">out/Pathscore.err</device>", "<device type=\"socket\">7000:</device>"}},
         kind::bad_value, "pathscore_monitor/err/device", "7000:",
         [](const pathscore_options& o) { EXPECT_FALSE(o.err_device_recorded_); }},
        {"epoch_s_invalid", {{"<epoch_first s=\"a\">", "<epoch_first s=\"x\">"}}, kind::bad_value,
         "pathscore_control/time_interval/epoch_first@s", "s=\"x\"",
         [](const pathscore_options& o) { EXPECT_EQ(o.epoch_first_, -1.0); }},
        {"epoch_s_missing", {{"<epoch_last s=\"a\">", "<epoch_last>"}}, kind::missing,
         "pathscore_control/time_interval/epoch_last@s", "<epoch_last>"},
        {"epoch_not_a_number", {{">1000</epoch_first>", ">soon</epoch_first>"}}, kind::bad_value,
         "pathscore_control/time_interval/epoch_first", "soon"},
        {"probability_out_of_range", {{">0.001</type_I", ">1.5</type_I"}}, kind::bad_value,
         "pathscore_control/type_I_error_probability", ">1.5<",
         [](const pathscore_options& o) { EXPECT_EQ(o.type_I_error_probability_, 0.01) << "the default stays"; }},
        {"integrity_risk_missing", {{"<integrity_risk>1e-7</integrity_risk>", ""}}, kind::missing,
         "pathscore_control/integrity_risk", std::nullopt},
        {"alarm_limit_five_numbers", {{">2 3 4 5 6 7<", ">2 3 4 5 6<"}}, kind::bad_value,
         "pathscore_control/Alarm_Limit_Matrix", "2 3 4 5 6<",
         [](const pathscore_options& o) { EXPECT_FALSE(o.alarm_limit_provided_); }},
        {"alarm_limit_out_of_range", {{">2 3 4 5 6 7<", ">1e999 3 4 5 6 7<"}}, kind::bad_value,
         "pathscore_control/Alarm_Limit_Matrix", "1e999"},
        // Regression: a negative alarm limit was taken and turned the integrity rates around.
        {"alarm_limit_negative", {{">2 3 4 5 6 7<", ">-2 -3 4 5 6 7<"}}, kind::bad_value,
         "pathscore_control/Alarm_Limit_Matrix", "-2 -3",
         [](const pathscore_options& o) { EXPECT_FALSE(o.alarm_limit_provided_); }},
        {"nominal_freq_zero", {{">10</nominal_freq>", ">0</nominal_freq>"}}, kind::bad_value,
         "pathscore_control/tPVA_analysis_control/time/nominal_freq", ">0</nominal_freq>",
         [](const pathscore_options& o) { EXPECT_EQ(o.nominal_freq_, 0.0); }},
        {"number_with_a_unit", {{">0.5</data_gap_threshold>", ">0.5 s</data_gap_threshold>"}}, kind::bad_value,
         "pathscore_control/tPVA_analysis_control/time/data_gap_threshold", "0.5 s"},
        {"reference_CS_invalid", {{"CS=\"ecef_ecef_exp\"", "CS=\"WGS84\""}}, kind::bad_value,
         ext + "reference_solution/device@CS", "WGS84",
         [](const pathscore_options& o) { EXPECT_TRUE(o.ext_position_stat_ON_) << "the external sections still run"; }},
        {"reference_file_missing", {{">data/reference.txt<", ">data/noref.txt<"}}, kind::bad_value,
         ext + "reference_solution/device", "data/noref.txt"},
        {"reference_metadata_missing",
         {{"<reference_solution_metadata>", "<!--"}, {"</reference_solution_metadata>", "-->"}}, kind::missing,
         ext + "reference_solution_metadata/device", std::nullopt},
        {"ext_switch_bad", {{"<normalized_differences_H_ON>YES", "<normalized_differences_H_ON>si"}}, kind::bad_value,
         ext + "position/normalized_differences_H_ON", ">si<",
         [](const pathscore_options& o) { EXPECT_FALSE(o.normalized_differences_H_ON_); }},
        {"requirement_share_above_one",
         {{"<Alarm_Limit_Matrix>2 3 4 5 6 7</Alarm_Limit_Matrix>",
           "<Alarm_Limit_Matrix>2 3 4 5 6 7</Alarm_Limit_Matrix>\n    <requirements><horizontal_95>2</horizontal_95>"
           "<min_compared_fraction>95</min_compared_fraction></requirements>"}},
         kind::bad_value, "pathscore_control/requirements/min_compared_fraction", ">95<",
         [](const pathscore_options& o) {
             // The requirement beside the refused fraction of 95 is still read. The fraction stays
             // empty, whereas 0.9 is accepted in requirements_are_read_when_given.
             EXPECT_EQ(o.requirements_.horizontal_95, 2.0) << "its neighbour is read";
             EXPECT_FALSE(o.requirements_.min_compared_fraction);
         }},
        {"relative_error_length_not_positive",
         {{"</reference_solution_metadata>", "</reference_solution_metadata>\n<relative_error><distances>100 -5</distances></relative_error>"}},
         kind::bad_value, ext + "relative_error/distances", "100 -5",
         [](const pathscore_options& o) { EXPECT_TRUE(o.relative_error_.distances.empty()); }},
        {"relative_error_length_twice",
         {{"</reference_solution_metadata>", "</reference_solution_metadata>\n<relative_error><distances>100 200 100.0</distances></relative_error>"}},
         kind::bad_value, ext + "relative_error/distances", "100 200 100.0"},
        {"relative_error_duration_infinite",
         {{"</reference_solution_metadata>", "</reference_solution_metadata>\n<relative_error><durations>1 INF</durations></relative_error>"}},
         kind::bad_value, ext + "relative_error/durations", "1 INF"},
        {"relative_error_stride_negative",
         {{"</reference_solution_metadata>", "</reference_solution_metadata>\n<relative_error><stride>-1</stride></relative_error>"}},
         kind::bad_value, ext + "relative_error/stride", ">-1<"},
        {"relative_error_preset_beside_a_stride",
         {{"</reference_solution_metadata>",
           "</reference_solution_metadata>\n<relative_error><stride>0</stride><preset>kitti</preset></relative_error>"}},
         kind::bad_value, ext + "relative_error/preset", "<preset>kitti",
         [](const pathscore_options& o) { EXPECT_EQ(o.relative_error_.preset, relative_error_preset::none); }},
        {"requirement_negative_distance",
         {{"<Alarm_Limit_Matrix>2 3 4 5 6 7</Alarm_Limit_Matrix>",
           "<Alarm_Limit_Matrix>2 3 4 5 6 7</Alarm_Limit_Matrix>\n    <requirements><vertical_max>-1</vertical_max>"
           "</requirements>"}},
         kind::bad_value, "pathscore_control/requirements/vertical_max", ">-1<"},
    };
}

/// The line (from 1) of the first occurrence of text in xml.
long line_of(const std::string& xml, const std::string& text) {
    const std::size_t at = xml.find(text);
    if (at == std::string::npos) throw std::runtime_error("no such text in the file: " + text);
    return 1 + static_cast<long>(std::count(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

}  // namespace

TEST(pathscore_options_reader, each_fault_names_its_kind_element_and_line_with_or_without_the_schema) {
    // Schema first, then without it. The same kind, element and line are expected both ways, so
    // the schema's findings and the reader's own checks must agree on each case.
    for (const bool with_schema : {true, false}) {
        for (const fault_case& c : fault_cases()) {
            SCOPED_TRACE(std::string(c.name) + (with_schema ? " (schema)" : " (no schema)"));
            // A new run for each case and mode, each in a folder of its own.
            reader_run run(with_schema);
            const std::string xml = apply(good_xml(), c.edits);
            // read throws only once the whole file is read, and always with this general
            // description; the specific fault is found in faults() and the report.
            EXPECT_EQ(run.read(xml), "Error while reading the options");
            const std::vector<options_fault> errors = run.error_faults();
            // An ASSERT failure returns from the whole test, ending both loops; the message lists
            // every item so the report shows what was found instead.
            ASSERT_EQ(errors.size(), 1u) << run.all_items();
            EXPECT_EQ(errors[0].what, c.expected_kind);
            EXPECT_EQ(errors[0].element, c.element);
            if (c.at) {
                EXPECT_EQ(errors[0].line, line_of(xml, *c.at));
            }
            // Every fault, warnings included, is also one item of the error report.
            ASSERT_EQ(run.err.get_item_count(), static_cast<int>(run.reader.faults().size()));
            // ext_attitude_plotting_ON_ is on in the good file and is read near its end, so
            // finding it set shows the reading went past the fault.
            EXPECT_TRUE(run.options.ext_attitude_plotting_ON_) << "the last element of the file is still read";
            c.check(run.options);
        }
    }
}

TEST(pathscore_options_reader, every_fault_of_a_file_is_reported_at_once) {
    reader_run run(true);
    // Three faults in three different stages: a velocity switch, an error probability above one,
    // and an unknown log level.
    const std::string xml = apply(good_xml(), {{"<speed_ON>YES", "<speed_ON>ja"},
                                              {">0.001</type_I", ">2</type_I"},
                                              {"<set_log_level>INFO", "<set_log_level>LOUD"}});
    EXPECT_EQ(run.read(xml), "Error while reading the options");
    std::vector<std::string> elements;
    for (const options_fault& f : run.error_faults()) elements.push_back(f.element);
    // Listed in the order the reader meets them, the monitor stage before the control options, not
    // in the order of the edits.
    EXPECT_EQ(elements, (std::vector<std::string>{"pathscore_monitor/log/set_log_level",
                                                   "pathscore_control/type_I_error_probability",
                                                   "pathscore_control/tPVA_analysis_control/velocity/speed_ON"}));
}

TEST(pathscore_options_reader, switches_absent_mean_no_and_optional_sections_may_be_absent) {
    // Only the elements that carry data: the trajectory, its metadata, the output prefix and the id.
    reader_run run(true);
    // Only the id, the trajectory with its metadata, and the output device are given. There is no
    // monitor section, no control section and no external assessment.
    const std::string xml = R"(<op_file_pathscore>
  <lineage><id>short</id></lineage>
  <pathscore_IO>
    <input>
      <trajectory><device type="general_text_file" CS="LPH_ENU_HPR">data/trajectory.txt</device></trajectory>
      <trajectory_metadata><device>data/trajectory.meta</device></trajectory_metadata>
    </input>
    <output><device type="PS_text_file" CS="NED_NED_HPR">out/short</device></output>
  </pathscore_IO>
</op_file_pathscore>
)";
    EXPECT_EQ(run.read(xml), std::nullopt);
    EXPECT_EQ(run.err.get_item_count(), 0);
    // A container as built, for comparing the untouched last epoch.
    pathscore_options defaults;
    const pathscore_options& o = run.options;
    // Each pointer to a bool member is applied to o in turn. Every listed switch is absent from
    // the file and must read as off.
    for (const bool pathscore_options::*flag :
         {&pathscore_options::position_stat_ON_, &pathscore_options::position_plotting_ON_,
          &pathscore_options::velocity_stat_ON_, &pathscore_options::attitude_plotting_ON_,
          &pathscore_options::Cxx_analysis_ON_, &pathscore_options::availability_test_ON_,
          &pathscore_options::external_assessment_ON_, &pathscore_options::residuals_stat_ON_,
          &pathscore_options::redundancies_plotting_ON_, &pathscore_options::html_report_ON_,
          &pathscore_options::stanford_plotting_ON_})
        EXPECT_FALSE(o.*flag);
    // No time_interval used to start the window at -1 s, leaving out every epoch before it without a word.
    EXPECT_EQ(o.epoch_first_, std::numeric_limits<double>::lowest()) << "no window given: no limit on either side";
    // The first epoch of an absent time_interval is the lowest double, unlike an epoch written as
    // "-", which gives -1 in epoch_interval_by_s_attribute. The last epoch keeps the container's
    // default.
    EXPECT_EQ(o.epoch_last_, defaults.epoch_last_);
    // The output device's CS text maps to its frame code.
    EXPECT_EQ(o.get_output_frame(), frame_code::NED_NED_HPR);
    EXPECT_FALSE(o.is_local_xyz_origin_given()) << "the input manager takes the first epoch's position";
    // With no monitor section, no device is set: no console, no file, and no recorded error file.
    EXPECT_FALSE(o.log_device_.console || o.log_device_.is_file() || o.err_device_recorded_);
}

TEST(pathscore_options_reader, unknown_elements_are_warnings_and_a_misspelt_required_one_says_did_you_mean) {
    reader_run run(true);
    // Two misspellings: "lenght_ON" for an optional switch, and "devic" for the required output
    // device with its attributes kept.
    const std::string xml = apply(good_xml(), {{"<length_ON>YES</length_ON>", "<lenght_ON>YES</lenght_ON>"},
                                              {"<device type=\"PS_text_file\" CS=\"NED_NED_HPR\">out/test</device>",
                                               "<devic type=\"PS_text_file\" CS=\"NED_NED_HPR\">out/test</devic>"}});
    EXPECT_EQ(run.read(xml), "Error while reading the options");
    std::vector<options_fault> unknown;
    // Unknown elements are taken from all faults, since they carry status WARN and error_faults
    // would drop them.
    for (const options_fault& f : run.reader.faults())
        if (f.what == kind::unknown_element) unknown.push_back(f);
    ASSERT_EQ(unknown.size(), 2u);
    // The output device comes first because input and output are read before the control options.
    EXPECT_EQ(unknown[0].element, "pathscore_IO/output/devic");
    EXPECT_EQ(unknown[0].did_you_mean, "device");
    // The line reported is that of the misspelt opening tag.
    EXPECT_EQ(unknown[0].line, line_of(xml, "<devic "));
    EXPECT_EQ(unknown[0].status, "WARN");
    EXPECT_EQ(unknown[1].element, "pathscore_control/tPVA_analysis_control/position/lenght_ON");
    EXPECT_EQ(unknown[1].did_you_mean, "length_ON");
    EXPECT_FALSE(run.options.position_length_ON_) << "the misspelt switch is ignored";

    // Only the required device gives an error. It is reported missing, and its did_you_mean points
    // to the unknown element's description.
    const std::vector<options_fault> errors = run.error_faults();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].what, kind::missing);
    EXPECT_EQ(errors[0].element, "pathscore_IO/output/device");
    EXPECT_EQ(errors[0].did_you_mean, unknown[0].description) << "the missing element points at the misspelt one";
}

// ---------------------------------------------------------------------------------------------------
// Variants that are accepted

TEST(pathscore_options_reader, epoch_interval_by_s_attribute) {
    // One variant of the time interval: the s attribute, the text of both epochs, and the expected
    // first epoch.
    struct case_t {
        const char* s;
        const char* text;
        double first;
    };
    // Both epochs get the same s and text. With "a": "1000" gives 1000 for both, " 12.5\t" gives
    // 12.5 once the whitespace is dropped, and "-" gives -1. With "r", whatever the text, -1 is
    // expected too.
    const case_t cases[] = {{"r", "1000", -1.0}, {"a", "-", -1.0}, {"a", "1000", 1000.0}, {"a", " 12.5\t", 12.5}};
    for (const case_t& c : cases) {
        reader_run run;
        const std::string xml = apply(good_xml(), {{"<epoch_first s=\"a\">1000</epoch_first>",
                                                    std::string("<epoch_first s=\"") + c.s + "\">" + c.text +
                                                        "</epoch_first>"},
                                                   {"<epoch_last s=\"a\">2000.5", std::string("<epoch_last s=\"") +
                                                                                      c.s + "\">" + c.text}});
        EXPECT_EQ(run.read(xml), std::nullopt) << c.s << " " << c.text;
        EXPECT_EQ(run.options.epoch_first_, c.first) << c.s << " " << c.text;
        // A first epoch below 0 marks an open window, whose last epoch is the largest double.
        // Otherwise both epochs were written with the same number, so the last equals the first.
        const double last = c.first < 0 ? std::numeric_limits<double>::max() : c.first;
        EXPECT_EQ(run.options.epoch_last_, last) << c.s << " " << c.text;
    }
}

TEST(pathscore_options_reader, frames_case_and_local_origin) {
    {
        SCOPED_TRACE("a lower-case trajectory frame is accepted and kept as written");
        reader_run run;
        // A lower-case trajectory frame is accepted and stored exactly as written.
        EXPECT_EQ(run.read(apply(good_xml(), {{"CS=\"LPH_ENU_HPR\">data/tra", "CS=\"lph_enu_hpr\">data/tra"}})),
                  std::nullopt);
        EXPECT_EQ(run.options.get_trajectory_input_CRF(), "lph_enu_hpr");
    }
    {
        SCOPED_TRACE("a lower-case output frame is accepted and the origin read");
        reader_run run;
        // The output frame, unlike the trajectory frame, is stored in upper case; the origin is
        // read for it.
        EXPECT_EQ(run.read(apply(good_xml(), {{"CS=\"NED_NED_HPR\">out/test", "CS=\"ned_ned_hpr\">out/test"}})),
                  std::nullopt);
        EXPECT_EQ(run.options.get_output_CRF(), "NED_NED_HPR");
        EXPECT_EQ(run.options.get_local_xyz_origin()(3), 4194000.75);
    }
    {
        SCOPED_TRACE(
            "an output device without CS gives LPH_ENU_HPR; an origin is still read, for an alarm limit "
            "that switches the output to NED_NED_HPR (check_options warns when nothing uses it)");
        reader_run run;
        // Removing the CS attribute with its leading space leaves a valid opening tag with only
        // the type.
        EXPECT_EQ(run.read(apply(good_xml(), {{" CS=\"NED_NED_HPR\">out/test", ">out/test"}})), std::nullopt);
        EXPECT_EQ(run.options.get_output_CRF(), "LPH_ENU_HPR");
        EXPECT_TRUE(run.options.is_local_xyz_origin_given());
        EXPECT_EQ(run.options.get_local_xyz_origin()(3), 4194000.75);
        // No item: the warning about an origin nothing uses comes only from check_options.
        EXPECT_EQ(run.err.get_item_count(), 0);
    }
    {
        SCOPED_TRACE("LPH_ENU_HPR without an origin");
        reader_run run;
        // The origin is commented out. With LPH_ENU_HPR output no origin is needed, so nothing is
        // reported.
        EXPECT_EQ(run.read(apply(good_xml(), {{"CS=\"NED_NED_HPR\">out/test", "CS=\"LPH_ENU_HPR\">out/test"},
                                              {"<local_xyz_origin>", "<!--"},
                                              {"</local_xyz_origin>", "-->"}})),
                  std::nullopt);
        EXPECT_EQ(run.err.get_item_count(), 0);
    }
}

TEST(pathscore_options_reader, monitor_devices) {
    {
        SCOPED_TRACE("console and socket devices are both kept; a second console changes nothing");
        reader_run run;
        // The text-file device is replaced by a socket device and a second console. The console
        // given earlier stays, so the log has one console, one socket and no file.
        EXPECT_EQ(run.read(apply(good_xml(),
                                 {{"<device type=\"text_file\">out/test_log.xml</device>",
                                   "<device type=\"socket\">loghost:5000</device><device type=\"console\"/>"}})),
                  std::nullopt);
        const monitor_device& d = run.options.log_device_;
        EXPECT_TRUE(d.console);
        EXPECT_TRUE(d.is_server());
        // "loghost:5000" is split at the colon into host and port.
        EXPECT_EQ(d.get_host(), "loghost");
        EXPECT_EQ(d.get_port(), 5000);
        EXPECT_FALSE(d.is_file());
    }
    {
        SCOPED_TRACE("a socket port alone means the local host");
        reader_run run;
        EXPECT_EQ(run.read(apply(good_xml(), {{"<device type=\"console\">-</device>",
                                               "<device type=\"socket\">7000</device>"}})),
                  std::nullopt);
        // A port alone leaves the host empty, which stands for the local host as the socket help
        // describes.
        EXPECT_EQ(run.options.log_device_.get_host(), std::nullopt);
        EXPECT_EQ(run.options.log_device_.get_port(), 7000);
    }
    {
        SCOPED_TRACE("only the first err device is used");
        reader_run run;
        // The console comes first and the invalid "printer" device second. Only the first err
        // device is used, so the second is never checked and no item is reported; with a console
        // device, no error file is recorded.
        EXPECT_EQ(run.read(apply(good_xml(), {{"<device type=\"text_file\">out/Pathscore.err</device>",
                                               "<device type=\"console\"/><device type=\"printer\">x</device>"}})),
                  std::nullopt);
        EXPECT_TRUE(run.options.err_device_.console);
        EXPECT_FALSE(run.options.err_device_recorded_);
        EXPECT_EQ(run.err.get_item_count(), 0);
    }
    {
        SCOPED_TRACE("error level NONE is accepted and handed to the error report");
        reader_run run;
        // NONE is accepted as an error level and stored as written.
        EXPECT_EQ(run.read(apply(good_xml(), {{"<set_err_level>ERROR", "<set_err_level>NONE"}})), std::nullopt);
        EXPECT_EQ(run.options.err_level_, "NONE");
        EXPECT_EQ(run.err.get_item_count(), 0);
    }
    {
        SCOPED_TRACE("log level NONE is accepted");
        reader_run run;
        EXPECT_EQ(run.read(apply(good_xml(), {{"<set_log_level>INFO", "<set_log_level>NONE"}})), std::nullopt);
        EXPECT_EQ(run.options.get_log_level(), "NONE");
    }
}

TEST(pathscore_options_reader, requirements_are_read_when_given) {
    {
        SCOPED_TRACE("every requirement");
        reader_run run;
        // All six requirements in one element placed right after the alarm limit.
        EXPECT_EQ(run.read(apply(good_xml(), {{"<Alarm_Limit_Matrix>2 3 4 5 6 7</Alarm_Limit_Matrix>",
                                               "<Alarm_Limit_Matrix>2 3 4 5 6 7</Alarm_Limit_Matrix>\n"
                                               "    <requirements>\n"
                                               "      <horizontal_95>1.5</horizontal_95>\n"
                                               "      <vertical_95>2.25</vertical_95>\n"
                                               "      <horizontal_max>8</horizontal_max>\n"
                                               "      <vertical_max>0</vertical_max>\n"
                                               "      <min_compared_fraction>0.9</min_compared_fraction>\n"
                                               "      <nees_within_95_min>1</nees_within_95_min>\n"
                                               "    </requirements>"}})),
                  std::nullopt);
        const accuracy_requirements& r = run.options.requirements_;
        EXPECT_EQ(r.horizontal_95, 1.5);
        EXPECT_EQ(r.vertical_95, 2.25);
        EXPECT_EQ(r.horizontal_max, 8.0);
        // A requirement of 0 is taken, while -1 for the same element is refused in the fault
        // table.
        EXPECT_EQ(r.vertical_max, 0.0);
        EXPECT_EQ(r.min_compared_fraction, 0.9);
        EXPECT_EQ(r.nees_within_95_min, 1.0);
        EXPECT_EQ(run.err.get_item_count(), 0);
    }
    {
        SCOPED_TRACE("none: nothing is checked");
        reader_run run;
        EXPECT_EQ(run.read(good_xml()), std::nullopt);
        // Without a requirements element, any() is false, so no requirement is set.
        EXPECT_FALSE(run.options.requirements_.any());
    }
}

TEST(pathscore_options_reader, relative_errors_and_segments_are_read_as_written) {
    reader_run run;
    // Spaces and a tab between values, and spaces around the segments file name, are all allowed.
    EXPECT_EQ(run.read(apply(good_xml(), {{"</reference_solution_metadata>",
                                           "</reference_solution_metadata>\n"
                                           "        <relative_error>\n"
                                           "          <distances> 100 200.5\t800 </distances>\n"
                                           "          <durations>1e1 60</durations>\n"
                                           "          <stride>2.5</stride>\n"
                                           "        </relative_error>\n"
                                           "        <segments_file> data/segments.csv </segments_file>"}})),
              std::nullopt);
    const relative_error_options& r = run.options.relative_error_;
    // values holds the parsed numbers and texts holds each number as written, so "1e1" is 10 in
    // values but "1e1" in texts.
    EXPECT_EQ(r.distances.values, (std::vector<double>{100.0, 200.5, 800.0}));
    EXPECT_EQ(r.distances.texts, (std::vector<std::string>{"100", "200.5", "800"}));
    EXPECT_EQ(r.durations.values, (std::vector<double>{10.0, 60.0}));
    EXPECT_EQ(r.durations.texts, (std::vector<std::string>{"1e1", "60"}));
    EXPECT_EQ(run.options.relative_error_stride_, 2.5);
    // The spaces around the name are dropped.
    EXPECT_EQ(run.options.segments_file_, "data/segments.csv");
    EXPECT_EQ(run.err.get_item_count(), 0);

    reader_run preset;
    // A preset with spaces around its name.
    EXPECT_EQ(preset.read(apply(good_xml(), {{"</reference_solution_metadata>",
                                              "</reference_solution_metadata>\n"
                                              "        <relative_error> <preset> kitti </preset> </relative_error>"}})),
              std::nullopt);
    EXPECT_EQ(preset.options.relative_error_.preset, relative_error_preset::kitti);
    // The kitti preset fills the distances from 100 to 800 m in steps of 100 and leaves the
    // durations empty. Its texts are written without decimals, so the last is "800".
    EXPECT_EQ(preset.options.relative_error_.distances.values,
              (std::vector<double>{100.0, 200.0, 300.0, 400.0, 500.0, 600.0, 700.0, 800.0}));
    EXPECT_EQ(preset.options.relative_error_.distances.texts[7], "800");
    EXPECT_TRUE(preset.options.relative_error_.durations.empty());
    EXPECT_EQ(preset.err.get_item_count(), 0);
}

// 460 000 distances took 107 s in a quadratic check for duplicates and 1 000 took 3 GB; a distance of 1e-300 m
// wrote a sum of squares of infinity (null) into the summary; a lever arm of 1e308 m ended the run with an
// unexpected failure. Each is refused as the options are read, naming its element and the limit.
TEST(pathscore_options_reader, implausible_lengths_lever_arms_and_too_many_lengths_are_refused) {
    // numbers(n) writes "1 2 ... n " with a trailing space; numbers(3) is "1 2 3 ".
    const auto numbers = [](int n) {
        std::string text;
        for (int k = 1; k <= n; ++k) text += std::to_string(k) + " ";
        return text;
    };
    // Wraps the given elements in a relative_error element placed after the reference metadata.
    const auto relative = [](const std::string& inner) {
        return edit{"</reference_solution_metadata>", "</reference_solution_metadata>\n<relative_error>" + inner + "</relative_error>"};
    };
    // Each case names the refused element and words its description must contain. The lever arm 60
    // 60 -60 is refused although each component is under 100: its length is √(3·60²) = √10800 ≈
    // 103.9 m.
    const struct {
        const char* name;
        edit change;
        std::string element;
        const char* says;
    } cases[] = {
        {"lever_arm_1e308", {"<boresight>0.5 -1.25 2</boresight>", "<boresight>0.5 -1.25 2</boresight><lever_arm>1e308 0 0</lever_arm>"},
         "pathscore_IO/input/trajectory/lever_arm", "at most 100 m long"},
        {"lever_arm_104_m", {"<boresight>0.5 -1.25 2</boresight>", "<boresight>0.5 -1.25 2</boresight><lever_arm>60 60 -60</lever_arm>"},
         "pathscore_IO/input/trajectory/lever_arm", "at most 100 m long"},
        {"distance_1e-300", relative("<distances>100 1e-300</distances>"), ext + "relative_error/distances",
         "\"1e-300\" is not a path length from 0.001 m to 1e+07 m"},
        {"distance_2e7", relative("<distances>2e7</distances>"), ext + "relative_error/distances",
         "\"2e7\" is not a path length from 0.001 m to 1e+07 m"},
        {"65_distances", relative("<distances>" + numbers(65) + "</distances>"), ext + "relative_error/distances",
         "more than 64 values"},
        {"65_durations", relative("<durations>" + numbers(65) + "</durations>"), ext + "relative_error/durations",
         "more than 64 values"},
    };
    // A fresh run per case; only part of the description is compared, the part that states the
    // limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader_run run;
        EXPECT_EQ(run.read(apply(good_xml(), {c.change})), "Error while reading the options");
        const std::vector<options_fault> errors = run.error_faults();
        ASSERT_EQ(errors.size(), 1u) << run.all_items();
        EXPECT_EQ(errors[0].element, c.element);
        EXPECT_NE(errors[0].description.find(c.says), std::string::npos) << errors[0].description;
    }
    // At the limits: 64 of each, a lever arm of 100 m, the shortest and the longest length.
    reader_run run;
    // 0.001 and 1e7 plus numbers(62), that is 1 to 62, make 64 distances with no repeat, since
    // repeats are refused as relative_error_length_twice shows. There are also 64 durations, and a
    // lever arm of (0, -100, 0), whose length is exactly 100 m. Every limit is met with equality
    // and must be accepted.
    EXPECT_EQ(run.read(apply(good_xml(), {relative("<distances>0.001 1e7 " + numbers(62) + "</distances><durations>" + numbers(64) + "</durations>"),
                                          {"<boresight>0.5 -1.25 2</boresight>", "<boresight>0.5 -1.25 2</boresight><lever_arm>0 -100 0</lever_arm>"}})),
              std::nullopt)
        << run.all_items();
    // All 64 distances are kept.
    EXPECT_EQ(run.options.relative_error_.distances.values.size(), 64u);
    EXPECT_EQ(run.options.trajectory_lever_arm_[1], -100.0);
}

TEST(pathscore_options_reader, optional_parts_may_be_absent) {
    {
        SCOPED_TRACE("residuals analysis off: its devices are neither read nor opened");
        reader_run run;
        // With stat_ON set to NO, and plotting already off in the good file, the missing run9.res
        // and the device without dim both pass, since the residuals devices are not read.
        EXPECT_EQ(run.read(apply(good_xml(), {{"<residuals_analysis_control>\n      <stat_ON>YES",
                                               "<residuals_analysis_control>\n      <stat_ON>NO"},
                                              {">data/run2.res<", ">data/run9.res<"},
                                              {"<device dim=\"3\">", "<device>"}})),
                  std::nullopt);
        EXPECT_TRUE(run.options.get_residuals_files().empty());
        EXPECT_EQ(run.err.get_item_count(), 0);
    }
    {
        SCOPED_TRACE("no optional element: the defaults stay");
        reader_run run;
        // Every optional element is removed, and the redundancies section is commented out.
        EXPECT_EQ(run.read(apply(good_xml(), {{"<boresight>0.5 -1.25 2</boresight>", ""},
                                              {"<boresight>1 2 3</boresight>", ""},
                                              {"<nominal_freq>10</nominal_freq>", ""},
                                              {"<data_gap_threshold>0.5</data_gap_threshold>", ""},
                                              {"<type_I_error_probability>0.001</type_I_error_probability>", ""},
                                              {"<type_II_error_probability>0.05</type_II_error_probability>", ""},
                                              {"<integrity_risk>1e-7</integrity_risk>", ""},
                                              {"<Alarm_Limit_Matrix>2 3 4 5 6 7</Alarm_Limit_Matrix>", ""},
                                              {"<CRF_output>NED_NED_HPR</CRF_output>\n        <plotting_ON>No", "<plotting_ON>No"},
                                              {"<normalized_differences_G_ON>NO</normalized_differences_G_ON>", ""},
                                              {"<redundancies_analysis_control>", "<!--"},
                                              {"</redundancies_analysis_control>", "-->"}})),
                  std::nullopt);
        const pathscore_options& o = run.options;
        EXPECT_EQ(o.trajectory_boresight_[1], 0.0);
        EXPECT_EQ(o.ref_sol_boresight_[2], 0.0);
        // An absent nominal frequency leaves 0, although a frequency written as 0 is refused in
        // the fault table.
        EXPECT_EQ(o.nominal_freq_, 0.0);
        EXPECT_EQ(o.data_gap_threshold_, 0.0);
        EXPECT_EQ(o.type_I_error_probability_, 0.01);
        EXPECT_EQ(o.type_II_error_probability_, 0.1);
        EXPECT_EQ(o.integrity_risk_, 1e-6);
        EXPECT_FALSE(o.alarm_limit_provided_);
        EXPECT_FALSE(o.redundancies_stat_ON_);
        EXPECT_TRUE(o.get_redundancies_files().empty());
        EXPECT_EQ(run.err.get_item_count(), 0);
    }
    {
        SCOPED_TRACE("a LUMOto reference needs no metadata element");
        reader_run run;
        // A reference of type LUMOto_text_file with its metadata element commented out; the
        // metadata file stays empty.
        EXPECT_EQ(run.read(apply(good_xml(), {{"type=\"general_text_file\" CS=\"ecef", "type=\"LUMOto_text_file\" CS=\"ecef"},
                                              {"<reference_solution_metadata>", "<!--"},
                                              {"</reference_solution_metadata>", "-->"}})),
                  std::nullopt);
        EXPECT_EQ(run.options.get_ref_sol_metadata_file(), "");
    }
}

TEST(pathscore_options_reader, external_assessment_needs_exactly_one_element) {
    // The block runs from the indented opening tag to just past the closing tag and its line
    // break, so replacing it leaves the surrounding lines intact.
    const std::string xml = good_xml();
    const std::size_t begin = xml.find("      <tPVA_external-assessment>");
    const std::size_t end = xml.find("</tPVA_external-assessment>\n") + std::string("</tPVA_external-assessment>\n").size();
    const std::string block = xml.substr(begin, end - begin);

    // Two elements (the second one broken, which is never looked at) and none.
    const std::string broken = apply(block, {{"<stat_ON>YES</stat_ON>\n          <CRF_output>", "<stat_ON>unknown</stat_ON>\n          <CRF_output>"}});
    // First two elements in a row, then none. In both cases the external assessment stays off, no
    // reference file is taken, every external switch stays off, and no item is reported, not even
    // for the invalid switch in the second copy.
    for (const std::string& replacement : {block + broken, std::string()}) {
        reader_run run;
        std::string variant = xml;
        variant.replace(begin, end - begin, replacement);
        EXPECT_EQ(run.read(variant), std::nullopt);
        EXPECT_EQ(run.err.get_item_count(), 0);
        const pathscore_options& o = run.options;
        EXPECT_FALSE(o.external_assessment_ON_);
        EXPECT_EQ(o.get_ref_sol_file(), "");
        EXPECT_FALSE(o.ext_position_stat_ON_ || o.ext_velocity_stat_ON_ || o.ext_attitude_plotting_ON_);
        EXPECT_FALSE(o.normalized_differences_H_ON_ || o.stanford_plotting_ON_);
    }
}

// ---------------------------------------------------------------------------------------------------
// Options files that cannot be read at all

TEST(pathscore_options_reader, missing_options_file_is_reported_and_thrown) {
    reader_run run;
    // A reader of its own, not the run's: the run only gives the folder, the log and the report.
    // The file is never written, so it does not exist.
    pathscore_options_reader reader;
    reader.set_file_name("no_such_options.xml");
    try {
        reader.read(&run.options, &run.log, &run.err);
        FAIL() << "reading a missing file must fail";
    } catch (const e_I_file_bad_name& e) {
        // The description names the file as given and the absolute path tried, built from the
        // current folder.
        EXPECT_EQ(e._description(), "Options file name not valid: no_such_options.xml (does not exist; absolute path "
                                    "tried: " + (fs::current_path() / "no_such_options.xml").string() + ")");
    }
    // Besides throwing, the reader adds one FATAL item whose error code is the exception's name.
    ASSERT_EQ(run.err.get_item_count(), 1);
    expect_item(run.err.get_item(0),
                {"Options file name not valid: no_such_options.xml (does not exist; absolute path tried: "
                 "{cwd}/no_such_options.xml)",
                 "FATAL", "e_I_file_bad_name"},
                "missing file");
}

TEST(pathscore_options_reader, unparsable_files_fail_with_the_xml_messages) {
    struct case_t {
        const char* name;
        std::string content;
        const char* library_words;  // part of the XML library's message
    };
    // The binary case passes an explicit length so that its embedded zero bytes stay in the string
    // instead of ending it.
    const case_t cases[] = {
        {"not well-formed", "<op_file_pathscore><lineage></op_file_pathscore>", "line 1 char "},
        {"empty file", "", "line 1 char 1"},
        {"binary junk", std::string("\x00\x01\x02\xff\xfe junk \x89PNG\r\n", 15), "line 1 char 1"},
        {"text, not XML", "log level = DEBUG\n", "line 1 char 1"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        reader_run run;
        // The name bad.xml must appear in the description's second part.
        const std::optional<std::string> failure = run.read(c.content, "bad.xml");
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(run.thrown_code, "e_algorithm_error_detected");
        // rfind from position 0 checks that the description starts with this text. The XML
        // library's own message follows it, and a second part names the file.
        EXPECT_EQ(failure->rfind("Unable to parse the XML options file\n\t\t:\n\t\tFatal error at file ", 0), 0u)
            << *failure;
        EXPECT_NE(failure->find(c.library_words), std::string::npos) << *failure;
        EXPECT_NE(failure->find("\n\t\t*** File bad.xml: Fatal error at file "), std::string::npos) << *failure;
        EXPECT_EQ(run.err.get_item_count(), 0) << "the caller reports the thrown exception";
        // What the driver's failure path will write: one item that says what is wrong and where.
        EXPECT_EQ(run.options.get_log_level(), "DEBUG") << "nothing was read";
    }
}

TEST(pathscore_options_reader, wrong_root_element_gives_one_clear_item) {
    reader_run run;
    // Both root tags are renamed, so the file stays well formed.
    const std::string xml = apply(good_xml(), {{"<op_file_pathscore>", "<options>"}, {"</op_file_pathscore>", "</options>"}});
    EXPECT_EQ(run.read(xml), "Error while reading the options");
    // A wrong root gives exactly one ERROR item, naming the root found and the one expected, with
    // the reader's read as origin.
    ASSERT_EQ(run.err.get_item_count(), 1);
    expect_item(run.err.get_item(0),
                {"The options file options.xml has the root element \"options\"; \"op_file_pathscore\" is expected",
                 "ERROR", "e_I_keyword_bad", "pathscore_options_reader.read"},
                "wrong root");
}

TEST(pathscore_options_reader, file_name_contract) {
    pathscore_options_reader reader;
    // Before a name is set, get_file_name breaks its precondition and throws.
    EXPECT_FALSE(reader.is_file_name_set());
    EXPECT_THROW(reader.get_file_name(), e_bs_precondition_violation);
    // An empty name breaks a postcondition. violation_of gives the violation the call raised, and
    // its contract text is compared.
    const auto violation =
        test_support::violation_of<e_bs_postcondition_violation>([&] { reader.set_file_name(""); });
    ASSERT_TRUE(violation);
    EXPECT_EQ(violation->_contract(), "strcmp(file_name_, \"\")");
    reader.set_file_name("a.xml");
    EXPECT_EQ(reader.get_file_name(), "a.xml");
}

// ---------------------------------------------------------------------------------------------------
// check_options

namespace {

/// Options that pass every check: a general text trajectory with its metadata file, nothing else on.
struct check_run {
    // Both metadata files exist in the run folder and both types are general text files, so steps
    // 1 and 2 of check_options pass. Every other option is as the container builds it, with the
    // output frame LPH_ENU_HPR, as the step 6 messages show.
    check_run() : cwd(dir.path()) {
        write_text(dir.file("trajectory.meta"), "meta\n");
        write_text(dir.file("reference.meta"), "meta\n");
        options.set_trajectory_input_type("general_text_file");
        options.set_trajectory_metadata_file("trajectory.meta");
        options.set_ref_sol_type("general_text_file");
        options.set_ref_sol_metadata_file("reference.meta");
    }

    /// Runs the checks; the description of the exception they threw, if any.
    std::optional<std::string> check() {
        // A fresh reader for each call: check_options needs no earlier read.
        pathscore_options_reader reader;
        try {
            reader.check_options(&options, &err);
        } catch (const e_any& e) {
            thrown_origin = err_item(e).get_origin();
            return e._description();
        }
        return std::nullopt;
    }

    /// The items, with the folder of the run written "{cwd}" in their descriptions.
    std::vector<expected_item> items() const {
        // Each description has the run's folder written back as "{cwd}", the reverse of
        // expect_item. The origin is left out, and operator== ignores it anyway.
        std::vector<expected_item> all;
        const std::string cwd = fs::current_path().lexically_normal().string();
        for (int i = 0; i < err.get_item_count(); ++i) {
            const err_item& item = err.get_item(i);
            std::string description = item.get_description().value_or("");
            // Only the first occurrence of the folder is replaced.
            const std::size_t at = description.find(cwd);
            if (at != std::string::npos) description.replace(at, cwd.size(), "{cwd}");
            all.push_back({description, item.get_status().value_or(""), item.get_err_code().value_or("")});
        }
        return all;
    }

    test_support::temp_dir dir;
    test_support::scoped_cwd cwd;
    pathscore_options options;
    err_report err{"Pathscore.err"};
    std::optional<std::string> thrown_origin;
};

// Declared in the same unnamed namespace as expected_item, so EXPECT_EQ on whole vectors finds it
// by argument-dependent lookup. The origin is not compared.
bool operator==(const expected_item& a, const expected_item& b) {
    return a.description == b.description && a.status == b.status && a.err_code == b.err_code;
}

// Prints an item as status, code and quoted description, so a failing comparison of vectors shows
// readable items.
std::ostream& operator<<(std::ostream& os, const expected_item& item) {
    return os << "{" << item.status << " " << item.err_code << " \"" << item.description << "\"}";
}

// Shared by the three cases for steps 8 and 9; the text must match the reader's message exactly.
const std::string step8_warn =
    "Stanford plotting requested, but the availabiltiy test is not requested. Setting availabilty test to YES.";
const std::string step9_error = "Availabilty test requested, but the Alarm limit matrix is not specified.";

// A 3 by 3 matrix counted from 1 with ones on the diagonal. alarm_limit_provided_ is set here too,
// since the checks read that flag.
void give_alarm_limit(pathscore_options& o) {
    matrix_ge H(1, 3, 1, 3);
    H(1, 1) = H(2, 2) = H(3, 3) = 1.0;
    o.set_alarm_limit_matrix(H);
    o.alarm_limit_provided_ = true;
}

// throws says whether check_options must throw; after inspects the options in either case.
struct check_case {
    const char* name;
    std::function<void(pathscore_options&)> setup;
    std::vector<expected_item> items;
    bool throws;
    std::function<void(const pathscore_options&)> after = [](const pathscore_options&) {};
};

// Cases are grouped by the check step they reach. Each case starts from the consistent options of
// check_run and changes only what its name says.
std::vector<check_case> check_cases() {
    const std::string traj = "Error while checking the trajectory metadata files: ";
    const std::string ref = "Error while checking the reference trajectory metadata files: ";
    return {
        {"all consistent", [](pathscore_options&) {}, {}, false},
        // Step 1.
        {"general trajectory without metadata",
         [](pathscore_options& o) { o.set_trajectory_metadata_file(""); },
         {{traj + "No metadata file is provided, or it is not valid (\"\")", "FATAL", "e_any"}},
         true},
        {"general binary trajectory with a missing metadata file",
         [](pathscore_options& o) {
             // A general binary trajectory needs a metadata file too. A missing one is reported
             // with the absolute path tried.
             o.set_trajectory_input_type("general_binary_file");
             o.set_trajectory_metadata_file("gone.meta");
         },
         {{traj + "No metadata file is provided, or it is not valid (\"gone.meta\" does not exist; absolute path tried: "
                   "{cwd}/gone.meta)",
           "FATAL", "e_any"}},
         true},
        {"LUMOto trajectory with a metadata file",
         [](pathscore_options& o) { o.set_trajectory_input_type("LUMOto_text_file"); },
         {{"Provided trajectory metadata file and it is not used", "WARN", "e_any"}},
         false},
        {"unknown trajectory type",
         [](pathscore_options& o) { o.set_trajectory_input_type("csv"); },
         {{traj + "The given trajectory type is not valid (\"csv\")", "FATAL", "e_any"}},
         true},
        // Step 2.
        {"reference checked only with the external assessment",
         [](pathscore_options& o) { o.set_ref_sol_type("csv"); },
         {},
         false},
        {"general reference without metadata",
         [](pathscore_options& o) {
             // The reference is checked only with the external assessment on: the preceding case
             // leaves it off with an invalid type and gets no item.
             o.external_assessment_ON_ = true;
             o.set_ref_sol_metadata_file("");
         },
         {{ref + "No reference metadata file is provided, or it is not valid (\"\")", "FATAL", "e_any"}},
         true},
        {"LUMOto reference with a metadata file",
         [](pathscore_options& o) {
             // A LUMOto reference, with the metadata file that check_run set, only warns that the
             // file is unused.
             o.external_assessment_ON_ = true;
             o.set_ref_sol_type("LUMOto_text_file");
         },
         {{"Provided reference trajectory metadata file and it is not used", "WARN", "e_any"}},
         false},
        {"unknown reference type",
         [](pathscore_options& o) {
             // An empty reference type is refused like an unknown one and names the empty text.
             o.external_assessment_ON_ = true;
             o.set_ref_sol_type("");
         },
         {{ref + "The given trajectory type is not valid (\"\")", "FATAL", "e_any"}},
         true},
        // Step 3.
        {"equal epochs",
         [](pathscore_options& o) { o.epoch_first_ = o.epoch_last_ = 10.0; },
         // The message keeps its words; what it means follows them.
         {{"First epoch to be analysed is before the last one. Check the options file (epoch_first 10 s is not "
           "before epoch_last 10 s)",
           "WARN", "e_any"}},
         false,
         [](const pathscore_options& o) { EXPECT_EQ(o.epoch_first_, 10.0); }},
        {"ordered epochs",
         [](pathscore_options& o) {
             // Ordered epochs give no item; equal ones give only a warning and keep their values.
             o.epoch_first_ = 10.0;
             o.epoch_last_ = 20.0;
         },
         {},
         false},
        // Steps 4 and 5.
        {"residuals without files",
         [](pathscore_options& o) { o.residuals_plotting_ON_ = true; },
         {{"Requested residuals file analysis, but no residuals files where found in the options file.", "WARN",
           "e_any"}},
         false,
         [](const pathscore_options& o) { EXPECT_FALSE(o.residuals_stat_ON_ || o.residuals_plotting_ON_); }},
        {"residuals with files",
         [](pathscore_options& o) {
             // A residuals file registered with dimension 3 keeps the analysis on. The file need
             // not exist, since check_run never writes it.
             o.residuals_stat_ON_ = true;
             o.add_residuals_file("run1.res", 3);
         },
         {},
         false,
         [](const pathscore_options& o) { EXPECT_TRUE(o.residuals_stat_ON_); }},
        {"redundancies without files",
         [](pathscore_options& o) { o.redundancies_stat_ON_ = o.redundancies_plotting_ON_ = true; },
         {{"Requested redundancies file analysis, but no redundancies files where found in the options file.",
           "WARN", "e_any"}},
         false,
         [](const pathscore_options& o) { EXPECT_FALSE(o.redundancies_stat_ON_ || o.redundancies_plotting_ON_); }},
        // Step 6.
        {"alarm limit with LPH_ENU_HPR output and a local origin",
         [](pathscore_options& o) {
             // The output frame changes to NED_NED_HPR whether or not a local origin is given, as
             // the next case confirms.
             give_alarm_limit(o);
             o.set_local_xyz_origin(vector_d(1, 3));
         },
         {{"Alarm Limit provided, but the output CS for position is not North, East, Down. Changing the output CS "
           "to "
           "NED_NED_HPR.",
           "WARN", "e_any"}},
         false,
         [](const pathscore_options& o) { EXPECT_EQ(o.get_output_CRF(), "NED_NED_HPR"); }},
        // The origin was only read for a NED output: every NED position came out measured from the Earth's centre.
        {"alarm limit with LPH_ENU_HPR output and no local origin: the first epoch will give it",
         [](pathscore_options& o) { give_alarm_limit(o); },
         {{"Alarm Limit provided, but the output CS for position is not North, East, Down. Changing the output CS "
           "to NED_NED_HPR.",
           "WARN", "e_any"}},
         false,
         [](const pathscore_options& o) { EXPECT_EQ(o.get_output_CRF(), "NED_NED_HPR"); }},
        {"local origin with LPH_ENU_HPR output and no alarm limit",
         [](pathscore_options& o) { o.set_local_xyz_origin(vector_d(1, 3)); },
         {{"Local xyz origin given when it is not used, as the output CS is LPH_ENU_HPR", "WARN", "e_any"}},
         false},
        {"alarm limit with NED_NED_HPR output",
         [](pathscore_options& o) {
             // The output is already NED_NED_HPR, so step 6 has nothing to report.
             give_alarm_limit(o);
             o.set_output_CRF("NED_NED_HPR");
         },
         {},
         false},
        // Step 7.
        {"normalized differences H without alarm limit",
         [](pathscore_options& o) { o.normalized_differences_H_ON_ = true; },
         {{"Normalized diferences requested, but no Alarm limit spec was provided. Check the options file.",
           "ERROR", "e_any"}},
         true},
        {"normalized differences G without alarm limit",
         [](pathscore_options& o) { o.normalized_differences_G_ON_ = true; },
         {{"Normalized diferences requested, but no Alarm limit spec was provided. Check the options file.",
           "ERROR", "e_any"}},
         true},
        {"normalized differences with alarm limit (frame corrected first)",
         [](pathscore_options& o) {
             // Step 6 runs before step 7, and the alarm limit is given, so only the frame warning
             // appears and neither normalized difference fails.
             give_alarm_limit(o);
             o.set_local_xyz_origin(vector_d(1, 3));
             o.normalized_differences_H_ON_ = o.normalized_differences_G_ON_ = true;
         },
         {{"Alarm Limit provided, but the output CS for position is not North, East, Down. Changing the output CS "
           "to "
           "NED_NED_HPR.",
           "WARN", "e_any"}},
         false},
        // Steps 8 and 9, and their order.
        {"Stanford plotting without availability test and alarm limit",
         [](pathscore_options& o) { o.stanford_plotting_ON_ = true; },
         {{step8_warn, "WARN", "e_any"}, {step9_error, "ERROR", "e_any"}},
         true,
         [](const pathscore_options& o) { EXPECT_TRUE(o.availability_test_ON_); }},
        {"Stanford plotting without availability test, with alarm limit",
         [](pathscore_options& o) {
             // Step 8 turns the availability test on with a warning, and step 9 then finds the
             // alarm limit. The first Stanford case shows the same warning followed by step 9's
             // error, so step 8 runs before step 9.
             give_alarm_limit(o);
             o.set_output_CRF("NED_NED_HPR");
             o.stanford_plotting_ON_ = true;
         },
         {{step8_warn, "WARN", "e_any"}},
         false,
         [](const pathscore_options& o) { EXPECT_TRUE(o.availability_test_ON_); }},
        {"availability test without alarm limit",
         [](pathscore_options& o) { o.availability_test_ON_ = true; },
         {{step9_error, "ERROR", "e_any"}},
         true},
    };
}

}  // namespace

TEST(pathscore_options_reader, check_options_steps_in_order) {
    // Each case in a fresh check_run, with its own folder.
    for (const check_case& c : check_cases()) {
        SCOPED_TRACE(c.name);
        check_run run;
        c.setup(run.options);
        const std::optional<std::string> failure = run.check();
        // The items must match in number, order, description, status and code.
        EXPECT_EQ(run.items(), c.items);
        if (c.throws) {
            EXPECT_EQ(failure, "Error while checking the options");
            // A failing check throws with check_options as the origin.
            EXPECT_EQ(run.thrown_origin, "pathscore_options_reader.check_options");
        } else {
            EXPECT_EQ(failure, std::nullopt);
        }
        // after runs whether or not the check threw, so the changes the steps made to the options
        // can be seen.
        c.after(run.options);
    }
}

TEST(pathscore_options_reader, check_options_fails_on_an_earlier_error) {
    check_run run;
    // A WARN item already in the report lets check_options pass.
    run.err.warn("test", "earlier");
    EXPECT_EQ(run.check(), std::nullopt) << "a warning does not stop the run";
    // An ERROR item already in the report makes check_options throw even though the options pass
    // every step, so the check judges the report as a whole.
    err_item error;
    error.set_description("earlier error");
    error.set_err_code("e_any");
    error.set_status("ERROR");
    run.err.add_err_item(error);
    EXPECT_EQ(run.check(), "Error while checking the options");
}

TEST(pathscore_options_reader, the_templates_and_the_example_are_valid_and_read_cleanly) {
    // The three options files the program ships, read with the schema beside stand-ins for their files.
    const struct {
        const char* name;
        std::string xml;
        std::vector<std::string> files;
    } shipped[] = {
        {"--template", pathscore_templates::minimal_options(),
         {"my_trajectory.txt", "my_trajectory.meta", "my_reference.txt", "my_reference.meta"}},
        {"--template full", pathscore_templates::full_options(),
         {"my_trajectory.txt", "my_trajectory.meta", "my_reference.txt", "my_reference.meta", "my_run.res",
          "my_run.red"}},
        {"example", read_text(std::string(PATHSCORE_SOURCE_DIR) + "/examples/pathscore_options.xml"), {}},
    };
    // Each shipped file is read with the schema, after the files it names have been written into
    // the run folder.
    for (const auto& file : shipped) {
        SCOPED_TRACE(file.name);
        reader_run run(true);
        for (const std::string& name : file.files) write_text(run.path(name), "0\n");
        EXPECT_EQ(run.read(file.xml), std::nullopt) << run.all_items();
        // check_options must not throw on the filled options, and the reader must record no fault
        // at all, not even a warning.
        EXPECT_NO_THROW(run.reader.check_options(&run.options, &run.err));
        EXPECT_TRUE(run.reader.faults().empty()) << run.all_items();
        EXPECT_TRUE(run.options.html_report_ON_);
        EXPECT_TRUE(run.options.external_assessment_ON_ && run.options.ext_position_stat_ON_);
    }
    // The minimal template has at most 20 line breaks.
    EXPECT_LE(std::count(shipped[0].xml.begin(), shipped[0].xml.end(), '\n'), 20) << "the short file stays short";
}

TEST(pathscore_options_reader, example_options_file_reads_and_checks_cleanly) {
    // The shipped example, read beside stand-ins for its data files.
    reader_run run;
    write_text(run.path("data/run1.red"), "0\n");
    const std::string xml = read_text(std::string(PATHSCORE_SOURCE_DIR) + "/examples/pathscore_options.xml");
    EXPECT_EQ(run.read(xml), std::nullopt);
    // A second reader for check_options, which needs nothing from the reading.
    pathscore_options_reader reader;
    EXPECT_NO_THROW(reader.check_options(&run.options, &run.err));
    // Any item from the reading or the checks fails the test and shows its description.
    for (int i = 0; i < run.err.get_item_count(); ++i)
        ADD_FAILURE() << run.err.get_item(i).get_description().value_or("");
    const pathscore_options& o = run.options;
    // The example's alarm limit goes with a NED_NED_HPR output, so check_options changes nothing
    // here.
    EXPECT_EQ(o.get_output_CRF(), "NED_NED_HPR");
    EXPECT_TRUE(o.external_assessment_ON_ && o.alarm_limit_provided_ && o.availability_test_ON_);
    EXPECT_TRUE(o.normalized_differences_H_ON_ && o.normalized_differences_G_ON_ && o.stanford_plotting_ON_);
    EXPECT_TRUE(o.residuals_stat_ON_ && o.redundancies_stat_ON_);
    EXPECT_EQ(o.get_alarm_limit_matrix()(3, 3), 9.0);  // a 3 m alarm limit for Down, squared
    EXPECT_EQ(o.log_device_.get_file_path(), "out/example_log.xml");
    EXPECT_EQ(o.err_device_.get_file_path(), "out/Pathscore.err");
    EXPECT_EQ(o.get_output_file(), "out/example");
}

// ---------------------------------------------------------------------------------------------------
// Control characters in names and paths

TEST(pathscore_options_reader, control_characters_in_names_and_paths_are_refused_where_they_are_read) {
    // A created file would show up by this name in the run folder. Every case must leave no file
    // named PWNED there.
    const std::string pwned = "system \"touch PWNED\"";
    // Each case puts one control character into a name or path through an XML character reference
    // such as "&#10;". The description names the element, the character and its code, and the
    // position counted in characters from 1. In "Höhe\ttest" the tab is character 5 even though
    // "ö" takes two bytes in UTF-8. In "data/traj\rectory.txt" the carriage return follows nine
    // characters, so it is character 10.
    const struct {
        const char* place;
        edit change;
        std::string description;
    } cases[] = {
        {"lineage id",
         {"<id>TEST-001</id>", "<id>run&#10;" + pwned + "&#10;#</id>"},
         prefix_lineage +
             "Control character in a text of the options file (lineage/id: line break (0x0A) at "
             "character 4 of \"run\\x0A" +
             pwned + "\\x0A#\")"},
        {"lineage name",
         {"<name>reader test</name>", "<name>Höhe&#9;test</name>"},
         prefix_lineage +
             "Control character in a text of the options file (lineage/name: tab (0x09) at character 5 "
             "of \"Höhe\\x09test\")"},
        {"input file",
         {">data/trajectory.txt<", ">data/traj&#13;ectory.txt<"},
         prefix_io +
             "Incorrect trajectory input file (pathscore_IO/input/trajectory/device: carriage return (0x0D) "
             "at character 10 of \"data/traj\\x0Dectory.txt\")"},
        {"input metadata file",
         {">data/trajectory.meta<", ">data/trajectory.meta&#10;x<"},
         prefix_io +
             "Control character in a text of the options file (pathscore_IO/input/trajectory_metadata/device: "
             "line break (0x0A) at character 21 of \"data/trajectory.meta\\x0Ax\")"},
        {"residuals file",
         {">data/run2.res<", ">data/run2&#127;.res<"},
         prefix_io +
             "Incorrect residuals input file (pathscore_IO/input/residuals/device: DEL (0x7F) at character 10 "
             "of \"data/run2\\x7F.res\")"},
        {"redundancies file",
         {">data/run1.red<", ">data/run1.red&#10;" + pwned + "<"},
         prefix_io +
             "Control character in a text of the options file (pathscore_IO/input/redundancies/device: line "
             "break (0x0A) at character 14 of \"data/run1.red\\x0A" +
             pwned + "\")"},
        {"output prefix",
         {">out/test<", ">out/test&#10;" + pwned + "&#10;#<"},
         prefix_io +
             "Incorrect output file path (pathscore_IO/output/device: line break (0x0A) at character 9 of "
             "\"out/test\\x0A" +
             pwned + "\\x0A#\")"},
        {"log file",
         {">out/test_log.xml<", ">out/test&#10;_log.xml<"},
         prefix_log +
             "Incorrect log output file path (pathscore_monitor/log/device: line break (0x0A) at character 9 "
             "of \"out/test\\x0A_log.xml\")"},
        {"error file",
         {">out/Pathscore.err<", ">out/Pathscore&#9;.err<"},
         prefix_err +
             "Incorrect error output file path (pathscore_monitor/err/device: tab (0x09) at character 14 of "
             "\"out/Pathscore\\x09.err\")"},
        {"reference file",
         {">data/reference.txt<", ">data/reference.txt&#10;#<"},
         prefix_external + "Incorrect reference solution input file "
                           "(pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/"
                           "reference_solution/device: line break (0x0A) at character 19 of "
                           "\"data/reference.txt\\x0A#\")"},
        {"reference metadata file",
         {">data/reference.meta<", ">data/reference&#10;.meta<"},
         prefix_external + "Control character in a text of the options file "
                           "(pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/"
                           "reference_solution_metadata/device: line break (0x0A) at character 15 of "
                           "\"data/reference\\x0A.meta\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        reader_run run;
        EXPECT_EQ(run.read(apply(good_xml(), {c.change})), "Error while reading the options");
        const std::vector<err_item> items = run.items();
        // Exactly one item, whose description shows the character escaped, such as \x0A for a line
        // break.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].get_description(), c.description);
        // Nothing named by the refused text was created.
        EXPECT_FALSE(fs::exists(run.path("PWNED")));
    }
}

// ---------------------------------------------------------------------------------------------------
// The table, the schema and the container agree

TEST(options_table, each_rows_default_is_the_containers_and_a_value_the_schema_accepts_at_its_path) {
    // Every row's element that has a default, written with it, in one file: the schema knows each path and
    // takes each value, which is the container's as it was built.
    std::string xml = "<op_file_pathscore>";
    // The container as built holds the defaults that each row's fallback must equal.
    const pathscore_options defaults;
    // Each row that has a default gets its own full chain of ancestors built from its path, so one
    // parent element may appear many times in the file.
    for (const option_row& row : option_table()) {
        if (*row.fallback == '\0') continue;  // no default: the field stays unset until given
        const std::string path = row.path;
        std::string open, close;
        // Splits the path at each slash. For "a/b/c", open grows to "<a><b><c>" while each closing
        // tag goes in front of the others, giving "</c></b></a>".
        for (std::size_t start = 0, slash; start < path.size(); start = slash + 1) {
            slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            const std::string name = path.substr(start, slash - start);
            open += "<" + name + ">";
            close = "</" + name + ">" + close;
        }
        xml += open + row.fallback + close;
        // The default text, parsed as the row's kind, must give a number. A switch then compares
        // as on when that number is nonzero.
        const std::optional<double> value = value_of(row.kind, row.fallback);
        ASSERT_TRUE(value.has_value()) << path;
        // Only bool and double fields are compared; a field of any other type in the variant
        // passes unchecked.
        std::visit(
            [&](auto field) {
                using field_type = decltype(field);
                if constexpr (std::is_same_v<field_type, bool pathscore_options::*>) {
                    EXPECT_EQ(defaults.*field, *value != 0.0) << path;
                } else if constexpr (std::is_same_v<field_type, double pathscore_options::*>) {
                    EXPECT_EQ(defaults.*field, *value) << path;
                }
            },
            row.field);
    }
    xml += "</op_file_pathscore>";

    test_support::temp_dir dir;
    write_text(dir.file("rows.xml"), xml);
    // The file is parsed with the schema alone, without the reader. Every schema finding is a
    // failure naming the element's path.
    options_file_parser parser(dir.file("rows.xml"));
    parser.set_schema(std::string(PATHSCORE_SOURCE_DIR) + "/schema/pathscore_options.xsd");
    parser.parse();
    for (const options_file_parser::schema_finding& f : parser.get_schema_findings())
        ADD_FAILURE() << options_file_parser::path_of(f.element) << ": " << f.message;
}

TEST(pathscore_options_reader, the_options_file_is_opened_and_read_once_even_as_a_pipe) {
    // A file that another program writes as it is read (a pipe) gives one content: a second open would
    // wait for a writer that never comes, and a second read would see other content.
    reader_run run;
    // The pipe lives in the run folder.
    const std::string fifo = run.path("options.fifo");
    // The pipe is readable and writable by its owner only; if mkfifo fails, the test stops.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string xml = good_xml();
    // Opening a pipe for writing blocks until a reader opens it, so the content flows only once
    // the reader opens the file, and only once. The thread takes fifo and xml by reference; both
    // outlive it because join comes before the end of the test.
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << xml;
    });
    // The full path is given instead of a name relative to the folder.
    run.reader.set_file_name(fifo);
    std::optional<std::string> failure;
    try {
        run.reader.read(&run.options, &run.log, &run.err);
    } catch (const e_any& e) {
        failure = e._description();
    }
    // Joined after read returns, whether or not it threw.
    writer.join();
    EXPECT_EQ(failure, std::nullopt);
    // The id from the lineage shows the pipe's content was read.
    EXPECT_EQ(run.options.get_id(), "TEST-001");
}
