#!/usr/bin/env bash
# Runs the bundled example (examples/) with pathscore built from BASE_COMMIT and with pathscore built from
# the working tree, each in its own scratch folder, and compares every file the two runs wrote (and what
# they printed) byte for byte, time stamps aside: ISO date-times (run dates, start and end times of the log's
# steps, the console's and the error report's times) and elapsed times (the log's, gnuplot's) are masked
# as <TIME>, and each run's own scratch folder as <RUN>. Prints each file that differs, with its first differing lines, and exits 1 if any does.
#
# BASE_COMMIT is checked out in a git worktree under /tmp (kept, with its build, for the next comparison
# with the same commit; remove it with `git worktree remove --force DIR`); both builds go through ccache when
# it is installed (nothing needs it).
# The working tree is built in BUILD_DIR (default: build). Both runs read the working tree's examples/.
#
# Usage: scripts/compare_example_outputs.sh BASE_COMMIT
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

if [ $# -ne 1 ]; then
  echo "usage: $0 BASE_COMMIT" >&2
  exit 2
fi
base=$(git rev-parse --verify "$1^{commit}")
build=${BUILD_DIR:-build}
jobs=${JOBS:-2}
export CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The base commit's tree and build.
base_tree=/tmp/pathscore-compare-base-${base:0:12}
if [ ! -e "$base_tree/.git" ]; then
  rm -rf "$base_tree"
  git worktree add --detach "$base_tree" "$base" >/dev/null
fi
echo "building $base_tree (${base:0:12}) ..."
CCACHE_BASEDIR=$(dirname "$base_tree") cmake -S "$base_tree" -B "$base_tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launcher[@]}" -DPATHSCORE_TESTS=OFF >/dev/null
CCACHE_BASEDIR=$(dirname "$base_tree") cmake --build "$base_tree/build" -j"$jobs" --target pathscore >/dev/null

echo "building $top/$build (working tree) ..."
CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$top")} cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launcher[@]}" >/dev/null
CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$top")} cmake --build "$build" -j"$jobs" --target pathscore >/dev/null

scratch=$(mktemp -d /tmp/pathscore-compare.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# Runs the example with pathscore $1 in the folder $2; what it prints goes to $2/console.txt.
run_example() {
  local exe=$1 dir=$2
  mkdir -p "$dir/out"
  cp examples/pathscore_options.xml "$dir/"
  cp -r examples/data "$dir/"
  local status=0
  (cd "$dir" && "$exe" pathscore_options.xml >console.txt 2>&1) || status=$?
  echo "exit code $status" >>"$dir/console.txt"
  rm -rf "$dir/data" "$dir/pathscore_options.xml"
}
run_example "$base_tree/build/pathscore" "$scratch/base"
run_example "$top/$build/pathscore" "$scratch/work"

# Masks the time stamps of a file and the scratch folder $2 it was written in.
mask() {
  sed -E -e 's/[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}T[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}(\.[0-9]+)?/<TIME>/g' \
    -e 's#<t_ellapsed> [0-9.]+ </t_ellapsed>#<t_ellapsed> <TIME> </t_ellapsed>#g' \
    -e 's#\(([0-9]+ figures), gnuplot [0-9.]+ s\)#(\1, gnuplot <TIME> s)#g' \
    -e "s#$2#<RUN>#g" "$1"
}

differences=0
files=$( (cd "$scratch/base" && find . -type f; cd "$scratch/work" && find . -type f) | sort -u)
count=0
for f in $files; do
  count=$((count + 1))
  name=${f#./}
  if [ ! -f "$scratch/base/$f" ] || [ ! -f "$scratch/work/$f" ]; then
    [ -f "$scratch/base/$f" ] && echo "DIFFERS: $name written only by the base" || echo "DIFFERS: $name written only by the working tree"
    differences=$((differences + 1))
    continue
  fi
  cmp -s "$scratch/base/$f" "$scratch/work/$f" && continue
  mask "$scratch/base/$f" "$scratch/base" >"$scratch/masked_base"
  mask "$scratch/work/$f" "$scratch/work" >"$scratch/masked_work"
  if ! cmp -s "$scratch/masked_base" "$scratch/masked_work"; then
    echo "DIFFERS: $name (base < > working tree, time stamps masked):"
    diff "$scratch/masked_base" "$scratch/masked_work" | head -20 || true
    differences=$((differences + 1))
  fi
done

if [ "$differences" -ne 0 ]; then
  echo "$differences of $count files differ from ${base:0:12}"
  exit 1
fi
echo "all $count files identical to ${base:0:12}'s, time stamps aside"
