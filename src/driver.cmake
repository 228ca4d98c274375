list(APPEND PATHSCORE_CORE_SOURCES
  pathscore_driver.cpp
  pathscore_templates.cpp
)
