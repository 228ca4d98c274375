list(APPEND PATHSCORE_CORE_SOURCES
  err_item.cpp
  err_report.cpp
  log_report.cpp
  socket_writer.cpp
  vxsocket_pool.cpp
  vxsocket_writer.cpp
)
