#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "fault_injection.h"
#include "pathscore_driver.h"
#include "pathscore_templates.h"

namespace {

constexpr const char* version = PATHSCORE_VERSION;

void print_usage(std::ostream& os) {
    os << "Usage: pathscore_opfile.exe <options_XML_file>" << std::endl;
}

}  // namespace

/// Exit codes: 0 a finished run, 1 a wrong command line or an unexpected failure, 2 a run that ended on
/// its failure path (the error report says why), 3 a finished run that missed a requirement of its options.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << "pathscore " << version << "\n" << pathscore_templates::help("pathscore");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--template") == 0) {
        std::cout << pathscore_templates::minimal_options();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--template") == 0 && std::strcmp(argv[2], "full") == 0) {
        std::cout << pathscore_templates::full_options();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--metadata-template") == 0) {
        std::cout << pathscore_templates::metadata();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << version << std::endl;
        return 0;
    }

    auto driver = std::make_unique<pathscore_driver>();
    if (argc != 2) {
        std::cerr << "[ERROR]: Incorrect console input" << std::endl;
        print_usage(std::cerr);
        return 1;
    }
    // Tests make the k-th file operation or thread start fail through this hook; it is idle otherwise.
    fault_injection::arm_from_environment();
    try {
        const bool finished = driver->run(argv[1]);
        const bool met = driver->requirements_met();
        driver.reset();  // every thread of the run has ended
        fault_injection::report_counts();
        if (!finished) return 2;
        return met ? 0 : 3;
    } catch (const std::exception& e) {
        std::cerr << e.what();
        return 1;
    } catch (...) {
        std::cout << "[FATAL] Unexpected exception caught in the main execution:\n" << std::endl;
        return 1;
    }
}
