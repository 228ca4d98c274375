#include "output/pathscore_summary_writer.h"

#include "output/accuracy_summary.h"
#include "output/output_names.h"
#include "output/buffered_output_file.h"
#include "options/pathscore_options.h"

std::string pathscore_summary_writer::json_path(const pathscore_options& options) {
    return output_names(options).summary_json();
}

std::string pathscore_summary_writer::text_path(const pathscore_options& options) {
    return output_names(options).summary_text();
}

void pathscore_summary_writer::write(const accuracy_summary& summary, const pathscore_options& options) {
    buffered_output_file json_file;
    json_file.open(json_path(options));
    json_file.write(summary.document().dump(2) + "\n");
    json_file.close();

    buffered_output_file text_file;
    text_file.open(text_path(options));
    text_file.write(summary.text());
    text_file.close();
}
