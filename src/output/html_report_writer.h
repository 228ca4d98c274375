#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "output/gnuplot_drawing.h"

#include <nlohmann/json.hpp>

class accuracy_summary;
class report_page;
class err_report;
class figure_data_writer;
class run_plan;

/// Writes the page of a run, "<output prefix>_REPORT.html", with its figures beside it: the gnuplot
/// script of the figures, gnuplot run on it (found on PATH, without a shell, in the folder of the outputs,
/// bounded in time), then the page from its template with the summary table, the run's warnings, the
/// figures and the names of the files of the run. Without gnuplot, or when it fails, the run goes on: a
/// "WARN" item says why, and so does the page. The page shows only the images that gnuplot left as PNG
/// files; any other figure is listed on the page as not drawn, and a "WARN" item names it.
class html_report_writer {
public:

    /// How long gnuplot may take to draw every figure.
    static constexpr std::chrono::seconds gnuplot_time_limit = gnuplot_drawing::time_limit;

    /// What writing the page did, for the log and for tests.
    struct outcome {
        std::string page_path;
        bool figures_drawn = false;       ///< gnuplot ran and ended with exit code 0
        std::vector<std::string> images;  ///< the figures' images drawn and shown, as named on the page
        double gnuplot_seconds = 0.0;     ///< time gnuplot ran
    };

    /// Writes the script, draws the figures and writes the page. data is the closed figure data writer;
    /// errors receives the "WARN" item when the figures cannot be drawn and gives the warnings the page
    /// lists. options_file is the options file of the run as given. Throws e_IO naming a file that cannot
    /// be written.
    static outcome write(const run_plan& plan, const std::string& options_file,
                         const accuracy_summary& summary, const figure_data_writer& data, err_report& errors);

    /// The rows of a page's summary table for the error figures and the covariance consistency of summary
    /// (a run's or a fleet's, which share their shape), each rounded as the summary's text rounds it.
    static void add_error_rows(report_page& page, const nlohmann::json& summary);

    /// The page's tables from a run's summary document: the summary rows (epochs, alignment, gaps, errors,
    /// integrity, systematic errors, the trajectory's figures), the signed errors' table and the table by
    /// solution quality.
    static void add_tables(report_page& page, const nlohmann::json& summary);
};
