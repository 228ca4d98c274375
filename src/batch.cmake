list(APPEND PATHSCORE_CORE_SOURCES
  batch_manifest.cpp
  batch_runner.cpp
  fleet_summary.cpp
)
