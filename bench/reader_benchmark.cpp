// Reading speed of the trajectory input on one million epochs of a 28-column general text file:
//   parse_only          the same numbers split at white space and converted with std::from_chars
//   read_general_text   pathscore_general_reader::read_epoch alone (frame of the file); /0 on the
//                       blank-separated file, /1 on the same numbers separated by commas (SEPARATOR ,)
//                       with a comment line every 1000 records (COMMENT #), /2 with the time as GPS week
//                       and seconds (TIME_FORMAT week_seconds), /3 as a date and a time of day in UTC
//                       (TIME_FORMAT datetime, TIME_SCALE UTC), /4 with metre σ and NED velocity
//                       (UNITS_STD_POS m m m, VEL_AXES NED)
//   read_rtklib_pos     pathscore_rtklib_reader::read_epoch on the same epochs as an RTKLIB solution file
//                       (date and time, latitude, longitude, height, Q, ns, six σ terms, age, ratio)
//   read_and_convert    read_epoch, then convert_epoch to NED_NED_HPR with the position and
//                       velocity covariances propagated
// The file (about 250 MB) is written once into the temporary folder and removed at exit. Each benchmark
// reports epochs per second and heap allocations per epoch (counted by the operator new below).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "input/pathscore_frame_converter.h"
#include "input/pathscore_general_reader.h"
#include "input/pathscore_rtklib_reader.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"

namespace {
std::atomic<long long> allocations{0};
}

// Counting replacements of the global allocation functions (malloc/free underneath by design).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int epoch_count = 1000000;

// The benchmark's data: a 28-column LPH_ENU_HPR text file and its metadata, removed at exit.
class benchmark_files {
public:
    benchmark_files() {
        const auto dir =
            std::filesystem::temp_directory_path() / ("pathscore_reader_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        folder_ = dir.string();
        data_ = (dir / "trajectory.txt").string();
        metadata_ = (dir / "trajectory.meta").string();
        csv_data_ = (dir / "trajectory.csv").string();
        csv_metadata_ = (dir / "trajectory_csv.meta").string();

        const char* layout =
            "NO_HEADER_ROWS 1 NO_FOOTER_ROWS 0 NO_TOTAL_COLS 28 COL_TIME 1 COLS_POS 2 3 4 COLS_VEL 5 6 7 "
            "COLS_ATT 8 9 10 COLS_STD_POS 11 12 13 COLS_STD_VEL 14 15 16 COLS_STD_ATT 17 18 19 "
            "COLS_COR_POS 20 21 22 COLS_COR_VEL 23 24 25 COLS_COR_ATT 26 27 28 "
            "UNITS_TIME s UNITS_POS deg deg m UNITS_VEL m*s-1 m*s-1 m*s-1 UNITS_ATT deg deg deg\n";
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> meta(std::fopen(metadata_.c_str(), "wb"), &std::fclose);
        std::fputs(layout, meta.get());
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> csv_meta(std::fopen(csv_metadata_.c_str(), "wb"),
                                                                 &std::fclose);
        std::fputs(layout, csv_meta.get());
        std::fputs("SEPARATOR , COMMENT #\n", csv_meta.get());
        // The same records with a two-column stamp: every column one to the right of the time.
        const char* stamped_layout =
            "NO_HEADER_ROWS 1 NO_FOOTER_ROWS 0 NO_TOTAL_COLS 29 COL_TIME 1 COLS_POS 3 4 5 COLS_VEL 6 7 8 "
            "COLS_ATT 9 10 11 COLS_STD_POS 12 13 14 COLS_STD_VEL 15 16 17 COLS_STD_ATT 18 19 20 "
            "COLS_COR_POS 21 22 23 COLS_COR_VEL 24 25 26 COLS_COR_ATT 27 28 29 "
            "UNITS_TIME s UNITS_POS deg deg m UNITS_VEL m*s-1 m*s-1 m*s-1 UNITS_ATT deg deg deg\n";
        const char* variants[3] = {"TIME_FORMAT week_seconds\n", "TIME_FORMAT datetime TIME_SCALE UTC\n",
                                   "UNITS_STD_POS m m m VEL_AXES NED\n"};
        for (int v = 0; v < 3; ++v) {
            if (v < 2) variant_data_[v] = (dir / ("trajectory_" + std::to_string(v) + ".txt")).string();
            variant_metadata_[v] = (dir / ("trajectory_" + std::to_string(v) + ".meta")).string();
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> m(std::fopen(variant_metadata_[v].c_str(), "wb"),
                                                              &std::fclose);
            std::fputs(v < 2 ? stamped_layout : layout, m.get());
            std::fputs(variants[v], m.get());
        }
        variant_data_[2] = data_;  // the same numbers, read as metre σ and NED velocity
        pos_data_ = (dir / "solution.pos").string();

        std::unique_ptr<std::FILE, int (*)(std::FILE*)> weeks(std::fopen(variant_data_[0].c_str(), "wb"),
                                                              &std::fclose);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> dates(std::fopen(variant_data_[1].c_str(), "wb"),
                                                              &std::fclose);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> pos(std::fopen(pos_data_.c_str(), "wb"), &std::fclose);
        std::fputs("% written by the benchmark\n%  UTC                   latitude(deg) longitude(deg)  height(m)   Q  "
                   "ns   sdn(m)   sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio\n",
                   pos.get());
        fmt::memory_buffer w, d, p;
        fmt::format_to(std::back_inserter(w), "week seconds and the 27 columns\n");
        fmt::format_to(std::back_inserter(d), "date time and the 27 columns\n");
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> data(std::fopen(data_.c_str(), "wb"), &std::fclose);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> csv(std::fopen(csv_data_.c_str(), "wb"), &std::fclose);
        // The comma file: the same text with every blank a comma, and a comment line now and then.
        const auto write_both = [&](fmt::memory_buffer& text) {
            std::fwrite(text.data(), 1, text.size(), data.get());
            std::replace(text.begin(), text.end(), ' ', ',');
            std::fwrite(text.data(), 1, text.size(), csv.get());
            text.clear();
        };
        fmt::memory_buffer b;
        fmt::format_to(std::back_inserter(b), "time lat lon h vE vN vU heading pitch roll and 18 statistics\n");
        for (int k = 0; k < epoch_count; ++k) {
            const double t = 345600.0 + 0.01 * k, s = k * 1e-4;
            fmt::format_to(std::back_inserter(b),
                           "{:.3f} {:.10f} {:.10f} {:.4f} {:.4f} {:.4f} {:.4f} {:.4f} {:.4f} {:.4f} "
                           "{:.4e} {:.4e} {:.4e} {:.4e} {:.4e} {:.4e} {:.4e} {:.4e} {:.4e} "
                           "{:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f}\n",
                           t, 41.3879 + 1e-6 * std::sin(s), 2.1699 + 1e-6 * std::cos(s), 120.0 + std::sin(s),
                           10.0 * std::cos(s), 10.0 * std::sin(s), 0.1, std::fmod(k * 0.01, 360.0), 1.5, -0.7,
                           1.8e-7, 2.6e-7, 0.035, 0.015, 0.015, 0.02, 0.08, 0.02, 0.02, 0.12, -0.05, 0.04, 0.1,
                           0.02, -0.03, 0.05, -0.02, 0.15);
            // The same record with other stamps (GPS week 2296 began on 2024-01-07; its fourth day at 345600 s),
            // and as an RTKLIB solution.
            const std::string_view record(b.data(), b.size());
            const std::size_t previous_end = record.rfind('\n', record.size() - 2);
            const std::size_t last_line = previous_end == std::string_view::npos ? 0 : previous_end + 1;
            const std::string_view rest = record.substr(record.find(' ', last_line));
            const double of_day = 0.01 * k;
            const int hour = static_cast<int>(of_day / 3600), minute = static_cast<int>(of_day / 60) % 60;
            fmt::format_to(std::back_inserter(w), "2296 {:.3f}{}", t, rest);
            fmt::format_to(std::back_inserter(d), "2024/01/11 {:02d}:{:02d}:{:06.3f}{}", hour, minute,
                           of_day - hour * 3600 - minute * 60, rest);
            fmt::format_to(std::back_inserter(p),
                           "2024/01/11 {:02d}:{:02d}:{:06.3f} {:14.9f} {:14.9f} {:10.4f} {:3d} {:3d} {:8.4f} {:8.4f} "
                           "{:8.4f} {:8.4f} {:8.4f} {:8.4f} {:6.2f} {:6.1f}\n",
                           hour, minute, of_day - hour * 3600 - minute * 60, 41.3879 + 1e-6 * std::sin(s),
                           2.1699 + 1e-6 * std::cos(s), 120.0 + std::sin(s), 1 + k % 2, 9, 0.02, 0.015, 0.035,
                           0.008, -0.005, 0.01, 0.0, 3.2);
            if (k % 1000 == 999) {
                std::fwrite(w.data(), 1, w.size(), weeks.get());
                std::fwrite(d.data(), 1, d.size(), dates.get());
                std::fwrite(p.data(), 1, p.size(), pos.get());
                w.clear();
                d.clear();
                p.clear();
                write_both(b);
                std::fputs("# a comment line\n", csv.get());
            }
        }
        write_both(b);
        bytes_ = static_cast<long long>(std::ftell(data.get()));
    }

    ~benchmark_files() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& data() const { return data_; }
    const std::string& metadata() const { return metadata_; }
    const std::string& csv_data() const { return csv_data_; }
    const std::string& csv_metadata() const { return csv_metadata_; }
    /// Variant v of the general text file (0 week and seconds, 1 UTC date and time, 2 metre σ, NED velocity).
    const std::string& variant_data(int v) const { return variant_data_[v]; }
    const std::string& variant_metadata(int v) const { return variant_metadata_[v]; }
    const std::string& pos_data() const { return pos_data_; }
    long long bytes() const { return bytes_; }

private:
    std::string folder_, data_, metadata_, csv_data_, csv_metadata_, pos_data_;
    std::string variant_data_[3], variant_metadata_[3];
    long long bytes_ = 0;
};

const benchmark_files& files() {
    static const benchmark_files instance;
    return instance;
}

void report(benchmark::State& state, long long epochs, long long allocations_before) {
    state.SetItemsProcessed(epochs);
    state.SetBytesProcessed(files().bytes() * static_cast<long long>(state.iterations()));
    state.counters["allocs_per_epoch"] =
        static_cast<double>(allocations.load() - allocations_before) / static_cast<double>(epochs);
}

void BM_parse_only(benchmark::State& state) {
    files();  // written before timing starts
    std::vector<char> buffer(1u << 20);
    long long numbers = 0;
    const long long before = allocations.load();
    const auto blank = [](char c) { return c == ' ' || c == '\n'; };
    for (auto _ : state) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(files().data().c_str(), "rb"), &std::fclose);
        double sum = 0.0;
        std::size_t kept = 0;
        bool header = true;
        for (;;) {
            const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, f.get());
            const bool at_end = got == 0;
            const char* p = buffer.data();
            const char* const stop = buffer.data() + kept + got;
            if (header) {  // the column-name line
                while (*p != '\n') ++p;
                header = false;
            }
            const char* resume = stop;
            for (;;) {
                while (p < stop && blank(*p)) ++p;
                if (p == stop) break;
                const char* token = p;
                while (p < stop && !blank(*p)) ++p;
                if (p == stop && !at_end) {  // the token may go on in the next read
                    resume = token;
                    break;
                }
                double v = 0.0;
                std::from_chars(token, p, v);
                sum += v;
                ++numbers;
            }
            kept = static_cast<std::size_t>(stop - resume);
            std::copy(resume, stop, buffer.data());
            if (at_end) break;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state, numbers / 28, before);
}

void BM_read_general_text(benchmark::State& state) {
    const int form = static_cast<int>(state.range(0));
    const std::string& data = form == 0 ? files().data() : form == 1 ? files().csv_data() : files().variant_data(form - 2);
    const std::string& metadata =
        form == 0 ? files().metadata() : form == 1 ? files().csv_metadata() : files().variant_metadata(form - 2);
    pathscore_options options;
    options.set_trajectory_input_CRF("LPH_ENU_HPR");
    long long epochs = 0;
    const long long before = allocations.load();
    for (auto _ : state) {
        state.PauseTiming();
        pathscore_general_reader reader(data, "text", metadata);
        reader.open();
        reader.check_metadata(options.get_trajectory_frame());
        state.ResumeTiming();
        tPVA_epoch e{};
        const long long start = allocations.load();
        while (reader.read_epoch(&e)) ++epochs;
        state.counters["allocs_in_loop"] = static_cast<double>(allocations.load() - start);
        benchmark::DoNotOptimize(e);
    }
    report(state, epochs, before);
}

void BM_read_and_convert(benchmark::State& state) {
    pathscore_options options;
    options.set_trajectory_input_CRF("LPH_ENU_HPR");
    options.set_output_CRF("NED_NED_HPR");
    options.velocity_stat_ON_ = true;
    options.attitude_stat_ON_ = true;
    options.Cxx_analysis_ON_ = true;
    vector_d origin(1, 3);
    origin(1) = 4789051.678;
    origin(2) = 181750.213;
    origin(3) = 4194672.416;
    options.set_local_xyz_origin(origin);
    pathscore_frame_converter converter;
    converter.set_plan(run_plan(options));

    long long epochs = 0;
    const long long before = allocations.load();
    for (auto _ : state) {
        state.PauseTiming();
        pathscore_general_reader reader(files().data(), "text", files().metadata());
        reader.open();
        state.ResumeTiming();
        tPVA_epoch raw{}, ned{};
        const long long start = allocations.load();
        while (reader.read_epoch(&raw)) {
            converter.convert_epoch(raw, ned);
            ++epochs;
        }
        state.counters["allocs_in_loop"] = static_cast<double>(allocations.load() - start);
        benchmark::DoNotOptimize(ned);
    }
    report(state, epochs, before);
}

void BM_read_rtklib_pos(benchmark::State& state) {
    files();
    long long epochs = 0;
    const long long before = allocations.load();
    for (auto _ : state) {
        state.PauseTiming();
        pathscore_rtklib_reader reader(files().pos_data(), "LPH_ENU_HPR");
        reader.open();
        state.ResumeTiming();
        tPVA_epoch e{};
        const long long start = allocations.load();
        while (reader.read_epoch(&e)) ++epochs;
        state.counters["allocs_in_loop"] = static_cast<double>(allocations.load() - start);
        benchmark::DoNotOptimize(e);
    }
    report(state, epochs, before);
}

}  // namespace

BENCHMARK(BM_parse_only)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_general_text)->Unit(benchmark::kMillisecond)->Iterations(3)->DenseRange(0, 4);
BENCHMARK(BM_read_rtklib_pos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_and_convert)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
