pathscore_add_test(platform_test
  the_geodesist_test.cpp
  matrix_test.cpp
  time_g_test.cpp
  e_any_test.cpp
  child_process_test.cpp
  program_run_test.cpp
)
pathscore_add_test(fault_injection_test fault_injection_test.cpp)
