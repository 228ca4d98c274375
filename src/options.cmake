list(APPEND PATHSCORE_CORE_SOURCES
  pathscore_options.cpp
  string_tokenizer.cpp
  parse_errors.cpp
  dom_node_utilities.cpp
  options_file_parser_error_handler.cpp
  options_file_parser.cpp
  path_diagnosis.cpp
  options_schema_checker.cpp
  pathscore_options_reader.cpp
)
