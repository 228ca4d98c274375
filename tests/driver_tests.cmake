# The whole runs of the program: the driver and the end-to-end runs (threaded), then the runs of the user's
# cases.
pathscore_add_test(driver_test pathscore_driver_test.cpp pathscore_end_to_end_test.cpp)
pathscore_add_test(whole_run_test
  known_offsets_test.cpp
  bad_input_test.cpp
  trustworthy_results_test.cpp
  pathscore_templates_test.cpp
  user_inputs_end_to_end_test.cpp
  files_you_already_have_test.cpp
  html_report_end_to_end_test.cpp
  alignment_end_to_end_test.cpp
  local_axes_end_to_end_test.cpp
  standalone_end_to_end_test.cpp
  systematic_errors_end_to_end_test.cpp
)
