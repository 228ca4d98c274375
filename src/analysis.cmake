list(APPEND PATHSCORE_CORE_SOURCES
  statistics_accumulator.cpp
  trajectory_statistics.cpp
)
list(APPEND PATHSCORE_CORE_SOURCES quantile_sketch.cpp accuracy_accumulator.cpp pathscore_comparer.cpp)
list(APPEND PATHSCORE_CORE_SOURCES inverse_normal_cdf.cpp number_record_reader.cpp redundancy_parameter.cpp residuals_reader.cpp redundancies_reader.cpp)
list(APPEND PATHSCORE_CORE_SOURCES interval_median.cpp pathscore_processor.cpp)
