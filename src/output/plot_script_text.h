#pragma once

#include <string>

class run_plan;

// The gnuplot scripts of a run, built as texts from the run's plan alone, so that each script can refer to
// data files and images whose names are known before processing:
//   "_PLOT.plt"     the main script: differences, normalized differences, integrity and Stanford plots
//                   from the record files, trajectory plots from the input- and reference-trajectory data;
//   "_RES_PLOT.plt" one block of plots per residuals input file;
//   "_RED_PLOT.plt" one block per redundancies input file, with the controllability and sensitivity
//                   plots of its result file.
// Every image is a JPEG image named <output file>_<id><suffix> (the suffixes end in ".jpg"); every title starts
// with the run identifier. Binary data files (output type "PS_binary_file") are read with a binary format
// clause giving their number of doubles per record; the normalized-differences and integrity files are
// always text.

namespace plot_script_text {

/// Whether the run has a main script: any trajectory plotting switch (position, velocity, attitude,
/// extended) or any plotting switch of the external assessment (position, velocity, attitude).
bool main_script_wanted(const run_plan& plan);
/// Whether the run has a residuals script (`residuals_plotting_ON_`).
bool residuals_script_wanted(const run_plan& plan);
/// Whether the run has a redundancies script (`redundancies_plotting_ON_`).
bool redundancies_script_wanted(const run_plan& plan);

/// The banner written when the main script is created.
std::string main_banner(const run_plan& plan);
/// The banner written when the residuals script is created.
std::string residuals_banner(const run_plan& plan);
/// The banner written when the redundancies script is created.
std::string redundancies_banner(const run_plan& plan);

/// The plot commands of the main script, after its banner: preamble, the blocks of the plotting switches
/// that are on, closing lines.
std::string main_commands(const run_plan& plan);
/// The plot commands of the residuals script: one block per residuals file of the options.
std::string residuals_commands(const run_plan& plan);
/// The plot commands of the redundancies script: one block per redundancies file of the options.
std::string redundancies_commands(const run_plan& plan);

// Every text from outside (the options file, a data file name) reaches a script through one of these three
// functions; none accepts a control character, which the options reader refuses where it reads the text.

/// A file name as a gnuplot string: between single quotes, where gnuplot reads it literally, a quote
/// written twice. A relative name whose first character gnuplot would read as more than a name (a pipe
/// '<' or '|', inline data '-', a data block '$', a quote ...) starts with "./". A name holding two quotes
/// in a row, which gnuplot's single-quoted strings cannot hold, is written as quoted_title writes it.
std::string quoted_file_name(const std::string& name);
/// A title as a gnuplot string: between double quotes, with backslash and double quote escaped by a
/// backslash and the back quote (which runs a command there) written as the escape \140.
std::string quoted_title(const std::string& text);
/// A text in a comment line, which it must not continue onto the next line: a text ending with a
/// backslash gets " (ends with a backslash)" after it; any other text is kept as it is.
std::string comment_text(const std::string& text);

}  // namespace plot_script_text
