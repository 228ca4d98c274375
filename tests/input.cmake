pathscore_add_test(input_test
  input_file_buffer_test.cpp
  pathscore_frame_converter_test.cpp
  trajectory_metadata_test.cpp
  pathscore_general_reader_test.cpp
  pathscore_LUMOto_reader_test.cpp
  pathscore_input_manager_test.cpp
)
