#!/usr/bin/env bash
# Draws the graph of pathscore's libraries with CMake's --graphviz and checks that it has no cycle.
#
# Writes BUILD_DIR/library_graph/pathscore.dot (every target, as CMake draws it) and libraries.dot (the
# program and its libraries alone), prints every link between them ("A -> B": A links B) and a
# topological order, top first, and exits 1 when the links run in a cycle (tsort finds it).
# With graphviz installed, `dot -Tpng BUILD_DIR/library_graph/libraries.dot -o graph.png` draws it.
#
# Usage: scripts/library_graph.sh        (BUILD_DIR, default build, is configured if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out="$build/library_graph"
mkdir -p "$out"
cmake -S . -B "$build" --graphviz="$out/pathscore.dot" >/dev/null

# CMake writes each link as '"nodeA" -> "nodeB"  // name_of_A -> name_of_B'. The program and the
# libraries are pathscore and pathscore_<word>; test programs and test support have longer names.
edges=$(sed -nE 's#^ *"node[0-9]+" -> "node[0-9]+"[^/]*// (pathscore(_[a-z]+)?) -> (pathscore_[a-z]+)$#\1 \3#p' \
  "$out/pathscore.dot" | sort -u)
{
  echo "digraph libraries {"
  echo "$edges" | awk '{ printf "  \"%s\" -> \"%s\";\n", $1, $2 }'
  echo "}"
} >"$out/libraries.dot"

echo "links:"
echo "$edges" | awk '{ printf "  %s -> %s\n", $1, $2 }'
if ! order=$(echo "$edges" | tsort 2>"$out/tsort.err"); then
  echo "the links run in a cycle:" >&2
  cat "$out/tsort.err" >&2
  exit 1
fi
echo "no cycle; top first:"
echo "$order" | sed 's/^/  /'
