list(APPEND PATHSCORE_CORE_SOURCES
  buffered_output_file.cpp
  pathscore_record_file_writer.cpp
  pathscore_plot_script_writer.cpp
)
list(APPEND PATHSCORE_CORE_SOURCES report_text_stream.cpp pathscore_report_writer.cpp plot_script_text.cpp html_text.cpp)
list(APPEND PATHSCORE_CORE_SOURCES accuracy_summary.cpp pathscore_summary_writer.cpp)
