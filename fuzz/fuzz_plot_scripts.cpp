// Fuzz target: outside texts written into the gnuplot scripts. The input is split at zero bytes into the
// output prefix, the run identifier, the input file, a residuals file and a redundancies file; the three
// scripts made from them must hold the same commands, line for line, as the scripts made from plain texts
// (every outside text inside a string or a comment, no file name read as a pipe). Texts with a control
// character are refused by the options reader and by the script functions (a unit test shows both), so
// they are left out here.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "matrix.h"
#include "options/pathscore_options.h"
#include "output/plot_script_text.h"
#include "plan/run_plan.h"
#include "script_commands.h"

namespace {

pathscore_options every_plot(const std::vector<std::string>& texts) {
    pathscore_options options;
    options.set_output_CRF("NED_NED_HPR");
    options.set_output_type("PS_text_file");
    options.set_output_file(texts[0]);
    options.set_id(texts[1]);
    options.set_trajectory_input_file(texts[2]);
    options.position_plotting_ON_ = options.velocity_plotting_ON_ = options.attitude_plotting_ON_ = true;
    options.ext_position_plotting_ON_ = options.ext_velocity_plotting_ON_ = options.ext_attitude_plotting_ON_ =
        true;
    options.normalized_differences_H_ON_ = options.normalized_differences_G_ON_ = true;
    options.availability_test_ON_ = options.stanford_plotting_ON_ = true;
    matrix_ge H(1, 3, 1, 3);
    H(1, 1) = H(2, 2) = H(3, 3) = 4.0;
    options.set_alarm_limit_matrix(H);
    options.residuals_plotting_ON_ = options.redundancies_plotting_ON_ = true;
    options.add_residuals_file(texts[3], 2);
    options.add_redundancies_file(texts[4], 2);
    return options;
}

std::string all_scripts(const pathscore_options& options) {
    using namespace plot_script_text;
    const run_plan plan(options);
    return main_banner(plan) + main_commands(plan) + residuals_banner(plan) + residuals_commands(plan) +
           redundancies_banner(plan) + redundancies_commands(plan);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The prefix, the input file and the file names must not be empty: the options refuse empty paths.
    std::vector<std::string> texts = {"o", "", "i", "r", "d"};
    std::size_t text = 0;
    for (std::size_t i = 0; i < size && text < texts.size(); ++i) {
        const unsigned char c = data[i];
        if (c == 0) {
            ++text;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return 0;
        texts[text] += static_cast<char>(c);
    }
    static const std::string plain =
        all_scripts(every_plot({"out/run", "T1", "data/flight.txt", "r.res", "d.red"}));
    const std::optional<std::string> difference =
        test_support::command_difference(all_scripts(every_plot(texts)), plain);
    if (difference) {
        std::fprintf(stderr, "an outside text changed the script's commands: %s\n", difference->c_str());
        std::abort();
    }
    return 0;
}
