/*
 * Reads an RTKLIB solution (.pos) file into epochs. open reads the "%" header to learn the time
 * scale, the kind of position (latitude, longitude and height, ECEF, or an East, North, Up
 * baseline from the "ref pos" base station) and which slot each word of a record fills. It then
 * looks at the first record to tell dates from GPS weeks and, if needed, reads that record once,
 * rewinding before and after. read_epoch maps each record's words through slot_of_word_ into
 * value_, leaves out records whose quality bit is not accepted (counting them in left_out_), and
 * builds the epoch; check_metadata reports what the header provided.
 */
#include "input/pathscore_rtklib_reader.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <iterator>
#include <vector>

#include "contract.h"
#include "e_any.h"
#include "input/pathscore_general_reader.h"
#include "input/trajectory_metadata.h"
#include "monitoring/err_item.h"
#include "options/path_diagnosis.h"
#include "wgs84.h"

namespace {

constexpr const char* class_name = "pathscore_rtklib_reader";

bool is_header_line(std::string_view line) { return input_file_buffer::is_comment_line(line, '%'); }

// A correlation from two standard deviations and the signed square root of their covariance; 0 where a
// standard deviation is 0.
double correlation(double sd_a, double sd_b, double signed_root) {
    const double product = sd_a * sd_b;
    // The file's covariance column holds the signed square root of the covariance, so squaring it
    // and putting back its sign recovers the covariance. Example: σ 0.02 and 0.03 m with -0.01
    // give -0.0001 / 0.0006 ≈ -0.167.
    return product > 0.0 ? std::copysign(signed_root * signed_root, signed_root) / product : 0.0;
}

// Degrees from degrees, minutes, seconds; the sign is that of the degrees, "-0" included.
double from_dms(double degrees, double minutes, double seconds) {
    const double magnitude = std::fabs(degrees) + minutes / 60.0 + seconds / 3600.0;
    // signbit is used rather than a comparison with zero, so that "-0 30 00" still gives -0.5
    // degrees.
    return std::signbit(degrees) ? -magnitude : magnitude;
}

// The numbers of a text such as " 35.123456789-139.123456789   45.1234": white space separates them, and so
// does a sign right after a digit or a point (RTKLIB writes fixed-width fields without room for a minus
// sign). False when a piece is not a number.
bool glued_numbers(std::string_view text, std::vector<double>& numbers) {
    numbers.clear();
    std::string_view word;
    while (input_file_buffer::split_token(text, word)) {
        std::size_t start = 0;
        // Starting at 1 keeps a leading sign with its number, and a sign after "e" (as in 1e-05)
        // does not follow a digit or a point, so exponents stay whole. Example: "35.1-139.2"
        // splits into 35.1 and -139.2.
        for (std::size_t i = 1; i <= word.size(); ++i) {
            const bool split = i == word.size() || ((word[i] == '-' || word[i] == '+') &&
                                                    (std::isdigit(static_cast<unsigned char>(word[i - 1])) ||
                                                     word[i - 1] == '.'));
            if (!split) continue;
            double value = 0.0;
            // A single piece that is not a finite number rejects the whole text; `numbers` may
            // then still hold the pieces read before it.
            if (!input_file_buffer::to_double(word.substr(start, i - start), value) || !std::isfinite(value))
                return false;
            numbers.push_back(value);
            start = i;
        }
    }
    return true;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Geodetic: North, East, Up for the position's σ; velocity columns are North, East, Up too.
const pathscore_rtklib_reader::column_name pathscore_rtklib_reader::geodetic_columns[] = {
    {"latitude(deg)", pos_0, 1}, {"longitude(deg)", pos_1, 1}, {"latitude(d'\")", lat_d, 3},
    {"longitude(d'\")", lon_d, 3}, {"height(m)", pos_2, 1}, {"Q", quality, 1},
    {"sdn(m)", sd_0, 1},         {"sde(m)", sd_1, 1},         {"sdu(m)", sd_2, 1},
    {"sdne(m)", c_01, 1},        {"sdeu(m)", c_12, 1},        {"sdun(m)", c_20, 1},
    {"vn(m/s)", vel_0, 1},       {"ve(m/s)", vel_1, 1},       {"vu(m/s)", vel_2, 1},
    {"sdvn", sdv_0, 1},          {"sdve", sdv_1, 1},          {"sdvu", sdv_2, 1},
    {"sdvne", cv_01, 1},         {"sdveu", cv_12, 1},         {"sdvun", cv_20, 1},
};
// East, North, Up baseline: its components go where latitude, longitude, height would (North, East, Up),
// and so do its standard deviations; sden is (N,E), sdue (E,U), sdnu (U,N).
const pathscore_rtklib_reader::column_name pathscore_rtklib_reader::baseline_columns[] = {
    {"n-baseline(m)", pos_0, 1}, {"e-baseline(m)", pos_1, 1}, {"u-baseline(m)", pos_2, 1}, {"Q", quality, 1},
    {"sdn(m)", sd_0, 1},         {"sde(m)", sd_1, 1},         {"sdu(m)", sd_2, 1},         {"sden(m)", c_01, 1},
    {"sdue(m)", c_12, 1},        {"sdnu(m)", c_20, 1},
};
// The ECEF covariances xy, yz and zx land in c_01, c_12 and c_20, just as the geodetic ne, eu and
// un do, so read_epoch can pair them the same way.
const pathscore_rtklib_reader::column_name pathscore_rtklib_reader::ecef_columns[] = {
    {"x-ecef(m)", pos_0, 1},    {"y-ecef(m)", pos_1, 1},    {"z-ecef(m)", pos_2, 1},    {"Q", quality, 1},
    {"sdx(m)", sd_0, 1},        {"sdy(m)", sd_1, 1},        {"sdz(m)", sd_2, 1},        {"sdxy(m)", c_01, 1},
    {"sdyz(m)", c_12, 1},       {"sdzx(m)", c_20, 1},       {"vx-ecef(m/s)", vel_0, 1}, {"vy-ecef(m/s)", vel_1, 1},
    {"vz-ecef(m/s)", vel_2, 1}, {"sdvx", sdv_0, 1},         {"sdvy", sdv_1, 1},         {"sdvz", sdv_2, 1},
    {"sdvxy", cv_01, 1},        {"sdvyz", cv_12, 1},        {"sdvzx", cv_20, 1},
};

// `accepted_quality` is a bit mask: read_epoch keeps a record whose Q is q only when bit q is set.
pathscore_rtklib_reader::pathscore_rtklib_reader(const std::string& data_path, const std::string& frame_code,
                                                 std::uint32_t accepted_quality)
    : data_path_(data_path), frame_code_(frame_code), accepted_quality_(accepted_quality) {}

void pathscore_rtklib_reader::close() { stream_.close(); }

// Always throws. Every shown call happens while open reads the header, which is why the error
// names that method.
void pathscore_rtklib_reader::fail(const std::string& what) const {
    throw e_any("Error while reading the RTKLIB solution file (" + what + "; " + data_path_ + ")", class_name,
                "open");
}

void pathscore_rtklib_reader::open() {
    if (!stream_.open(data_path_)) {
        stream_.close();
        const std::string why = path_diagnosis::why_unreadable(data_path_);
        throw e_any("Unable to open the input stream of the trajectory data file (" + data_path_ + " " +
                    (why.empty() ? stream_.failure() : why) + ")");
    }
    // read_header reads with next_line directly, so lines_consumed_ stays 0 through it and counts
    // from the rewound start.
    lines_consumed_ = 0;
    left_out_ = 0;
    read_header();
    stream_.rewind();
    // The first record tells a date from a week, and sets the week the times count from.
    std::string_view line;
    if (next_record_line(line)) {
        std::string_view first;
        input_file_buffer::split_token(line, first);
        // A first word containing "/" or "-" is a date (YYYY/MM/DD), and each record's two stamp
        // words are then a date and a time; otherwise they are a GPS week and the seconds of that
        // week.
        dates_ = first.find('/') != std::string_view::npos || first.find('-') != std::string_view::npos;
        if (!stamps_.week_origin()) {
            const std::uint32_t accepted = accepted_quality_;
            // Accepting every quality lets a first record that the options would leave out still
            // set the week. A malformed first record makes open throw here.
            accepted_quality_ = ~std::uint32_t(0);  // the first record's week, whatever its quality
            stream_.rewind();
            lines_consumed_ = 0;
            tPVA_epoch scratch{};
            read_epoch(&scratch);
            accepted_quality_ = accepted;
        }
    }
    // Rewinding and zeroing the counters again keeps the lines and left-out records of this first
    // look uncounted, so reading starts over at the first line.
    stream_.rewind();
    lines_consumed_ = 0;
    left_out_ = 0;
}

bool pathscore_rtklib_reader::next_record_line(std::string_view& line) {
    // Every line read is counted, header and blank lines included, so lines_consumed_ is the file
    // line of the record returned. A line with no word is skipped as blank.
    while (stream_.next_line(line)) {
        ++lines_consumed_;
        if (is_header_line(line)) continue;
        std::string_view rest = line;
        std::string_view word;
        if (input_file_buffer::split_token(rest, word)) return true;
    }
    return false;
}

void pathscore_rtklib_reader::read_header() {
    // The column line is the last "%" line before the data that names a position column.
    std::string columns;
    std::string reference_position;
    bool reference_position_given = false;
    std::string_view line;
    // The loop stops at the first line that is neither a "%" line nor blank.
    while (stream_.next_line(line)) {
        if (!is_header_line(line)) {
            std::string_view rest = line;
            std::string_view word;
            if (input_file_buffer::split_token(rest, word)) break;
            continue;
        }
        if (line.find("latitude(") != std::string_view::npos || line.find("x-ecef(") != std::string_view::npos ||
            line.find("e-baseline(") != std::string_view::npos)
            columns.assign(line.substr(line.find('%') + 1));
        if (const std::size_t label = line.find("ref pos"); label != std::string_view::npos) {
            const std::size_t colon = line.find(':', label);
            if (colon != std::string_view::npos) {
                // Everything after the colon that follows "ref pos" is kept for
                // read_base_position.
                reference_position.assign(line.substr(colon + 1));
                reference_position_given = true;
            }
        }
    }
    if (columns.empty())
        fail("no \"%\" header line names the columns: latitude(deg), longitude(deg), height(m), x-ecef(m), "
             "y-ecef(m), z-ecef(m) or e-baseline(m), n-baseline(m), u-baseline(m)");
    std::vector<std::string> names;
    std::string_view rest = columns;
    std::string_view word;
    while (input_file_buffer::split_token(rest, word)) names.emplace_back(word);
    // The header's first name is the time scale, such as "GPST". It stands for the two stamp words
    // of each record, which is why the name loop starts at 1 while words start at 2.
    const std::string scale = names.front();
    if (scale != "GPST" && scale != "UTC")
        fail("time scale \"" + err_item::quoted_value(scale) + "\" in the header; GPST and UTC are read");
    stamps_.set_utc(scale == "UTC");
    // Cleared each time the header is read, so a base from an earlier read does not remain.
    base_.reset();
    if (columns.find("e-baseline(") != std::string::npos) {
        if (!reference_position_given)
            fail("positions are an East, North, Up baseline, and no \"% ref pos :\" line gives the latitude, "
                 "longitude and height of the base station they start from");
        read_base_position(reference_position);
    }
    ecef_ = columns.find("x-ecef(") != std::string::npos;
    // The options' frame code is upper-cased before the comparison, so its case does not matter.
    if (upper(frame_code_) != file_frame())
        fail(fmt::format("its header gives {} positions, so its frame is {}; the options give CS \"{}\"",
                         ecef_ ? "ECEF x, y, z" : "latitude, longitude, height", file_frame(), frame_code_));

    // Every word is skipped unless a known column claims it; the first two words always hold the
    // stamp.
    for (auto& s : slot_of_word_) s = skip;
    slot_of_word_[0] = stamp_0;
    slot_of_word_[1] = stamp_1;
    words_ = 2;
    bool seen[slot_count] = {};
    for (std::size_t i = 1; i < names.size(); ++i) {
        const column_name* known = nullptr;
        // ECEF columns win over a baseline, and a baseline (base_ set above) wins over geodetic
        // columns.
        const column_name* table = ecef_ ? ecef_columns : base_ ? baseline_columns : geodetic_columns;
        const std::size_t table_size = ecef_   ? std::size(ecef_columns)
                                       : base_ ? std::size(baseline_columns)
                                               : std::size(geodetic_columns);
        for (std::size_t k = 0; k < table_size; ++k)
            if (names[i] == table[k].name) known = &table[k];
        // An unknown column still takes one word, which is then skipped. A degrees, minutes,
        // seconds column takes three words on consecutive slots: "latitude(d'\")" at word 2 fills
        // words 2, 3 and 4 as lat_d, lat_m and lat_s.
        const int width = known != nullptr ? known->words : 1;
        // Keeps every index into slot_of_word_ within its max_words entries.
        if (words_ + width > max_words) fail("more than 64 words in a record");
        for (int w = 0; w < width; ++w)
            slot_of_word_[words_ + w] = known != nullptr ? static_cast<slot>(known->first + w) : skip;
        // Only a column's first slot is marked, and that is all the checks below look at.
        if (known != nullptr) seen[known->first] = true;
        words_ += width;
    }
    // Latitude and longitude may each be given in degrees or in degrees, minutes and seconds. ECEF
    // and baseline columns use pos_0 to pos_2, so the same test holds for them.
    const bool position = (seen[pos_0] || seen[lat_d]) && (seen[pos_1] || seen[lon_d]) && seen[pos_2];
    if (!position) fail("the header names no complete position (\"" + err_item::quoted_value(columns, 120) + "\")");
    dms_latitude_ = seen[lat_d];
    dms_longitude_ = seen[lon_d];
    // Each of these flags needs all three components; two out of three counts as none.
    has_std_pos_ = seen[sd_0] && seen[sd_1] && seen[sd_2];
    has_velocity_ = seen[vel_0] && seen[vel_1] && seen[vel_2];
    has_std_vel_ = seen[sdv_0] && seen[sdv_1] && seen[sdv_2];
}

void pathscore_rtklib_reader::read_base_position(std::string_view text) {
    // Latitude, longitude, height in degrees and metres, or latitude and longitude in degrees, minutes and
    // seconds (three numbers each) and the height.
    std::vector<double> n;
    // Example: "35 30 0.0 139 45 0.0 40.0" gives seven numbers, read as 35.5°, 139.75° and 40 m.
    // Any count other than 3 or 7 fails.
    const bool numbers = glued_numbers(text, n);
    double latitude = 0.0, longitude = 0.0, height = 0.0;
    if (numbers && n.size() == 3) {
        latitude = n[0];
        longitude = n[1];
        height = n[2];
    } else if (numbers && n.size() == 7) {
        latitude = from_dms(n[0], n[1], n[2]);
        longitude = from_dms(n[3], n[4], n[5]);
        height = n[6];
    } else {
        fail("the \"% ref pos :\" line (\"" + err_item::quoted_value(text, 80) +
             "\") does not give the base station's latitude, longitude and height");
    }
    // Longitudes up to 360 degrees in magnitude are accepted, so both the 0 to 360 and the -180 to
    // 180 conventions pass.
    if (std::fabs(latitude) > 90.0 || std::fabs(longitude) > 360.0)
        fail(fmt::format("the \"% ref pos :\" line gives latitude {} and longitude {}, which are no position",
                         latitude, longitude));
    if (!wgs84::near_surface(height))
        fail(fmt::format("the \"% ref pos :\" line gives the base station's height {} m, more than {:g} km from "
                         "the Earth's surface",
                         height, wgs84::max_distance_from_surface_m / 1000.0));
    base_.emplace(latitude, longitude, height);
}

bool pathscore_rtklib_reader::read_epoch(tPVA_epoch* out) {
    PS_REQUIRE(out != nullptr);
    std::string_view line;
    std::string_view word;
    for (;;) {
        if (!next_record_line(line)) return false;
        int words = 0;
        int bad_word = -1;
        std::string_view bad_text;
        // Every word is counted, even those past words_, so a record with too many fields is
        // caught below; only words within the header's layout are stored.
        for (std::string_view rest = line; input_file_buffer::split_token(rest, word); ++words) {
            if (words >= words_) continue;
            const slot s = slot_of_word_[words];
            if (s == skip) continue;
            if (s == stamp_0 || s == stamp_1) {
                // The stamp words are kept as views into the line and are parsed only after the
                // loop, once the record has passed the quality test.
                stamp_text_[s - stamp_0] = word;
                continue;
            }
            double value = 0.0;
            // Only the first bad word is reported, by its 1-based column. The field count is
            // checked first, so a short line reports its count rather than a misplaced value.
            if ((!input_file_buffer::to_double(word, value) || !std::isfinite(value)) && bad_word < 0) {
                bad_word = words + 1;
                bad_text = word;
            }
            value_[s] = value;
        }
        if (words != words_)
            throw e_any(fmt::format("line {} has {} fields; the header of the .pos file names {} in {}",
                                    lines_consumed_, words, words_, data_path_));
        if (bad_word > 0)
            throw e_any(fmt::format("Error while reading data file. Unrecognised value found (\"{}\" in column {} "
                                    "of line {} of {})",
                                    err_item::quoted_value(bad_text), bad_word, lines_consumed_, data_path_));
        quality_ = static_cast<int>(value_[quality]);
        // The range test comes first, so the shift is never more than 31. Example: with mask
        // 0b110, Q 1 and 2 are kept; a record with Q 5 gives (6 >> 5) & 1 = 0, so it is counted as
        // left out and the next record is read.
        if (quality_ < 0 || quality_ > 31 || ((accepted_quality_ >> quality_) & 1u) == 0) {
            ++left_out_;
            continue;
        }
        break;
    }

    double week = 0.0;
    double seconds = 0.0;
    // With weeks, both words must parse before from_week_seconds is tried; the && stops at the
    // first failure.
    const bool is_stamp =
        dates_ ? stamps_.from_date_time(stamp_text_[0], stamp_text_[1], out->time)
               : input_file_buffer::to_double(stamp_text_[0], week) &&
                     input_file_buffer::to_double(stamp_text_[1], seconds) &&
                     stamps_.from_week_seconds(week, seconds, out->time);
    if (!is_stamp)
        throw e_any(fmt::format("Error while reading data file. Unrecognised value found (time stamp \"{} {}\" "
                                "at {}; a .pos file's time is a date YYYY/MM/DD and a time hh:mm:ss.sss, or a GPS "
                                "week and seconds of the week, as its first record)",
                                err_item::quoted_value(stamp_text_[0]), err_item::quoted_value(stamp_text_[1]),
                                last_record_position()));

    out->quality = quality_;
    const double* v = value_;
    if (ecef_) {
        for (int i = 0; i < 3; ++i) out->pos[i] = v[pos_0 + i];
    } else if (base_) {
        // The baseline on the base's East, North, Up axes, added to the base position.
        base_->to_geodetic(v[pos_1], v[pos_0], v[pos_2], out->pos[0], out->pos[1], out->pos[2]);
    } else {
        out->pos[0] = dms_latitude_ ? from_dms(v[lat_d], v[lat_m], v[lat_s]) : v[pos_0];
        out->pos[1] = dms_longitude_ ? from_dms(v[lon_d], v[lon_m], v[lon_s]) : v[pos_1];
        out->pos[2] = v[pos_2];
        // Only the latitude is range-checked here; a record's longitude is taken as it is.
        if (std::fabs(out->pos[0]) > 90.0)
            throw e_any(fmt::format("Error while reading data file. Value impossible in its declared unit "
                                    "(latitude {} at {})",
                                    out->pos[0], last_record_position()));
    }
    if (has_std_pos_) {
        // Pairs in record order: (1,2), (1,3), (2,3); the file gives (1,2), (2,3), (3,1).
        out->cor_pos[0] = correlation(v[sd_0], v[sd_1], v[c_01]);
        out->cor_pos[1] = correlation(v[sd_0], v[sd_2], v[c_20]);
        out->cor_pos[2] = correlation(v[sd_1], v[sd_2], v[c_12]);
        out->std_pos[0] = v[sd_0];
        out->std_pos[1] = v[sd_1];
        out->std_pos[2] = v[sd_2];
        if (!ecef_) {
            // Metres into degrees at the epoch's latitude and height.
            const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(out->pos[0], out->pos[2]);
            // Only the horizontal σ become degrees; the height σ stays in metres.
            out->std_pos[0] /= metres.latitude;
            out->std_pos[1] /= metres.longitude;
        }
    }
    if (has_velocity_) {
        // The frame's velocity is East, North, Up; the file's North, East, Up.
        const int east = ecef_ ? 0 : 1, north = ecef_ ? 1 : 0;
        out->vel[0] = v[vel_0 + east];
        out->vel[1] = v[vel_0 + north];
        out->vel[2] = v[vel_2];
        if (has_std_vel_) {
            out->std_vel[0] = v[sdv_0 + east];
            out->std_vel[1] = v[sdv_0 + north];
            out->std_vel[2] = v[sdv_2];
            // Geodetic: (E,N) from ne, (E,U) from eu, (N,U) from un; ECEF: (x,y), (x,z) from zx, (y,z).
            out->cor_vel[0] = correlation(v[sdv_0], v[sdv_1], v[cv_01]);
            out->cor_vel[1] = ecef_ ? correlation(v[sdv_0], v[sdv_2], v[cv_20]) : correlation(v[sdv_1], v[sdv_2], v[cv_12]);
            out->cor_vel[2] = ecef_ ? correlation(v[sdv_1], v[sdv_2], v[cv_12]) : correlation(v[sdv_0], v[sdv_2], v[cv_20]);
        }
    }
    return true;
}

std::string pathscore_rtklib_reader::last_record_position() const {
    // lines_consumed_ is the file line of the record last read.
    return "line " + std::to_string(lines_consumed_) + " of " + data_path_;
}

std::vector<read_file> pathscore_rtklib_reader::files() const {
    // A single entry: the .pos file, as identified at open and as it is now.
    return {{data_path_, stream_.identity_at_open(), stream_.identity_now()}};
}

input_contents pathscore_rtklib_reader::check_metadata(frame_code frame) {
    (void)frame;
    input_contents carried;
    carried.velocity = has_velocity_;
    carried.attitude = false;
    // 1 marks the σ as given and -1 as absent; attitude and its σ are never reported.
    for (int i = 0; i < 3; ++i) carried.std_position_columns[i] = has_std_pos_ ? 1 : -1;
    carried.std_velocity = has_std_vel_;
    carried.std_attitude = false;
    // Q of every record, with the meanings the solution files give it.
    carried.quality = true;
    // Fixed names for Q 1 to 6, whatever the header holds; any other Q value has no name.
    carried.quality_names = {{1, "fix"}, {2, "float"}, {3, "sbas"}, {4, "dgps"}, {5, "single"}, {6, "ppp"}};
    carried.layout_file = data_path_;
    carried.reader = class_name;
    return carried;
}
