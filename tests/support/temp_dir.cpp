/*
 * Holds the out-of-line test helpers: reading the numeric records of a text into rows of doubles,
 * copying run summaries out of a folder about to be removed, and replacing ISO times by a fixed
 * word. Only keep_summaries keeps state: a count of the copies made in the process.
 */
#include "temp_dir.h"

#include <cctype>
#include <regex>
#include <sstream>

namespace test_support {

std::vector<std::vector<double>> number_rows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const char first = line[0];
        // A record must start as a number does, so comment lines, column headers and indented
        // lines are all skipped.
        if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' || first == '.'))
            continue;
        std::istringstream fields(line);
        std::vector<double> row;
        for (std::string word; fields >> word;) row.push_back(std::stod(word));
        rows.push_back(row);
    }
    return rows;
}

void keep_summaries(const std::filesystem::path& folder) {
    const char* keep = std::getenv("PATHSCORE_KEEP_SUMMARIES");
    if (keep == nullptr || *keep == '\0') return;
    namespace fs = std::filesystem;
    // Counted over the whole process so that equal names still get distinct copies: the third copy
    // of out_SUMMARY.json in process 4242 is named 4242_3_out_SUMMARY.json.
    static int kept = 0;
    const std::string suffix = "_SUMMARY.json";
    std::error_code ec;
    fs::create_directories(keep, ec);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(ec) || it->is_symlink(ec) || name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // A name of its own for each: the test program's process and a count.
        const fs::path copy = fs::path(keep) / (std::to_string(::getpid()) + "_" + std::to_string(++kept) + "_" + name);
        std::error_code ignored;
        fs::copy_file(it->path(), copy, fs::copy_options::overwrite_existing, ignored);
    }
}

std::string mask_times(const std::string& text) {
    static const std::regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?)");
    return std::regex_replace(text, iso, "TIME");
}

}  // namespace test_support
