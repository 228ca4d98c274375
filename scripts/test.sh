#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: a normal build (build/) and an
# AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/); then the tests of the threaded parts
# (reading ahead, the output writers' threads, the processor, whole runs; ctest label "threads") in a
# ThreadSanitizer build (build-tsan/), so that a data race fails the run; then runs every fuzz target for a
# few seconds from its seed corpus (clang build in build-fuzz/), so that a reader regression shows.
#   scripts/test.sh --quick   the normal build and its tests only, for development
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
if [ "${1:-}" = "--quick" ]; then quick=true; fi
scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
if $quick; then exit 0; fi

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPATHSCORE_SANITIZE=ON -DPATHSCORE_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

# Only the threaded test programs are built and run here: a race report fails the test that met it (the
# program exits with TSan's code 66 and prints "ThreadSanitizer" on standard error).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPATHSCORE_TSAN=ON -DPATHSCORE_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target threaded_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j"$jobs" -L threads)

# Each fuzz target for 5 s from its seed corpus (the build takes most of this step's time).
scripts/fuzz.sh 5
