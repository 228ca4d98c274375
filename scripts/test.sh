#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, in three builds:
#  1. the normal build (build/): every test (the installation by `cmake --install` included); then the Debian
#     package is built, apt resolves its dependencies, it is unpacked into a scratch root (installed into the
#     machine with PATHSCORE_INSTALL_PACKAGE=system, as CI does) and the installed program runs the installed
#     example from a folder of its own;
#  2. the sanitizer build (build-asan/: clang, AddressSanitizer + UndefinedBehaviorSanitizer, -O1): every test
#     again, then every fuzz target for a few seconds from its seed corpus, so that a reader regression shows.
#     The fuzz targets are built in the same tree (the libraries carry libFuzzer's instrumentation as well),
#     so that the libraries are compiled once for both;
#  3. the ThreadSanitizer build (build-tsan/): the tests of the threaded parts (reading ahead, the output
#     writers' threads, the processor, whole runs; ctest label "threads"), so that a data race fails the run.
# The sanitizer build compiles while the normal tests run, and the ThreadSanitizer build while the sanitizer
# tests and the fuzz targets run, at a lower priority (nice), so that the cores the tests leave idle (a test
# waiting for a scheduler, a server or a browser) compile the next build; its output goes to a log shown
# when it fails. Each stage says how long it took.
#   scripts/test.sh --quick   the normal build and its tests only, for development (the fault-injection
#                             sweep then takes a sample of 20 s of processor time)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
if [ "${1:-}" = "--quick" ]; then quick=true; fi
scripts/setup.sh

jobs=$(nproc)
# cpu_seconds: sets cpu to the processor time (user + system, whole seconds) of this shell and of every command
# it has waited for so far (`times` must run in the shell whose time is wanted, not in a subshell of it).
times_file=$(mktemp /tmp/pathscore_test_times.XXXXXX)
trap 'rm -f "$times_file"' EXIT  # replaced below by one that also stops a stage left in the background
cpu_seconds() {
  times >"$times_file"
  cpu=$(awk '{ for (i = 1; i <= 2; i++) { split($i, t, "m"); sub("s", "", t[2]); s += t[1] * 60 + t[2] } }
             END { printf "%.0f", s }' "$times_file")
}
# stage NAME COMMAND...: runs one stage of the suite in a subshell of its own and says how long it took (wall
# and processor time, the latter of this stage alone even while another runs beside it, and the load of the
# machine at its end: on a shared machine the processor time is the steadier figure).
stage() {
  local name=$1
  shift
  (
    start=$SECONDS
    "$@"
    cpu_seconds
    echo "test.sh: $name: $((SECONDS - start)) s ($cpu s of processor time, load $(cut -d' ' -f1 /proc/loadavg))"
  )
}

normal_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs"
}
test_jobs=$jobs
normal_tests() { (cd build && ctest --output-on-failure -j"$test_jobs"); }

package() {
  local options=(--deb)
  [ "${PATHSCORE_INSTALL_PACKAGE:-}" = system ] && options+=(--system)
  scripts/install_check.sh "${options[@]}" build
}

# Line tables are enough for the sanitizers' reports; -O1 keeps their findings and runs the tests faster.
sanitizer_build() {
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" -DPATHSCORE_SANITIZE=ON -DPATHSCORE_FUZZ=ON \
    -DPATHSCORE_BENCHMARKS=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
}
sanitizer_tests() {
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")
}
# Each fuzz target for 5 s from its seed corpus, as many at a time as there are cores.
fuzzing() { scripts/fuzz.sh --build build-asan -j "$jobs" 5; }

# Only the threaded test programs are built and run here: a race report fails the test that met it (the
# program exits with TSan's code 66 and prints "ThreadSanitizer" on standard error).
tsan_build() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
    -DPATHSCORE_TSAN=ON -DPATHSCORE_BENCHMARKS=OFF >/dev/null
  cmake --build build-tsan -j"$jobs" --target threaded_tests
}
tsan_tests() {
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j"$jobs" -L threads)
}

# background_stage NAME COMMAND...: starts a stage in the background at a lower priority, its output in a
# log; finish_background_stage waits for it, says how long it took and shows the log when it failed.
background_pid=""
background_name=""
background_log=$(mktemp /tmp/pathscore_test_stage.XXXXXX)
trap 'rm -f "$times_file" "$background_log"; [ -n "$background_pid" ] && kill -- -"$background_pid" 2>/dev/null; true' EXIT
background_stage() {
  background_name=$1
  # A process group of its own, so that a failure of the foreground stops all of it.
  set -m
  (renice -n 10 -p "$BASHPID" >/dev/null 2>&1 || true; stage "$@") >"$background_log" 2>&1 &
  background_pid=$!
  set +m
}
finish_background_stage() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=""
  if [ "$status" -ne 0 ]; then
    tail -n 200 "$background_log"
    echo "test.sh: $background_name failed (exit code $status)"
    exit "$status"
  fi
  grep '^test.sh: ' "$background_log"
}

stage "normal build" normal_build
if $quick; then
  # The fault-injection sweep takes an even sample of 20 s of processor time instead of its 100 s (the whole
  # command runs it all), and one test more than there are cores runs at a time: several tests wait on a scheduler, a server or a
  # browser for part of their time.
  test_jobs=$((jobs + 1))
  PATHSCORE_FAULT_SWEEP_SECONDS=${PATHSCORE_FAULT_SWEEP_SECONDS:-20} stage "normal tests" normal_tests
  exit 0
fi
background_stage "sanitizer build" sanitizer_build
stage "normal tests" normal_tests
stage "Debian package" package
finish_background_stage
background_stage "ThreadSanitizer build" tsan_build
stage "sanitizer tests" sanitizer_tests
stage "fuzzing" fuzzing
finish_background_stage
stage "ThreadSanitizer tests" tsan_tests
cpu_seconds
echo "test.sh: everything passed in $SECONDS s ($cpu s of processor time)"
