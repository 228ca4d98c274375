#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

/// gnuplot run on a script of figures, and which of the script's images it drew: the part that the page
/// of a run and the page of a fleet share.
namespace gnuplot_drawing {

/// How long gnuplot may take to draw every figure of one script.
inline constexpr std::chrono::seconds time_limit{300};

/// What drawing did.
struct outcome {
    /// Why gnuplot drew nothing (not started, timed out, failed); empty when it ended well.
    std::string not_drawn;
    /// The images that gnuplot did not leave as PNG images although it ended well, each with what is
    /// wrong with it ("no image", "an empty file", "not a PNG image", ...).
    std::vector<std::pair<std::string, std::string>> missing;
    double seconds = 0.0;  ///< time gnuplot ran
};

/// Runs gnuplot (found on PATH, without a shell, bounded in time) on the script at script_path, which names
/// its data and its images by their names alone in the script's folder. gnuplot runs in a private folder
/// made inside the script's folder (private_folder, mode 0700), reads the script and the data from the
/// folder above (its loadpath) and draws the images into the private folder, which no one else can plant a
/// link in; each image is then moved to its name in the script's folder without following a link there.
/// gnuplot gets the script as "../NAME", so that no name is taken for a command or an option. Its messages
/// go to log_path. The images named (file names in the script's folder) are removed first, so that only
/// what gnuplot draws now is found after it.
outcome draw(const std::string& script_path, const std::string& log_path, const std::vector<std::string>& images);

/// Why the file at path is not a drawn figure: "" for a PNG image (its signature and a first chunk that is
/// the image header), else what is wrong with it.
std::string image_problem(const std::string& path);

/// A relative file name as a link of a page: every byte but the unreserved ones and "/" percent-encoded,
/// so that "#", "?" or "%" in a name stay part of it.
std::string relative_link(const std::string& name);

}  // namespace gnuplot_drawing
