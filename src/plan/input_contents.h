#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// What one trajectory file carries beyond its time and position, as its reader found when it checked the
/// file's layout (`pathscore_epoch_reader::check_metadata`). A file of a fixed layout carries everything.
struct input_contents {
    bool velocity = true;  ///< complete velocity columns
    bool attitude = true;  ///< attitude columns (heading and pitch at least) or a quaternion
    /// The 1-based columns of the position standard deviations; a column below 1 is absent.
    std::int32_t std_position_columns[3] = {1, 2, 3};
    bool std_velocity = true;  ///< complete velocity standard-deviation columns
    bool std_attitude = true;  ///< complete attitude standard-deviation columns
    /// A solution-quality flag with every epoch (RTKLIB's Q, a general file's COL_QUALITY).
    bool quality = false;
    /// The names of the quality flag's values (QUALITY_NAMES, or RTKLIB's own), for the summary and the page.
    std::vector<std::pair<std::int32_t, std::string>> quality_names;
    /// The file that told the layout (the metadata file, or the data file with its own header), for messages.
    std::string layout_file;
    /// The reader class that checked the layout: the origin of what the run plan reports about this file.
    std::string reader = "pathscore_general_reader";

    /// The time (s) and position (in the file's frame and units) of the file's first epoch.
    struct first_position {
        double time = 0.0;
        double pos[3] = {0.0, 0.0, 0.0};
    };
    /// The first epoch, read when the run needs a local origin and the options give none.
    std::optional<first_position> first_epoch;

    /// All three position standard deviations: a position covariance can be formed.
    bool std_position() const {
        return std_position_columns[0] >= 1 && std_position_columns[1] >= 1 && std_position_columns[2] >= 1;
    }
};
