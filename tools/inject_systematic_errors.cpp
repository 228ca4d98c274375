// Copies a trajectory text file (blank-separated columns, latitude and longitude in degrees, height in metres,
// heading, pitch and roll in degrees) with known systematic errors added: its time stamps made late by a time
// offset, and its positions moved to a point at a lever arm from the one it measured, in its body axes
// forward, right, down. Lines that do not start with a number (headers, comments) are copied as they are;
// every number keeps the decimals it was written with.
//
// Usage: inject_systematic_errors --in FILE --out FILE [--late SECONDS] [--lever-arm F R D]
//                                 [--columns TIME LAT LON H HEADING PITCH ROLL]   (1-based; default 1 2 3 4 8 9 10)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <fmt/format.h>

#include "angles.h"
#include "geodesy.h"
#include "matrix.h"
#include "wgs84.h"

namespace {

struct settings {
    std::string in, out;
    double late = 0.0;
    double lever_arm[3] = {0.0, 0.0, 0.0};
    int columns[7] = {1, 2, 3, 4, 8, 9, 10};
};

settings parse_arguments(int argc, char** argv) {
    settings s;
    const auto number = [&](int& i) {
        if (i + 1 >= argc) throw std::runtime_error(std::string("missing value after ") + argv[i]);
        std::size_t used = 0;
        const std::string text = argv[++i];
        const double value = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(value)) throw std::runtime_error("not a number: " + text);
        return value;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--in" || arg == "--out") {
            if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
            (arg == "--in" ? s.in : s.out) = argv[++i];
        } else if (arg == "--late") {
            s.late = number(i);
        } else if (arg == "--lever-arm") {
            for (double& v : s.lever_arm) v = number(i);
        } else if (arg == "--columns") {
            for (int& c : s.columns) c = static_cast<int>(number(i));
        } else {
            throw std::runtime_error("unknown option " + arg);
        }
    }
    if (s.in.empty() || s.out.empty()) throw std::runtime_error("--in and --out are needed");
    for (const int c : s.columns)
        if (c < 1) throw std::runtime_error("columns count from 1");
    return s;
}

// The decimals a number was written with.
int decimals_of(const std::string& word) {
    const std::size_t dot = word.find('.');
    if (dot == std::string::npos) return 0;
    std::size_t end = dot + 1;
    while (end < word.size() && std::isdigit(static_cast<unsigned char>(word[end]))) ++end;
    return static_cast<int>(end - dot - 1);
}

// The usage line under the name the program was started with (pathscore-inject when installed).
void print_usage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "Usage: %s --in FILE --out FILE [--late SECONDS] [--lever-arm F R D] "
                 "[--columns TIME LAT LON H HEADING PITCH ROLL]\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "pathscore-inject";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage(stdout, program.c_str());
        std::printf(
            "\nCopies a trajectory text file (blank-separated columns: latitude and longitude in degrees, height in\n"
            "metres, heading, pitch and roll in degrees) with known systematic errors added, to try pathscore's\n"
            "estimate of them:\n"
            "  --late SECONDS       every time stamp made late by SECONDS\n"
            "  --lever-arm F R D    every position moved to a point forward, right, down (m) in the body axes\n"
            "  --columns ...        the 1-based columns of time, latitude, longitude, height, heading, pitch and\n"
            "                       roll (default 1 2 3 4 8 9 10)\n"
            "Lines that do not start with a number are copied as they are; every number keeps its decimals.\n");
        return 0;
    }
    settings s;
    try {
        s = parse_arguments(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
        print_usage(stderr, program.c_str());
        return 1;
    }
    std::ifstream in(s.in);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", program.c_str(), s.in.c_str());
        return 1;
    }
    std::ofstream out(s.out, std::ios::binary);
    const geodesy conversions;
    matrix_ge R(1, 3, 1, 3);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || !(std::isdigit(static_cast<unsigned char>(line[first])) ||
                                            line[first] == '-' || line[first] == '+')) {
            out << line << '\n';
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;) fields.push_back(w);
        for (const int c : s.columns)
            if (c > static_cast<int>(fields.size())) {
                std::fprintf(stderr, "inject_systematic_errors: a line has fewer than %d columns\n", c);
                return 1;
            }
        const auto value = [&](int k) { return std::stod(fields[static_cast<std::size_t>(s.columns[k] - 1)]); };
        const auto write = [&](int k, double v) {
            std::string& f = fields[static_cast<std::size_t>(s.columns[k] - 1)];
            f = fmt::format("{:.{}f}", v, decimals_of(f));
        };
        const double lat = value(1), lon = value(2), h = value(3);
        conversions.hpr_to_Lned_r_Bfrd(angles::to_radians(value(4)), angles::to_radians(value(5)),
                                       angles::to_radians(value(6)), R);
        const Eigen::Vector3d ned =
            Eigen::Map<Eigen::Matrix3d>(R.eigen().data()) * Eigen::Vector3d(s.lever_arm[0], s.lever_arm[1], s.lever_arm[2]);
        const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(lat, h);
        write(0, value(0) + s.late);
        write(1, lat + ned(0) / metres.latitude);
        write(2, lon + ned(1) / metres.longitude);
        write(3, h - ned(2));
        for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? " " : "") << fields[i];
        out << '\n';
    }
    if (!out.flush()) {
        std::fprintf(stderr, "inject_systematic_errors: cannot write %s\n", s.out.c_str());
        return 1;
    }
    return 0;
}
