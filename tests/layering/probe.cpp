// One include from a subsystem's sources, for the layering tests (tests/layering/CMakeLists.txt).
#include PROBE_HEADER
