/*
 * Runs gnuplot on a figures script inside a private folder made in the script's folder, then
 * checks each expected image and moves it out to its name. draw clears the old log and images,
 * makes the folder, runs gnuplot with a time limit, and turns the run into either a reason why
 * nothing was drawn or a list of images with what is wrong with each. image_problem does the check
 * of one image, and relative_link turns a file name into a link of a page.
 */
#include "output/gnuplot_drawing.h"

#include <fmt/format.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "private_folder.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace gnuplot_drawing {

outcome draw(const std::string& script_path, const std::string& log_path, const std::vector<std::string>& images) {
    outcome result;
    std::error_code ignored;
    // Made absolute so that a bare file name still has a parent folder; the parent of "figures.gp"
    // alone would be empty.
    const fs::path script = fs::absolute(script_path, ignored);
    const fs::path folder = script.parent_path();
    const fs::path log = fs::absolute(log_path, ignored);
    // Errors are ignored here so that a log or image that is not there yet is no failure.
    fs::remove(log, ignored);
    for (const std::string& image : images) fs::remove(folder / image, ignored);
    // gnuplot opens its images itself and would follow a link planted under an image's name in a shared
    // folder: it draws into a folder of ours, and each image is moved to its name afterwards. It reads the
    // script and the data from the folder above ("set loadpath"), where the script names them.
    const private_folder drawing(folder.string(), script.filename().string() + "_drawing");
    if (!drawing.made()) {
        result.not_drawn = fmt::format("no private folder for gnuplot could be made in {} ({})", folder.string(),
                                       drawing.failure());
        return result;
    }
    program_call call;
    call.program = "gnuplot";
    // gnuplot takes its arguments in order, so the loadpath set by "-e" is in force before the
    // script is loaded.
    call.arguments = {"-e", "set loadpath '..'", "../" + script.filename().string()};
    call.work_folder = drawing.path();
    call.output_file = log.string();
    call.error_file = log.string();
    call.time_limit = time_limit;
    // The time covers every run, including one that fails or times out.
    const auto start = std::chrono::steady_clock::now();
    const program_outcome run = run_program(call);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Only the first matching reason is kept: not started, then timed out, then a non-zero exit
    // code.
    if (!run.started)
        result.not_drawn =
            fmt::format("gnuplot could not be started ({}); install gnuplot and put it on PATH", run.failure);
    else if (run.timed_out)
        result.not_drawn = fmt::format("gnuplot did not finish within {} s", time_limit.count());
    else if (run.exit_code != 0)
        result.not_drawn =
            fmt::format("gnuplot failed (exit code {}); its messages are in {}", run.exit_code, log.string());
    // When nothing was drawn, missing stays empty; no image is checked.
    if (!result.not_drawn.empty()) return result;
    for (const std::string& image : images) {
        // Each image is checked inside the private folder before it is moved, and only an image
        // without a problem is moved out.
        std::string problem = image_problem((fs::path(drawing.path()) / image).string());
        if (problem.empty())
            if (const std::string why = drawing.move_out(image); !why.empty()) problem = "not moved to its name: " + why;
        if (!problem.empty()) result.missing.emplace_back(image, problem);
    }
    return result;
}

std::string image_problem(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) return "no image";
    if (!fs::is_regular_file(status)) return "not a file";
    if (fs::file_size(path, ec) == 0) return "an empty file";
    char head[16] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    // The 16 bytes are the 8-byte PNG signature, a 4-byte chunk length and the 4-byte type of the
    // first chunk, which must be "IHDR"; a file shorter than 16 bytes is also "not a PNG image".
    if (in.gcount() < static_cast<std::streamsize>(sizeof head) ||
        std::string(head, 8) != std::string("\x89PNG\r\n\x1a\n", 8) || std::string(head + 12, 4) != "IHDR")
        return "not a PNG image";
    return "";
}

std::string relative_link(const std::string& name) {
    std::string link;
    for (const unsigned char c : name) {
        // Each byte is tested as unsigned, so every byte of a multi-byte character is encoded on
        // its own; e.g. "a b#1.png" becomes "a%20b%231.png".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/')
            link += static_cast<char>(c);
        else
            link += fmt::format("%{:02X}", c);
    }
    return link;
}

}  // namespace gnuplot_drawing
