#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer, into build-fuzz/)
# and runs each target for the given number of seconds from a scratch copy of its seed corpus
# (fuzz/corpus/<target>/ is never changed). Reports executions and crashes per target and exits non-zero
# when any target crashed, leaked, hung or hit undefined behaviour, naming the reproducer.
#
# Usage: scripts/fuzz.sh [--build DIR] [-j N] [seconds] [target...]
#   seconds      time per target (default 10)
#   -j N         run N targets at a time (default 1)
#   --build DIR  use the build folder DIR, configured already with -DPATHSCORE_FUZZ=ON (scripts/test.sh
#                builds the fuzz targets in its sanitizer build, with the tests)
#   target       run only these targets (default: every target in fuzz/CMakeLists.txt)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

parallel=1
build=""
if [ "${1:-}" = "--build" ]; then
  build=$2
  shift 2
fi
if [ "${1:-}" = "-j" ]; then
  parallel=$2
  shift 2
fi
seconds=${1:-10}
[ $# -gt 0 ] && shift
case "$seconds" in '' | *[!0-9]*) echo "fuzz: seconds must be a whole number, not '$seconds'" >&2; exit 1 ;; esac

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n '/^set(PATHSCORE_FUZZ_TARGETS/,/^)/{/^ *fuzz_/s/ //gp}' fuzz/CMakeLists.txt)
fi

scripts/setup.sh
# The compiler's output goes to a log that is shown only when the build fails.
build_log=$(mktemp /tmp/pathscore_fuzz_build.XXXXXX)
configure=true
if [ -z "$build" ]; then
  build=build-fuzz
elif [ -f "$build/CMakeCache.txt" ]; then
  configure=false
fi
if ! { if $configure; then
         CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
           -DPATHSCORE_FUZZ=ON -DPATHSCORE_TESTS=OFF -DPATHSCORE_BENCHMARKS=OFF
       fi &&
       cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"; } >"$build_log" 2>&1; then
  cat "$build_log"
  echo "fuzz: the build of the fuzz targets failed" >&2
  rm -f "$build_log"
  exit 1
fi
rm -f "$build_log"

work=$(mktemp -d /tmp/pathscore_fuzz_run.XXXXXX)

dictionary_of() {
  case "$1" in
    fuzz_options_file | fuzz_trajectory_metadata) echo "$root/fuzz/$1.dict" ;;
    fuzz_general_binary_reader) echo "" ;;
    *) echo "$root/fuzz/numbers.dict" ;;
  esac
}

# Runs one target into $work/<target>/ (corpus/, artifacts/, log).
run_target() {
  local target=$1 dir=$work/$1 dict
  mkdir -p "$dir/artifacts"
  cp -r "fuzz/corpus/$target" "$dir/corpus"
  dict=$(dictionary_of "$target")
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$dir/artifacts/")
  [ -n "$dict" ] && options+=(-dict="$dict")
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" "${options[@]}" "$dir/corpus" >"$dir/log" 2>&1 || true
}

running=0
for target in "${targets[@]}"; do
  if [ ! -d "fuzz/corpus/$target" ]; then
    echo "fuzz: no corpus fuzz/corpus/$target" >&2
    exit 1
  fi
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-28s %12s %8s  %s\n' target executions crashes reproducer
for target in "${targets[@]}"; do
  dir=$work/$target
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  mapfile -t found < <(find "$dir/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
                          -o -name 'oom-*' \) | sort)
  reproducer=""
  if [ ${#found[@]} -gt 0 ]; then
    reproducer=${found[0]}
  elif [ -z "$execs" ]; then
    reproducer="(no statistics: see $dir/log)"
    found=("$dir/log")
  fi
  [ ${#found[@]} -gt 0 ] && failed=1
  printf '%-28s %12s %8s  %s\n' "$target" "${execs:-?}" "${#found[@]}" "$reproducer"
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz: FAILED; logs and reproducers are kept in $work (replay one with $build/fuzz/<target> <file>)"
  exit 1
fi
rm -rf "$work"
echo "fuzz: no crashes"
