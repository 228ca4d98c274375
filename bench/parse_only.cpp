// Baseline for the full-assessment benchmark: reads text files through a 1 MiB buffer and converts every
// white-space separated token with std::from_chars, nothing else. Prints the time and the number count.
//
// Usage: parse_only FILE...
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Parses every token of one file; returns the number of tokens converted, adds their sum to `sum`.
long long parse_file(const char* path, double& sum) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::perror(path);
        return -1;
    }
    std::vector<char> buffer(1 << 20);
    std::size_t kept = 0;
    long long count = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file);
        const std::size_t end = kept + got;
        const bool last = got == 0;
        std::size_t p = 0;
        for (;;) {
            while (p < end && is_blank(buffer[p])) ++p;
            std::size_t q = p;
            while (q < end && !is_blank(buffer[q])) ++q;
            if (q == end && !last) break;  // a token cut by the buffer end: read on
            if (p == q) break;
            double value = 0.0;
            const auto result = std::from_chars(buffer.data() + p, buffer.data() + q, value);
            if (result.ec == std::errc()) {
                sum += value;
                ++count;
            }
            p = q;
        }
        kept = end - p;
        std::memmove(buffer.data(), buffer.data() + p, kept);
        if (last) break;
    }
    std::fclose(file);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    double sum = 0.0;
    long long numbers = 0;
    for (int i = 1; i < argc; ++i) {
        const long long n = parse_file(argv[i], sum);
        if (n < 0) return 1;
        numbers += n;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("parse_only: %lld numbers in %.3f s (checksum %.6e)\n", numbers, seconds, sum);
    return 0;
}
