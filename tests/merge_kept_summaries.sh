#!/bin/sh
# Merges every summary the whole-run tests kept in FOLDER with pathscore merge. Each was written by a run
# that finished, so the merge must count every run as finished and none as failed (exit 0, or 3 when a run
# missed a requirement). Exit 77 (skipped) when no summary was kept: the whole-run tests did not run.
# Usage: merge_kept_summaries.sh PATHSCORE FOLDER
set -u
exe=$1
folder=$2
set -- "$folder"/*_SUMMARY.json
if [ ! -e "$1" ]; then
    echo "no summaries kept in $folder: run the whole-run tests (driver_test, whole_run_test) with this test"
    exit 77
fi
rm -rf "$folder/fleet"
"$exe" merge --out "$folder/fleet" "$@" >"$folder/merge.out" 2>&1
code=$?
cat "$folder/merge.out"
if [ "$code" -ne 0 ] && [ "$code" -ne 3 ]; then
    echo "merge of $# summaries exited with $code"
    exit 1
fi
if ! grep -q "^Fleet: $# of $# runs finished, 0 failed" "$folder/merge.out"; then
    echo "merge of $# summaries did not finish every run"
    exit 1
fi
echo "merged $# summaries"
