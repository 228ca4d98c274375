/*
 * Writes a run's accuracy summary twice, as JSON then as plain text, each file opened, written and
 * closed in turn.
 */
#include "output/pathscore_summary_writer.h"

#include "buffered_output_file.h"
#include "output/accuracy_summary.h"
#include "plan/output_names.h"

void pathscore_summary_writer::write(const accuracy_summary& summary, const output_names& names) {
    buffered_output_file json_file;
    json_file.open(names.summary_json());
    // The appended newline makes the JSON file end with a line break.
    json_file.write(summary.document().dump(2) + "\n");
    json_file.close();

    // If the JSON file throws, this text file is never written.
    buffered_output_file text_file;
    text_file.open(names.summary_text());
    text_file.write(summary.text());
    text_file.close();
}
