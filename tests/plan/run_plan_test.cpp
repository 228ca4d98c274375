/*
 * Checks the run plan built from the options and, where given, from what the input and reference
 * files carry. It covers which analyses and plot data are on, which quantities each trajectory
 * converts, whether the position covariance reaches the output, and how protection levels are
 * formed. When a file cannot feed an analysis the options ask for, the plan switches that analysis
 * off in its own copy of the options and records one warning in the error report. When protection
 * levels cannot be formed for a comparison, it throws instead. The single-argument constructor is
 * used where file contents do not matter.
 */
#include "plan/run_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "e_any.h"
#include "monitoring/err_report.h"

namespace {

// Input lacking one position standard-deviation column under the layout file input.meta: index 1
// is set to -1, which the message below reports as missing column 2.
input_contents without_position_deviations() {
    input_contents carried;
    carried.std_position_columns[1] = -1;
    carried.layout_file = "input.meta";
    return carried;
}

TEST(run_plan, derived_decisions_follow_the_options) {
    pathscore_options options;
    // Residuals are analysed only once their plotting is switched on.
    EXPECT_FALSE(run_plan(options).residuals_analysed());
    options.residuals_plotting_ON_ = true;
    EXPECT_TRUE(run_plan(options).residuals_analysed());
    options.redundancies_stat_ON_ = true;
    EXPECT_TRUE(run_plan(options).redundancies_analysed());

    // The analysed epochs go to the trajectory's plot data with any statistics switch of the trajectory.
    EXPECT_FALSE(run_plan(options).trajectory_plot_data());
    // The attitude statistics switch alone turns the trajectory's plot data on. The reference's
    // plot data stays off until an external switch is set.
    options.attitude_stat_ON_ = true;
    EXPECT_TRUE(run_plan(options).trajectory_plot_data());
    EXPECT_FALSE(run_plan(options).reference_plot_data());
    options.ext_velocity_plotting_ON_ = true;
    EXPECT_TRUE(run_plan(options).reference_plot_data());

    // A quantity compared is converted in both trajectories; one analysed alone only in the input.
    const run_plan plan(options);
    // Velocity is compared with the reference, so both sides convert it. Attitude is analysed only
    // in the input, so the reference leaves it, and the reference converts no covariance.
    EXPECT_TRUE(plan.conversion_of(false).velocity && plan.conversion_of(true).velocity);
    EXPECT_TRUE(plan.conversion_of(false).attitude);
    EXPECT_FALSE(plan.conversion_of(true).attitude);
    EXPECT_FALSE(plan.conversion_of(true).covariance);
    EXPECT_TRUE(plan.conversion_of(true).is_reference);
}

TEST(run_plan, the_position_covariance_reaches_the_output_when_carried_and_propagated_or_kept) {
    const struct {
        const char* input_frame;
        const char* output_frame;
        bool covariance_analysis;
        bool carried;
        bool in_output;
    } cases[] = {
        {"LPH_ENU_HPR", "LPH_ENU_HPR", false, true, true},  // kept as it is
        {"LPH_ENU_HPR", "NED_NED_HPR", false, true, false},
        {"LPH_ENU_HPR", "NED_NED_HPR", true, true, true},  // propagated
        {"ECEF_ECEF_EXP", "LPH_ENU_HPR", false, true, false},
        {"LPH_ENU_HPR", "LPH_ENU_HPR", true, false, false},  // not carried
    };
    // The rows show the rule: the covariance reaches the output when it is carried and either the
    // frames match or the covariance analysis propagates it. A change of frame without that
    // analysis, as from ECEF_ECEF_EXP, drops it.
    for (const auto& c : cases) {
        pathscore_options options;
        options.set_trajectory_input_CRF(c.input_frame);
        options.set_output_CRF(c.output_frame);
        options.Cxx_analysis_ON_ = c.covariance_analysis;
        input_contents carried;
        // Not carried means the first position standard-deviation column is given as -1.
        if (!c.carried) carried.std_position_columns[0] = -1;
        carried.std_velocity = true;  // keeps the covariance analysis on
        // No reference contents and no error report are given, so only the input's contents shape
        // the plan.
        const run_plan plan(options, carried, nullptr, nullptr);
        EXPECT_EQ(plan.position_covariance_in_output(), c.in_output)
            << c.input_frame << " to " << c.output_frame << ", Cxx " << c.covariance_analysis;
    }
}

TEST(run_plan, protection_levels_are_formed_for_the_availability_test_or_the_G_normalized_differences) {
    pathscore_options options;
    options.integrity_risk_ = 1e-7;
    // An integrity risk alone forms no protection levels; the G normalized differences or the
    // availability test must ask for them.
    EXPECT_FALSE(run_plan(options).protection_levels().formed());
    options.normalized_differences_G_ON_ = true;
    EXPECT_TRUE(run_plan(options).protection_levels().formed());
    // The risk given in the options reaches the protection levels unchanged.
    EXPECT_EQ(run_plan(options).protection_levels().integrity_risk, 1e-7);
    options.normalized_differences_G_ON_ = false;
    options.availability_test_ON_ = true;
    EXPECT_TRUE(run_plan(options).protection_levels().availability_test);
}

TEST(run_plan, no_protection_level_without_the_position_deviations_fails_naming_the_layout) {
    pathscore_options options;
    options.external_assessment_ON_ = true;
    options.availability_test_ON_ = true;
    err_report errors("plan.err");
    try {
        // Both a reference comparison and the availability test are on, so the missing column must
        // stop the plan. The description names the layout file and the column.
        const run_plan plan(options, without_position_deviations(), nullptr, &errors);
        FAIL() << "no failure";
    } catch (const e_any& e) {
        EXPECT_EQ(e._description(),
                  "No protection level can be formed: the availability test is requested, but the metadata file "
                  "input.meta gives no complete position standard-deviation columns (COLS_STD_POS, missing column "
                  "2 (given as -1))");
        // The failure is attributed to the general reader class.
        EXPECT_EQ(e._class_in(), "pathscore_general_reader");
    }
    // Without a reference to compare with, no protection level is needed.
    options.external_assessment_ON_ = false;
    // The same contents pass once no reference is compared.
    EXPECT_NO_THROW(run_plan(options, without_position_deviations(), nullptr, &errors));
}

TEST(run_plan, what_a_file_cannot_feed_is_switched_off_in_the_plan_alone_with_one_warning_each) {
    pathscore_options options;
    options.velocity_stat_ON_ = true;
    options.ext_velocity_stat_ON_ = true;
    options.ext_attitude_plotting_ON_ = true;
    options.external_assessment_ON_ = true;
    input_contents trajectory;
    trajectory.velocity = false;
    trajectory.layout_file = "input.meta";
    trajectory.reader = "pathscore_rtklib_reader";
    input_contents reference;
    reference.attitude = false;
    err_report errors("plan.err");
    // The trajectory lacks velocity and the reference lacks attitude. Each switch that needs one
    // of them yields a warning: velocity statistics, velocity comparison and reference attitude
    // plotting make three.
    const run_plan plan(options, trajectory, &reference, &errors);

    ASSERT_EQ(errors.get_item_count(), 3);
    EXPECT_EQ(errors.get_item(0).get_description().value_or(""),
              "Velocity analysis set ON, but there is a missing or incorrect velocity value in the metadata file.");
    EXPECT_EQ(errors.get_item(1).get_description().value_or(""),
              "Comparison with the reference velocity set ON, but the input trajectory has no velocity columns in "
              "its metadata file (input.meta): the velocity is not compared.");
    // The first warning's origin takes the trajectory's reader name, while the third, about the
    // reference, names the general reader.
    EXPECT_EQ(errors.get_item(0).get_origin().value_or(""), "pathscore_rtklib_reader.check_metadata");
    EXPECT_EQ(errors.get_item(2).get_origin().value_or(""), "pathscore_general_reader.check_metadata");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(errors.get_item(i).get_err_code().value_or(""), "e_any");

    // The switches are off in the plan's copy of the options, and velocity is converted on neither
    // side.
    EXPECT_FALSE(plan.options().velocity_stat_ON_ || plan.options().ext_velocity_stat_ON_);
    EXPECT_FALSE(plan.options().ext_attitude_plotting_ON_);
    EXPECT_FALSE(plan.conversion_of(false).velocity || plan.conversion_of(true).velocity);
    // The caller's options keep every switch as it was set.
    EXPECT_TRUE(options.velocity_stat_ON_ && options.ext_velocity_stat_ON_ && options.ext_attitude_plotting_ON_);
}

}  // namespace
