list(APPEND PATHSCORE_CORE_SOURCES
  input_file_buffer.cpp
  trajectory_metadata.cpp
  pathscore_frame_converter.cpp
  pathscore_general_reader.cpp
  pathscore_LUMOto_reader.cpp
  epoch_prefetcher.cpp
  pathscore_input_manager.cpp
)
