#pragma once

#include <memory>

#include "input/pathscore_input_manager.h"
#include "plan/run_plan.h"

namespace test_support {

/// Opens the input of `options` as a run does: the readers, then the run's plan made from what their files
/// carry (its warnings go to `errors`, which may be null), then the conversions set up from the plan.
inline std::unique_ptr<run_plan> open_input(pathscore_input_manager& manager, const pathscore_options& options,
                                            log_report* log, err_report* errors) {
    manager.open(options, log, errors);
    auto plan = std::make_unique<run_plan>(options, manager.trajectory_contents(), manager.reference_contents(),
                                           errors);
    manager.configure(*plan);
    return plan;
}

}  // namespace test_support
