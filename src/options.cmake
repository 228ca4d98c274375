list(APPEND PATHSCORE_CORE_SOURCES
  pathscore_options.cpp
)
