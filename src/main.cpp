#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "pathscore_driver.h"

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
        std::cout << "pathscore " << version << ": assesses a navigation trajectory against its options file.\n";
        print_usage(std::cout);
        std::cout << "Exit codes:\n"
                     "  0  the run finished (its error report gives the status) and met every requirement\n"
                     "  1  a wrong command line or an unexpected failure\n"
                     "  2  the run ended on its failure path (see the error report)\n"
                     "  3  the run finished but missed one of its requirements (listed in the summary;\n"
                     "     the error report's status is WARN)\n";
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
    try {
        if (!driver->run(argv[1])) return 2;
        return driver->requirements_met() ? 0 : 3;
    } catch (const std::exception& e) {
        std::cerr << e.what();
        return 1;
    } catch (...) {
        std::cout << "[FATAL] Unexpected exception caught in the main execution:\n" << std::endl;
        return 1;
    }
}
