# The whole runs of the program: the driver and the end-to-end runs (threaded), then the runs of the user's
# cases. Each keeps the summaries its runs wrote (test_support::keep_summaries), and
# end_to_end_summaries.merge merges them all once they have ended: every one is a finished run's, so the
# merge must count no failed run.
set(PATHSCORE_END_TO_END_SUMMARIES ${CMAKE_CURRENT_BINARY_DIR}/end_to_end_summaries)
set(PATHSCORE_TEST_PROPERTIES ENVIRONMENT "PATHSCORE_KEEP_SUMMARIES=${PATHSCORE_END_TO_END_SUMMARIES}"
                              FIXTURES_REQUIRED end_to_end_summaries)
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
unset(PATHSCORE_TEST_PROPERTIES)
add_test(NAME end_to_end_summaries.clear COMMAND ${CMAKE_COMMAND} -E rm -rf ${PATHSCORE_END_TO_END_SUMMARIES})
set_tests_properties(end_to_end_summaries.clear PROPERTIES FIXTURES_SETUP end_to_end_summaries)
add_test(NAME end_to_end_summaries.merge
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/merge_kept_summaries.sh $<TARGET_FILE:pathscore> ${PATHSCORE_END_TO_END_SUMMARIES})
set_tests_properties(end_to_end_summaries.merge PROPERTIES FIXTURES_CLEANUP end_to_end_summaries SKIP_RETURN_CODE 77
                     TIMEOUT 300)
