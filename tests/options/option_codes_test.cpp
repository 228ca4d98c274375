/*
 * Checks how option texts become codes: frame names match in any letter case but otherwise
 * exactly, file type names match exactly, and pathscore_options turns the texts given to its
 * setters into codes while still keeping the texts.
 */
#include "options/option_codes.h"

#include <gtest/gtest.h>

#include "options/pathscore_options.h"

TEST(option_codes, frame_codes_match_in_any_case_and_name_themselves) {
    const struct {
        const char* code;
        frame_code frame;
    } cases[] = {
        {"LPH_ENU_HPR", frame_code::LPH_ENU_HPR},   {"lph_enu_hpr", frame_code::LPH_ENU_HPR},
        {"NED_NED_HPR", frame_code::NED_NED_HPR},   {"Ned_Ned_Hpr", frame_code::NED_NED_HPR},
        {"ENU_ENU_HPR", frame_code::ENU_ENU_HPR},   {"ECEF_ECEF_EXP", frame_code::ECEF_ECEF_EXP},
        {"ecef_ecef_exp", frame_code::ECEF_ECEF_EXP}, {"NED", frame_code::unknown},
        {"NED_NED_HPR ", frame_code::unknown},      {"", frame_code::unknown},
    };
    // Matching is exact apart from letter case: the bare "NED", a trailing blank and the empty
    // text all give unknown.
    for (const auto& c : cases) EXPECT_EQ(frame_code_of(c.code), c.frame) << c.code;
    // code_of and frame_code_of undo each other over the four known frames, and unknown is named
    // by the empty text.
    for (frame_code f : {frame_code::LPH_ENU_HPR, frame_code::NED_NED_HPR, frame_code::ENU_ENU_HPR,
                         frame_code::ECEF_ECEF_EXP})
        EXPECT_EQ(frame_code_of(code_of(f)), f) << code_of(f);
    EXPECT_STREQ(code_of(frame_code::unknown), "");
}

TEST(option_codes, file_types_match_exactly) {
    EXPECT_EQ(output_format_of("PS_text_file"), output_format::PS_text_file);
    EXPECT_EQ(output_format_of("PS_binary_file"), output_format::PS_binary_file);
    // Unlike frame codes, type names are case-sensitive, so "ps_text_file" here and
    // "General_text_file" below give unknown.
    EXPECT_EQ(output_format_of("ps_text_file"), output_format::unknown);
    EXPECT_EQ(input_device_of("general_text_file"), input_device::general_text_file);
    EXPECT_EQ(input_device_of("general_binary_file"), input_device::general_binary_file);
    EXPECT_EQ(input_device_of("LUMOto_text_file"), input_device::LUMOto_text_file);
    EXPECT_EQ(input_device_of("General_text_file"), input_device::unknown);
    EXPECT_TRUE(is_general(input_device::general_binary_file));
    EXPECT_FALSE(is_general(input_device::LUMOto_text_file));
}

TEST(option_codes, options_resolve_their_codes_when_set) {
    pathscore_options options;
    // Read before any setter, so it shows the frame used when the options give none.
    EXPECT_EQ(options.get_output_frame(), frame_code::LPH_ENU_HPR);  // the default output frame
    options.set_output_CRF("NED_NED_HPR");
    options.set_trajectory_input_CRF("ecef_ecef_exp");
    options.set_ref_sol_CRF("ENU_ENU_HPR");
    options.set_output_type("PS_binary_file");
    options.set_trajectory_input_type("LUMOto_text_file");
    options.set_ref_sol_type("general_text_file");
    // Each getter answers the code resolved from its setter's text whatever its case, as
    // ecef_ecef_exp gives ECEF_ECEF_EXP.
    EXPECT_EQ(options.get_output_frame(), frame_code::NED_NED_HPR);
    EXPECT_EQ(options.get_trajectory_frame(), frame_code::ECEF_ECEF_EXP);
    EXPECT_EQ(options.get_reference_frame(), frame_code::ENU_ENU_HPR);
    EXPECT_EQ(options.get_output_format(), output_format::PS_binary_file);
    EXPECT_EQ(options.get_trajectory_device(), input_device::LUMOto_text_file);
    EXPECT_EQ(options.get_reference_device(), input_device::general_text_file);
    // The texts stay as given, for the messages and the summary that quote them.
    EXPECT_EQ(options.get_trajectory_input_CRF(), "ecef_ecef_exp");
}
