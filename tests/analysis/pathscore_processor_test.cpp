#include "analysis/pathscore_processor.h"

#include <filesystem>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "monitoring/err_report.h"
#include "monitoring/log_report.h"
#include "input/pathscore_input_manager.h"
#include "open_input.h"
#include "options/pathscore_options.h"
#include "temp_dir.h"

using test_support::temp_dir;

namespace {

// A 19-column trajectory file: time, then a fixed position, velocity, attitude and deviations.
void write_lumoto(const std::string& path, const std::vector<double>& times) {
    std::string text;
    for (double t : times)
        text += fmt::format("{} 45.0 7.0 100.0 1.0 2.0 0.0 90.0 1.0 0.5 0.1 0.1 0.2 0.01 0.01 0.02 0.1 0.1 0.2\n", t);
    test_support::write_text(path, text);
}

std::vector<double> range(double first, double last, double step) {
    std::vector<double> times;
    for (double t = first; t <= last + 1e-9; t += step) times.push_back(t);
    return times;
}

struct walk_case {
    const char* name;
    std::vector<double> input;
    std::vector<double> reference;  // empty: no external assessment
    double epoch_first = -1.0;
    double epoch_last = std::numeric_limits<double>::max();
    int analysed;         // epochs fed to the trajectory statistics
    double first_time;    // first and last epoch times of the statistics
    double last_time;
    int compared;         // epochs compared with the reference
    int reference_plots;  // reference epochs written to the plot data
};

/// Counts what the processor hands to its outputs.
struct counting_sink : epoch_sink {
    void begin_comparison(const data_gap_rule&) override { ++comparisons; }
    void trajectory_epoch(const tPVA_epoch&, std::optional<double>) override { ++trajectory; }
    void reference_epoch(const tPVA_epoch&) override { ++references; }
    void compared(const compared_epoch& c) override {
        ++compared_epochs;
        EXPECT_EQ(c.input->time, c.differences->time);
    }
    void not_compared(const tPVA_epoch&) override { ++not_compared_epochs; }

    int comparisons = 0;
    int trajectory = 0;
    int references = 0;
    int compared_epochs = 0;
    int not_compared_epochs = 0;
};

struct walk_result {
    int analysed = 0;
    double first_time = 0.0;
    double last_time = 0.0;
    int compared = 0;
    int reference_plots = 0;
    std::string progress_log;
    std::vector<std::string> warnings;  // the "WARN" items of the error report
};

walk_result walk(const walk_case& c) {
    temp_dir dir;
    write_lumoto(dir.file("input.txt"), c.input);
    pathscore_options options;
    options.set_trajectory_input_file(dir.file("input.txt"));
    options.set_trajectory_input_type("LUMOto_text_file");
    options.set_trajectory_input_CRF("LPH_ENU_HPR");
    options.set_output_CRF("LPH_ENU_HPR");
    options.set_output_file(dir.file("run"));
    options.set_output_type("PS_binary_file");
    options.position_stat_ON_ = true;
    options.epoch_first_ = c.epoch_first;
    options.epoch_last_ = c.epoch_last;
    if (!c.reference.empty()) {
        write_lumoto(dir.file("reference.txt"), c.reference);
        options.external_assessment_ON_ = true;
        options.set_ref_sol_file(dir.file("reference.txt"));
        options.set_ref_sol_type("LUMOto_text_file");
        options.set_ref_sol_CRF("LPH_ENU_HPR");
        options.ext_position_stat_ON_ = true;
        options.ext_position_plotting_ON_ = true;
    }
    err_report errors("test.err");
    log_report log;
    log.add_log_item(0, log_item("test", "INFO", "Go.", 0));
    log.add_log_item(1, log_item("test", "INFO", "stage", 1));
    pathscore_input_manager input;
    const std::unique_ptr<run_plan> plan = test_support::open_input(input, options, &log, &errors);
    pathscore_processor processor;
    processor.link(&log, &errors, *plan, &input);
    counting_sink outputs;
    const pathscore_processor::results found = processor.run(outputs);
    input.close();

    walk_result r;
    const trajectory_statistics& statistics = found.statistics;
    r.analysed = statistics.get_epoch_count();
    r.first_time = statistics.get_first_epoch_time();
    r.last_time = statistics.get_last_epoch_time();
    r.compared = found.comparer.get_compared_epochs();
    EXPECT_EQ(found.coverage.analysed, static_cast<std::uint64_t>(r.analysed));
    EXPECT_EQ(found.coverage.compared, static_cast<std::uint64_t>(r.compared));
    // Every analysed epoch reaches the outputs; with a reference, each as compared or not.
    EXPECT_EQ(outputs.trajectory, r.analysed);
    EXPECT_EQ(outputs.comparisons, c.reference.empty() ? 0 : 1);
    EXPECT_EQ(outputs.compared_epochs, r.compared);
    EXPECT_EQ(outputs.not_compared_epochs, c.reference.empty() ? 0 : r.analysed - r.compared);
    r.reference_plots = outputs.references;
    for (int i = 0; i < log.get_item_count(); ++i)
        if (log.get_item(i).get_depth() == 3) r.progress_log += log.get_item(i).get_msg() + "\n";
    for (int i = 0; i < errors.get_item_count(); ++i)
        if (errors.get_item(i).get_status() == "WARN") r.warnings.push_back(*errors.get_item(i).get_description());
    return r;
}

}  // namespace

TEST(pathscore_processor, walk_cases) {
    const walk_case cases[] = {
        // Every epoch of the file is analysed, the final one (which has no successor) too: 10 lines.
        {"defaults", range(0, 9, 1), {}, -1.0, std::numeric_limits<double>::max(), 10, 0, 9, 0, 0},
        // A file of one epoch: that epoch alone.
        {"one epoch", {4.0}, {}, -1.0, std::numeric_limits<double>::max(), 1, 4, 4, 0, 0},
        // The window starts at the first epoch at or after epoch_first and includes the first one reaching
        // epoch_last.
        {"window", range(0, 9, 1), {}, 2.5, 6.0, 4, 3, 6, 0, 0},
        // A first epoch already at epoch_last: nothing is analysed.
        {"past last", range(5, 9, 1), {}, -1.0, 5.0, 0, 5, 5, 0, 0},
        // Input starting before the reference: early epochs are analysed, not compared; exact time matches are
        // compared; the first comparison's reference epoch is not plotted.
        // 3 to 9 s: 7 compared, each but the first plots its reference epoch.
        {"input before reference", range(0, 9, 1), range(3, 20, 2), -1.0, std::numeric_limits<double>::max(), 10, 0,
         9, 7, 6},
        // A reference ending early: comparisons stop inside its span, no error.
        {"reference ends early", range(0, 9, 1), range(0, 4, 2), -1.0, std::numeric_limits<double>::max(), 10, 0, 9,
         5, 4},
        // The final input epoch, at the reference's final epoch, is compared with it: all 10.
        {"ends with the reference", range(0, 9, 1), range(0, 9, 1.5), -1.0, std::numeric_limits<double>::max(), 10, 0,
         9, 10, 9},
    };
    for (const walk_case& c : cases) {
        const walk_result r = walk(c);
        EXPECT_EQ(r.analysed, c.analysed) << c.name;
        EXPECT_EQ(r.first_time, c.first_time) << c.name;
        EXPECT_EQ(r.last_time, c.last_time) << c.name;
        EXPECT_EQ(r.compared, c.compared) << c.name;
        EXPECT_EQ(r.reference_plots, c.reference_plots) << c.name;
    }
}

// Epochs before the default start of -1 s (times made negative by a time offset) were left out without a word.
TEST(pathscore_processor, a_window_leaving_out_more_than_a_tenth_of_the_epochs_read_is_a_warning) {
    const double lowest = std::numeric_limits<double>::lowest();
    const double max = std::numeric_limits<double>::max();
    const struct {
        walk_case c;
        const char* warning;  // empty: none
    } cases[] = {
        {{"-1 s, four of twenty before", range(-5, 14, 1), {}, -1.0, max, 15, -1, 14, 0, 0},
         "The time window leaves out 4 of the 20 input epochs read (20.0 %, more than 10 %): the input starts at "
         "-5 s, before epoch_first (-1 s); check the time_interval of the options and the time offsets"},
        {{"no limit", range(-5, 14, 1), {}, lowest, max, 19, -5, 14, 0, 0}, ""},
        {{"a tenth before", range(-2, 17, 1), {}, 0.0, max, 17, 0, 17, 0, 0}, ""},
        {{"one more than a tenth", range(-3, 16, 1), {}, 0.0, max, 16, 0, 16, 0, 0},
         "The time window leaves out 3 of the 20 input epochs read (15.0 %"},
        {{"a window ending early counts what was read", range(-5, 94, 1), {}, 0.0, 4.0, 5, 0, 4, 0, 0},
         "The time window leaves out 5 of the 11 input epochs read (45.5 %"},
    };
    for (const auto& w : cases) {
        const walk_result r = walk(w.c);
        EXPECT_EQ(r.first_time, w.c.first_time) << w.c.name;
        const std::string warning = std::string(w.warning);
        if (warning.empty()) {
            EXPECT_TRUE(r.warnings.empty()) << w.c.name << ": " << (r.warnings.empty() ? "" : r.warnings[0]);
        } else {
            ASSERT_EQ(r.warnings.size(), 1u) << w.c.name;
            EXPECT_EQ(r.warnings[0].rfind(warning, 0), 0u) << w.c.name << ": " << r.warnings[0];
        }
    }
}

TEST(pathscore_processor, progress_every_60_seconds_of_data_time) {
    walk_case c{"progress", range(0, 150, 10), {}, -1.0, std::numeric_limits<double>::max(), 0, 0, 0, 0, 0};
    EXPECT_EQ(walk(c).progress_log,
              "Processing epoch at time = 60.000000 s ...\nProcessing epoch at time = 120.000000 s ...\n");
}

TEST(pathscore_processor, failures_of_alignment) {
    struct failure_case {
        walk_case c;
        const char* message;
        const char* spans;  // the time spans that follow the message, when a reference was to be compared
    };
    const double max = std::numeric_limits<double>::max();
    const failure_case cases[] = {
        {{"window after input", range(0, 9, 1), {}, 50.0, max, 0, 0, 0, 0, 0},
         "Unable to reach initial trajectory epoch before the end of the input file",
         ""},
        {{"empty input", {}, {}, -1.0, max, 0, 0, 0, 0, 0},
         "Unable to reach initial trajectory epoch before the end of the input file",
         " ("},  // followed by the file's name and "it holds no records"
        {{"window after reference", range(0, 20, 1), range(0, 5, 1), 10.0, max, 0, 0, 0, 0, 0},
         "Unable to reach initial reference trajectory epoch before the end of the input file",
         " No input epoch was compared with the reference (input from 10 s to 20 s, reference without any epoch "
         "at or after epoch_first (10 s)): 21 input epochs read, 11 inside the time window, 11 analysed, 0 "
         "compared"},
        {{"reference before input", range(10, 20, 1), range(0, 5, 1), -1.0, max, 0, 0, 0, 0, 0},
         "Error while trying to align reference and input trajectory. Check reference trajectory file.",
         " No input epoch was compared with the reference (input from 10 s to 20 s, reference from 0 s to 5 s)"},
        // It used to end with every statistic 0, which reads as a perfect match.
        {{"reference after input", range(0, 10, 1), range(20, 30, 1), -1.0, max, 0, 0, 0, 0, 0},
         "No input epoch was compared with the reference (input from 0 s to 10 s, reference from 20 s to 30 s)",
         ": 11 input epochs read, 11 inside the time window, 11 analysed, 0 compared with the reference; not "
         "compared: 11 before the reference starts"},
    };
    for (const failure_case& f : cases) {
        try {
            walk(f.c);
            ADD_FAILURE() << f.c.name << ": no failure";
        } catch (const e_any& e) {
            EXPECT_EQ(e._description().rfind(std::string(f.message) + f.spans, 0), 0u)
                << f.c.name << ": " << e._description();
        }
    }
}

TEST(epoch_sinks, every_event_reaches_each_sink_once) {
    counting_sink first;
    counting_sink second;
    epoch_sinks outputs;
    outputs.add(&first);
    outputs.add(nullptr);  // a writer the run does not have
    outputs.add(&second);
    const tPVA_epoch E{};
    compared_epoch c;
    c.input = c.differences = &E;
    outputs.begin_comparison(data_gap_rule());
    outputs.trajectory_epoch(E, std::nullopt);
    outputs.reference_epoch(E);
    outputs.compared(c);
    outputs.not_compared(E);
    for (const counting_sink* s : {&first, &second}) {
        EXPECT_EQ(s->comparisons, 1);
        EXPECT_EQ(s->trajectory, 1);
        EXPECT_EQ(s->references, 1);
        EXPECT_EQ(s->compared_epochs, 1);
        EXPECT_EQ(s->not_compared_epochs, 1);
    }
}

TEST(pathscore_processor, refuses_to_run_before_linking) {
    pathscore_processor processor;
    epoch_sink nothing;
    try {
        processor.run(nothing);
        FAIL();
    } catch (const e_any& e) {
        EXPECT_STREQ(e.what(), "Trying to start processing without initializing the processor");
    }
}
