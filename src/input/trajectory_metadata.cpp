/*
 * Reads a trajectory metadata file of tags and their values into trajectory_metadata, and turns
 * its unit words into per-field scales and limits. parse reads the whole file at once, splits it
 * into blank-separated tokens, drops "#" comments, and hands each tag to its entry in tag_rules,
 * which consumes that tag's values and is counted in given[]. Cross-tag rules, the mandatory
 * counts and the column bounds are checked next. *this is assigned only at the end, so any throw
 * leaves it as it was. units_for_frame checks the unit words against a frame, and unit_of_field
 * names the unit of a field number for messages.
 */
#include "input/trajectory_metadata.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <string_view>

#include "angles.h"
#include "contract.h"
#include "e_any.h"
#include "fault_injection.h"
#include "markup_text.h"
#include "monitoring/err_item.h"
#include "options/path_diagnosis.h"

namespace {

// The six characters std::isspace takes in the C locale; any of them ends a token.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a text into white-space separated tokens, one at a time.
class token_stream {
public:
    // Keeps a reference, so the text must outlive the stream; parse holds it in a local for the
    // whole parse.
    explicit token_stream(const std::string& text) : text_(text) {}

    /// The next tag: the next token outside comments (a token starting with "#" comments out the rest of
    /// its line), or an empty view at the end of the text.
    std::string_view next_tag() {
        // A token that starts with "#" drops the rest of its line, and the loop goes on, so
        // consecutive comment lines are all skipped; a "#" inside a token, as in "a#b", is an
        // ordinary character.
        for (;;) {
            const std::string_view token = next();
            if (token.empty() || token[0] != '#') return token;
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        }
    }

    /// The next token without taking it.
    std::string_view peek() {
        // Restores the position, so the token stays to be taken; unlike next_tag, it does not skip
        // comments.
        const std::size_t at = pos_;
        const std::string_view token = next();
        pos_ = at;
        return token;
    }

    /// The next token, or an empty view at the end of the text.
    std::string_view next() {
        while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
        // At the end of the text start equals the size, so the view returned is empty.
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_blank(text_[pos_])) ++pos_;
        return std::string_view(text_).substr(start, pos_ - start);
    }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

// A decimal integer read from the leading digits of a token (an optional sign, then digits; "12x" gives
// 12). Throws std::invalid_argument without digits and std::out_of_range outside 32 bits.
std::int32_t to_int(std::string_view token) { return static_cast<std::int32_t>(std::stoi(std::string(token))); }

// The one character of a SEPARATOR or COMMENT value; it may not be part of a number or a blank.
char single_character(std::string_view tag, std::string_view value) {
    // Rejects digits, point, sign, exponent letters and the letters of inf and nan, so "," or ";"
    // passes and "e" throws; blanks cannot occur because tokens never hold them.
    const bool usable = value.size() == 1 && std::string_view("0123456789.+-eEinfaINFA").find(value[0]) ==
                                                 std::string_view::npos;
    if (!usable)
        throw e_any(std::string(tag) + " takes one character that cannot be part of a number, such as , or ; (\"" +
                    err_item::quoted_value(value) + "\")");
    return value[0];
}

}  // namespace

namespace {

// Reads the values of one tag from the metadata text; keeps the last value taken, for messages.
class value_source {
public:
    // Wraps the shared token stream so that the catch in parse can quote the value that failed.
    explicit value_source(token_stream& tokens) : tokens_(tokens) {}
    std::string_view next() { return last_ = tokens_.next(); }
    std::string_view peek() { return tokens_.peek(); }
    std::string_view last() const { return last_; }
    // Called before each tag, so an error message quotes only a value of the current tag.
    void forget() { last_ = std::string_view(); }
    void read_ints(std::int32_t* target, int n) {
        // Each value goes through to_int; an empty token at the end of the text throws
        // std::invalid_argument, which parse reports as a value that is not a 32-bit integer.
        for (int i = 0; i < n; ++i) target[i] = to_int(next());
    }
    // The next value, which must be one of `words`; its index among them.
    int choice(std::string_view tag, std::initializer_list<const char*> words, const char* meaning) {
        // The match is exact and case-sensitive; the index follows the order of `words`, so
        // QUAT_ORDER "xyzw" gives 1.
        const std::string_view word = next();
        int index = 0;
        for (const char* w : words) {
            if (word == w) return index;
            ++index;
        }
        throw e_any(std::string(tag) + " takes " + meaning + " (\"" + err_item::quoted_value(word) + "\")");
    }

private:
    token_stream& tokens_;
    std::string_view last_;
};

// What a tag does with its values. `given` tells which tags the file named, for the checks across tags.
struct tag_rule {
    const char* name;
    bool mandatory;
    // Takes exactly the values it needs from the stream; whatever follows is read as the next tag.
    void (*read)(trajectory_metadata& m, value_source& values);
};

using tf = trajectory_metadata::time_format;

// A rule's position in this table is its index in parse's given[] and its place in the
// accepted-tags message. Every reader takes a fixed number of values except QUALITY_NAMES.
const tag_rule tag_rules[] = {
    {"NO_HEADER_ROWS", true, [](trajectory_metadata& m, value_source& v) { v.read_ints(&m.no_header_rows, 1); }},
    {"NO_FOOTER_ROWS", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(&m.no_footer_rows, 1); }},
    {"NO_TOTAL_COLS", true, [](trajectory_metadata& m, value_source& v) { v.read_ints(&m.no_total_cols, 1); }},
    {"SEPARATOR", false,
     [](trajectory_metadata& m, value_source& v) { m.separator = single_character("SEPARATOR", v.next()); }},
    {"COMMENT", false,
     [](trajectory_metadata& m, value_source& v) { m.comment = single_character("COMMENT", v.next()); }},
    {"COL_TIME", true, [](trajectory_metadata& m, value_source& v) { v.read_ints(&m.col_time, 1); }},
    {"COLS_POS", true, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_pos, 3); }},
    {"COLS_VEL", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_vel, 3); }},
    {"COLS_ATT", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_att, 3); }},
    {"COLS_QUAT", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_quat, 4); }},
    {"QUAT_ORDER", false,
     [](trajectory_metadata& m, value_source& v) {
         // Index 0 is "wxyz", so scalar first.
         m.quat_scalar_first =
             v.choice("QUAT_ORDER", {"wxyz", "xyzw"}, "wxyz (scalar first) or xyzw (scalar last)") == 0;
     }},
    {"COL_QUALITY", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(&m.col_quality, 1); }},
    {"QUALITY_NAMES", false,
     [](trajectory_metadata& m, value_source& v) {
         // Words value=name up to the next tag: 1=fix 2=float 5=single.
         for (std::string_view word = v.peek(); word.find('=') != std::string_view::npos; word = v.peek()) {
             // Only a word holding "=" is taken, so the list ends at the next tag or at the end of
             // the text.
             v.next();
             const std::size_t equals = word.find('=');
             // "1=fix" gives 1; "x=fix" or "=fix" throws here from to_int and is reported with the
             // whole word.
             const std::int32_t value = to_int(word.substr(0, equals));
             const std::string_view name = word.substr(equals + 1);
             // The first non-digit must be the "=", so "+1=fix" is rejected: its first non-digit
             // is at 0 and the "=" at 2.
             if (value < 0 || name.empty() || word.find_first_not_of("0123456789") != equals)
                 throw e_any("QUALITY_NAMES takes words value=name with a flag value 0 or more, such as 1=fix (\"" +
                             err_item::quoted_value(word) + "\")");
             // The names reach the reports, the summary and the console.
             if (has_control_character(name))
                 throw e_any("QUALITY_NAMES: a name may not hold a control character (\"" +
                             err_item::quoted_value(word) + "\")");
             // Pairs append, so a repeated tag or a repeated value keeps every pair as given.
             m.quality_names.emplace_back(value, std::string(name));
         }
         // A QUALITY_NAMES followed directly by another tag or by the end of the text throws,
         // unless earlier pairs are already held.
         if (m.quality_names.empty()) throw e_any("QUALITY_NAMES takes words value=name, such as 1=fix 2=float");
     }},
    {"COLS_STD_POS", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_std_pos, 3); }},
    {"COLS_STD_VEL", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_std_vel, 3); }},
    {"COLS_STD_ATT", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_std_att, 3); }},
    {"COLS_COR_POS", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_cor_pos, 3); }},
    {"COLS_COR_VEL", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_cor_vel, 3); }},
    {"COLS_COR_ATT", false, [](trajectory_metadata& m, value_source& v) { v.read_ints(m.cols_cor_att, 3); }},
    {"UNITS_TIME", true, [](trajectory_metadata& m, value_source& v) { m.units_time = std::string(v.next()); }},
    {"UNITS_POS", true,
     [](trajectory_metadata& m, value_source& v) {
         // Always three words; whether they fit the frame is checked later in units_for_frame.
         for (auto& u : m.units_pos) u = std::string(v.next());
     }},
    {"UNITS_VEL", false,
     [](trajectory_metadata& m, value_source& v) {
         for (auto& u : m.units_vel) u = std::string(v.next());
         // Tells units_for_frame and unit_of_field to check and use these words rather than the
         // defaults.
         m.units_vel_given = true;
     }},
    {"UNITS_ATT", false,
     [](trajectory_metadata& m, value_source& v) {
         for (auto& u : m.units_att) u = std::string(v.next());
         m.units_att_given = true;
     }},
    {"UNITS_STD_POS", false,
     [](trajectory_metadata& m, value_source& v) {
         std::string words;
         // Joined with single spaces so the check compares one canonical text, such as "m m m".
         for (int i = 0; i < 3; ++i) words += (i == 0 ? "" : " ") + std::string(v.next());
         if (words != "deg deg m" && words != "m m m")
             throw e_any("UNITS_STD_POS takes \"deg deg m\" or \"m m m\" (North, East, Up metres) (\"" +
                         err_item::quoted_value(words) + "\")");
         m.std_pos_in_metres = words == "m m m";
     }},
    {"VEL_AXES", false,
     [](trajectory_metadata& m, value_source& v) {
         // Index 1 is "NED".
         m.vel_ned = v.choice("VEL_AXES", {"ENU", "NED"}, "ENU (East, North, Up) or NED (North, East, Down)") == 1;
     }},
    {"TIME_FORMAT", false,
     [](trajectory_metadata& m, value_source& v) {
         // Listed in the same order as the words, so the choice index selects the enum value.
         const tf formats[] = {tf::seconds, tf::week_seconds, tf::datetime};
         m.time_stamps = formats[v.choice("TIME_FORMAT", {"seconds", "week_seconds", "datetime"},
                                          "seconds, week_seconds (GPS week, then seconds of the week) or "
                                          "datetime (date, then time of day)")];
     }},
    {"TIME_SCALE", false,
     [](trajectory_metadata& m, value_source& v) {
         m.time_in_utc = v.choice("TIME_SCALE", {"GPST", "UTC"}, "GPST or UTC") == 1;
     }},
};

// The size of parse's given[].
constexpr std::size_t tag_count = sizeof tag_rules / sizeof tag_rules[0];

std::string accepted_tags() {
    std::string text;
    for (const tag_rule& rule : tag_rules) text += (text.empty() ? "" : ", ") + std::string(rule.name);
    return text;
}

// A linear, case-sensitive search; nullptr for a tag not in the table.
const tag_rule* rule_of(std::string_view tag) {
    for (const tag_rule& rule : tag_rules)
        if (tag == rule.name) return &rule;
    return nullptr;
}

}  // namespace

std::int32_t trajectory_metadata::column_of_field(int k) const {
    // Field 0 is time, then nine triples. For k = 10: (10 − 1) / 3 = 3 and (10 − 1) % 3 = 0,
    // giving cols_std_pos[0]; k = 27 gives cols_cor_att[2].
    PS_REQUIRE(0 <= k && k <= 27);
    if (k == 0) return col_time;
    const std::int32_t* triples[9] = {cols_pos,     cols_vel,     cols_att,     cols_std_pos, cols_std_vel,
                                      cols_std_att, cols_cor_pos, cols_cor_vel, cols_cor_att};
    return triples[(k - 1) / 3][(k - 1) % 3];
}

void trajectory_metadata::parse(const std::string& path) {
    // A regular file of at most max_file_bytes, read once: a FIFO would hang, /dev/zero or a huge file
    // would fill the memory.
    const std::string why = path_diagnosis::why_unreadable(path);
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the file-type check
    // below then rejects it.
    const int fd = why.empty() ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    struct stat status {};
    // Anything but a regular file (directory, FIFO, device) is refused before any read.
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0) ::close(fd);
        // When the open itself failed although the first diagnosis found nothing, the diagnosis is
        // asked again for the message.
        throw e_any("Unable to open the input stream of the trajectory metadata file (" + path + " " +
                    (why.empty() ? path_diagnosis::why_unreadable(path) : why) + ")");
    }
    // From here the FILE owns the descriptor and fclose closes it; on failure of fdopen the
    // descriptor is closed by hand.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        throw e_any("Unable to open the input stream of the trajectory metadata file (" + path + " " +
                    std::strerror(errno) + ")");
    }
    std::string text;
    char chunk[8192];
    // Cleared so that errno after the loop reflects only the reads.
    errno = 0;
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
        text.append(chunk, got);
        // Checked after each append, so memory stays under max_file_bytes plus one 8192-byte
        // chunk.
        if (text.size() > max_file_bytes)
            throw e_any("Error while parsing the trajectory metadata file. It is longer than " +
                        std::to_string(max_file_bytes) + " bytes: a metadata file is a few lines of tags (" + path +
                        ")");
    }
    // A read that fails must not pass for a shorter file.
    const int injected = fault_injection::strike(fault_injection::operation::read, path);
    // The reported code is the injected one, else errno, else EIO when the failed read left errno
    // at 0.
    if (std::ferror(file.get()) || injected != 0)
        throw e_IO("Error while reading the input file \"" + path + "\": " +
                       std::strerror(injected != 0 ? injected
                                     : errno != 0  ? errno
                                                   : EIO),
                   "trajectory_metadata", "parse");

    // Parsing fills a local copy; *this changes only once every check has passed.
    trajectory_metadata m;
    // The identity comes from the descriptor actually read; when it cannot be taken, a
    // default-constructed identity is stored.
    m.source = identity_of_descriptor(::fileno(file.get())).value_or(file_identity());
    int given[tag_count] = {};
    token_stream tokens(text);
    value_source values(tokens);
    std::string_view tag;

    try {
        // An empty tag means the end of the text.
        for (tag = tokens.next_tag(); !tag.empty(); tag = tokens.next_tag()) {
            values.forget();
            const tag_rule* rule = rule_of(tag);
            if (rule == nullptr)
                throw e_any("Unrecognised tag at trajectory metadata file. (tag \"" + err_item::quoted_value(tag) +
                            "\"; accepted tags: " + accepted_tags() + ")");
            rule->read(m, values);
            // The pointer difference is the rule's index in tag_rules, and so in given[].
            ++given[rule - tag_rules];
        }
        // Only called with names in the table, so rule_of never returns nullptr here.
        const auto was_given = [&given](const char* name) { return given[rule_of(name) - tag_rules] > 0; };
        // A first attitude column of 1 or more means COLS_ATT was given.
        if (m.has_quaternion() && m.cols_att[0] >= 1)
            throw e_any("COLS_QUAT and COLS_ATT both give the attitude: keep one of them");
        if (m.has_quaternion() && !was_given("QUAT_ORDER"))
            throw e_any("COLS_QUAT needs QUAT_ORDER wxyz (scalar first) or xyzw (scalar last)");
        // A '\0' separator is exempt from the comparison.
        if (m.separator != '\0' && m.separator == m.comment)
            throw e_any("SEPARATOR and COMMENT must be different characters");
        if (m.time_in_utc && m.time_stamps == time_format::seconds)
            throw e_any("TIME_SCALE UTC needs a calendar stamp: TIME_FORMAT week_seconds or datetime");
    } catch (e_any& e) {
        // Keeps the same exception object, with the prefix and the path added to its description.
        e.set_description("Error while parsing the trajectory metadata file. " + e._description() + " (" + path +
                          ")");
        throw;
    } catch (const std::exception&) {
        throw e_any("Error while parsing the trajectory metadata file (value \"" +
                    err_item::quoted_value(values.last()) + "\" of tag " + std::string(tag) +
                    " is not a 32-bit integer; " + path + ")");
    }

    // Mandatory tags must appear exactly once, so both 0 and 2 fail; optional tags may repeat, and
    // a later value overwrites an earlier one, except QUALITY_NAMES, which appends.
    for (std::size_t i = 0; i < tag_count; ++i) {
        if (tag_rules[i].mandatory && given[i] != 1)
            throw e_any("Incomplete metadata folder. All mandatory fields were not found (" +
                        std::string(tag_rules[i].name) + " given " + std::to_string(given[i]) + " times; " + path +
                        ")");
    }

    // Seven arrays, cols_quat with four columns and the rest with three, are checked against the
    // upper bound NO_TOTAL_COLS.
    const std::int32_t* checked[7] = {m.cols_pos,     m.cols_vel,     m.cols_att,    m.cols_std_pos,
                                      m.cols_std_vel, m.cols_std_att, m.cols_quat};
    for (const std::int32_t* triple : checked) {
        for (int i = 0; i < (triple == m.cols_quat ? 4 : 3); ++i) {
            if (m.no_total_cols < triple[i])
                throw e_any("Invalid column index found at metadata file. (column " + std::to_string(triple[i]) +
                            " with NO_TOTAL_COLS " + std::to_string(m.no_total_cols) + "; " + path + ")");
        }
    }

    if (m.no_total_cols < m.col_quality)
        throw e_any("Invalid column index found at metadata file. (COL_QUALITY " + std::to_string(m.col_quality) +
                    " with NO_TOTAL_COLS " + std::to_string(m.no_total_cols) + "; " + path + ")");

    // Week stamps take two columns, the week in COL_TIME and the seconds in the next: COL_TIME 5
    // with NO_TOTAL_COLS 5 throws, since 6 > 5.
    if (m.time_stamps == time_format::week_seconds && m.col_time >= 1 && m.col_time + 1 > m.no_total_cols)
        throw e_any("Invalid column index found at metadata file. (TIME_FORMAT week_seconds reads the seconds "
                    "from column " + std::to_string(m.col_time + 1) + ", after COL_TIME, with NO_TOTAL_COLS " +
                    std::to_string(m.no_total_cols) + "; " + path + ")");

    *this = m;
}

namespace {

// A value in radians times this is in degrees.
constexpr double degrees_per_radian = angles::to_degrees(1.0);
// An infinite limit means the field's values are not range-checked.
constexpr double no_limit = std::numeric_limits<double>::infinity();

// Fields of the epoch: value triples start at 1 (pos), 4 (vel), 7 (att); their standard deviations 9 later.
constexpr int pos_field = 1;
// Fields 1 to 9 are the values, 10 to 18 their deviations, matching the numbering of
// column_of_field.
constexpr int vel_field = 4;
constexpr int att_field = 7;
constexpr int std_offset = 9;

std::string joined(std::initializer_list<const char*> words) {
    std::string text;
    for (const char* w : words) text += (text.empty() ? "" : ", ") + std::string(w);
    return text;
}

// Throws unless `word` is one of `accepted`.
void require_unit(const char* tag, const std::string& word, std::initializer_list<const char*> accepted,
                  const std::string& frame, const std::string& path) {
    // Exact, case-sensitive match.
    for (const char* a : accepted)
        if (word == a) return;
    throw e_any("Unit not accepted in the trajectory metadata file: " + std::string(tag) + " \"" +
                err_item::quoted_value(word) +
                "\" for the " + frame + " frame; accepted: " + joined(accepted) + " (" + path + ")");
}

}  // namespace

trajectory_metadata::field_units trajectory_metadata::units_for_frame(frame_code trajectory_frame,
                                                                      const std::string& path) const {
    field_units u;
    // By default no field is scaled or limited.
    std::fill(std::begin(u.scale), std::end(u.scale), 1.0);
    std::fill(std::begin(u.limit), std::end(u.limit), no_limit);

    // Time: seconds, or the milli-, micro- and nanoseconds of robotics files, scaled to seconds. Week and
    // date stamps are read as such.
    if (units_time) {
        // Scales a time to seconds: with "ms", a stamp of 1500 becomes 1.5 s.
        const std::pair<const char*, double> time_units[] = {{"s", 1.0}, {"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}};
        const auto unit = std::find_if(std::begin(time_units), std::end(time_units),
                                       [this](const auto& known) { return *units_time == known.first; });
        if (unit == std::end(time_units))
            throw e_any("Unit not accepted in the trajectory metadata file: UNITS_TIME \"" +
                        err_item::quoted_value(*units_time) + "\"; accepted: s, ms, us, ns (" + path + ")");
        // Week and date stamps are always in seconds, so only TIME_FORMAT seconds may take another
        // unit.
        if (unit->second != 1.0 && time_stamps != time_format::seconds)
            throw e_any("Unit not accepted in the trajectory metadata file: UNITS_TIME \"" + *units_time +
                        "\" goes with TIME_FORMAT seconds; week and date stamps are read in seconds (" + path + ")");
        u.scale[0] = unit->second;
    }
    // Without a known frame only the time unit is checked.
    if (trajectory_frame == frame_code::unknown) return u;
    const std::string frame = code_of(trajectory_frame);
    // In this frame the first two positions are latitude and longitude.
    const bool geodetic = trajectory_frame == frame_code::LPH_ENU_HPR;
    // Local frames: metres from the origin, heading, pitch, roll as in LPH_ENU_HPR.
    const bool local = trajectory_frame == frame_code::NED_NED_HPR || trajectory_frame == frame_code::ENU_ENU_HPR;

    for (int i = 0; i < 3; ++i) {
        // Defaults are degrees for latitude and longitude and metres otherwise, so a file without
        // UNITS_POS passes.
        const std::string word = units_pos[i].value_or(geodetic && i < 2 ? "deg" : "m");
        if (geodetic && i < 2)
            require_unit("UNITS_POS", word, {"deg", "rad"}, frame, path);
        else
            require_unit("UNITS_POS", word, {"m"}, frame, path);
        // Radians are scaled to degrees. Each limit is in the file's own unit: π/2 for latitude
        // and 2π for longitude in radians.
        if (geodetic && i < 2 && word == "rad") {
            u.scale[pos_field + i] = degrees_per_radian;
            // Standard deviations in metres are not angles, whatever the unit of the angle itself.
            if (!std_pos_in_metres) u.scale[pos_field + std_offset + i] = degrees_per_radian;
            u.limit[pos_field + i] = i == 0 ? angles::pi / 2.0 : 2.0 * angles::pi;
        } else if (geodetic && i == 0) {
            // In degrees only latitude has a limit, 90; longitude is not limited.
            u.limit[pos_field] = 90.0;
        }
    }
    if (vel_ned && !geodetic)
        throw e_any("Unit not accepted in the trajectory metadata file: VEL_AXES NED is for the LPH_ENU_HPR frame "
                    "(East, North, Up velocity), not " + frame + " (" + path + ")");
    // Velocity words are only checked; their scale stays 1.
    if (units_vel_given)
        for (const std::string& word : units_vel) require_unit("UNITS_VEL", word, {"m/s", "m*s-1"}, frame, path);
    for (int i = 0; i < 3; ++i) {
        if (geodetic || local) {
            if (!units_att_given) continue;  // the frame's own degrees
            require_unit("UNITS_ATT", units_att[i], {"deg", "rad"}, frame, path);
            if (units_att[i] == "rad") {
                // Both the angle and its deviation are scaled from radians to degrees.
                u.scale[att_field + i] = u.scale[att_field + std_offset + i] = degrees_per_radian;
                u.limit[att_field + i] = 2.0 * angles::pi;
            }
        } else {
            // Other frames carry a rotation vector, which takes only "rad" and is always limited
            // to 2π.
            if (units_att_given) require_unit("UNITS_ATT", units_att[i], {"rad"}, frame, path);
            u.limit[att_field + i] = 2.0 * angles::pi;  // a rotation vector, in radians
        }
    }
    return u;
}

std::string trajectory_metadata::unit_of_field(int k) const {
    // Deviation fields map onto their values: k = 10 gives field 1, so position. Correlation
    // fields 19 to 27 map to 10 to 18 and fall through to "no unit".
    const int value_field = k > std_offset ? k - std_offset : k;
    if (k == 0) return "UNITS_TIME " + units_time.value_or("s");
    if (value_field >= pos_field && value_field < vel_field)
        return "UNITS_POS " + units_pos[value_field - pos_field].value_or("");
    if (value_field >= vel_field && value_field < att_field)
        return "UNITS_VEL " + (units_vel_given ? units_vel[value_field - vel_field] : std::string("m/s"));
    if (value_field >= att_field && value_field < att_field + 3)
        return "UNITS_ATT " + (units_att_given ? units_att[value_field - att_field] : std::string("of the frame"));
    return "no unit";
}
