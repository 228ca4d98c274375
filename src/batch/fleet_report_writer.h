#pragma once

#include <string>
#include <vector>

class fleet_summary;

/// Writes the page of a fleet, "FLEET_REPORT.html", beside FLEET_SUMMARY.json: the fleet's summary table,
/// one row a run (its name linking to the run's own page when it has one, its input file, data span,
/// epochs compared, CEP, R95, vertical 95 %, horizontal maximum, covariance factor k, requirements and exit
/// code), the failed runs with their first error, and two figures drawn by gnuplot: R95 and vertical 95 %
/// per run against the fleet's requirement lines, and the fleet's error distribution. The page needs no
/// network and no script, and every text on it is escaped. Without gnuplot the page says that the figures
/// were not drawn.
class fleet_report_writer {
public:
    /// What writing the page did.
    struct outcome {
        std::string page_path;
        std::vector<std::string> images;  ///< the figures drawn, as named on the page
        std::string not_drawn;            ///< why no figure was drawn; empty when gnuplot ended well
    };

    /// Writes the page, its figures' script, data and images into folder (which must exist): the fleet's
    /// files are named FLEET_REPORT*. Throws e_IO naming a file that cannot be written.
    static outcome write(const fleet_summary& fleet, const std::string& folder);
};
