// The tables of the summary's text and of the page fed with extreme figures: every row must read back into
// its fields (no two columns run together) with the figures it was given, to four significant digits, or 0
// where a figure is noise beside its column's largest.
#include "output/table_text.h"

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/accuracy_summary.h"
#include "output/drift_summary.h"
#include "output/html_report_writer.h"
#include "output/report_page.h"

using nlohmann::json;

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
// Quiet NaN and infinity stand for the figures that are not finite.
constexpr double inf_value = std::numeric_limits<double>::infinity();

// A column of figures that are read back: the values given and their largest finite magnitude.
struct column {
    std::vector<double> values;
    // Non-finite values are skipped, and an empty or all-non-finite column gives 0, which leaves
    // only the absolute 1e-12 threshold in expect_figure.
    double largest() const {
        double most = 0.0;
        for (double v : values)
            if (std::isfinite(v)) most = std::max(most, std::fabs(v));
        return most;
    }
};

// Whether a figure read back from a table is the value given: the same non-number, 0 for a magnitude below
// 1e-12 or below 1e-9 of the column's largest, else within the rounding of four significant digits.
void expect_figure(const std::string& field, double given, double column_largest, const std::string& where) {
    SCOPED_TRACE(where + ": \"" + field + "\"");
    // No figure may be wider than ten characters; a wider one would push its row out of its
    // columns.
    EXPECT_LE(field.size(), 10u);
    char* end = nullptr;
    const double read = std::strtod(field.c_str(), &end);
    // strtod must consume the whole field, so two figures run together, or a figure with a unit
    // stuck to it, fail here; "nan" and "inf" parse as themselves.
    ASSERT_EQ(*end, '\0') << "not one number";
    if (std::isnan(given)) {
        EXPECT_TRUE(std::isnan(read));
    } else if (std::isinf(given)) {
        EXPECT_EQ(read, given);
    } else if (std::fabs(given) < 1e-12 || std::fabs(given) < 1e-9 * column_largest) {
        EXPECT_EQ(read, 0.0);
        // The field may hold only zeros and dots, so a "-0.000" for a tiny negative value fails.
        EXPECT_EQ(field.find_first_not_of("0."), std::string::npos) << "a zero without sign or digits";
    } else {
        // A relative tolerance of 5e-4 covers rounding to four significant digits, e.g. 1234.5678
        // read back as 1234.568.
        EXPECT_NEAR(read, given, 5e-4 * std::fabs(given));
    }
}

// The fields of the line of text after `from` that starts with two blanks and the label, the label cut off.
std::vector<std::string> fields_of(const std::string& text, std::size_t from, const std::string& label) {
    // The label has to start a line after exactly two blanks and be followed by a blank, so a row
    // whose label is only the start of another label is not mistaken for it.
    const std::size_t at = text.find("\n  " + label + " ", from);
    // No line found gives no fields, so the caller's count check fails rather than reading past
    // the text.
    if (at == std::string::npos) return {};
    const std::size_t end = text.find('\n', at + 1);
    // Three characters are skipped for the newline and the two blanks, then the label itself.
    std::istringstream line(text.substr(at + 3 + label.size(), end - at - 3 - label.size()));
    std::vector<std::string> fields;
    // Fields are split on whitespace, so two columns that touch arrive as one field and break the
    // field count.
    for (std::string field; line >> field;) fields.push_back(field);
    return fields;
}

// The figures of the tables: extremes (tiny, huge, not finite), and ordinary figures beside them.
const double extremes[] = {-1e-17, 1e-17, 1e-13, 123456789.0, 1e300, nan_value, inf_value, -inf_value};
// Mid-sized and small figures, including 1e-10, which must print as itself or as zero depending on
// its column's largest.
const double ordinary[] = {0.007, 3.054, -0.0305, 1234.5678, 2.5e-6, 987654.321, 1e-10, 42.0};
// Ten digits is the widest count printed in full; the first test shows that 12345678901 turns into
// "1.235e10".
constexpr std::uint64_t ten_digits = 1234567890;

// A distribution of the summary with every figure taken from values, starting at `first`.
json distribution(const double (&values)[8], std::size_t first) {
    json d = {{"count", ten_digits}};
    std::size_t k = first;
    // The index wraps at 8, so first = 2 gives mean 1e-13, rms 123456789, max 1e300, and so on,
    // ending with p99_9 = 1e-17.
    for (const char* key : {"mean", "rms", "max", "p50", "p68", "p95", "p99", "p99_9"}) d[key] = values[k++ % 8];
    return d;
}

// The same key order as distribution(), used to read the figures back column by column.
const char* const distribution_keys[] = {"mean", "rms", "max", "p50", "p68", "p95", "p99", "p99_9"};

}  // namespace

TEST(table_text, a_figure_takes_at_most_ten_characters_and_keeps_four_significant_digits) {
    const struct {
        double value;
        int decimals;
        double column_largest;
        const char* text;
    } cases[] = {
        {0.007, 3, 0.0, "0.007000"},     {3.054, 3, 0.0, "3.054"},         {1234.5678, 3, 0.0, "1234.568"},
        {-1e-17, 3, 0.0, "0.000"},       {1e-13, 3, 0.0, "0.000"},         {0.0, 3, 0.0, "0.000"},
        {1e-10, 3, 1.0, "0.000"},            {1e-10, 3, 0.01, "1.000e-10"},    {2.5e-6, 3, 0.0, "2.500e-6"},
        {-0.00001234, 3, 0.0, "-1.234e-5"}, {0.00001234, 3, 0.0, "0.00001234"}, {123456789.0, 3, 0.0, "123456789"},
        {-1234567.891, 3, 0.0, "-1234567.9"}, {1e300, 3, 0.0, "1.000e300"},   {-1e300, 3, 0.0, "-1.000e300"},
        {12345678901.5, 3, 0.0, "1.235e10"}, {99999.99999, 3, 0.0, "100000.000"}, {87.5, 1, 0.0, "87.50"},
        {nan_value, 3, 0.0, "nan"},      {-inf_value, 3, 0.0, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table_text::figure(c.value, c.decimals, c.column_largest), c.text) << c.value;
        // Each expected text must itself fit within widest_figure.
        EXPECT_LE(std::string(c.text).size(), table_text::widest_figure);
    }
    EXPECT_EQ(table_text::count(ten_digits), "1234567890");
    EXPECT_EQ(table_text::count(12345678901ULL), "1.235e10");
    // A text longer than its width is never cut; right() still puts a blank in front, so
    // neighbouring cells stay apart.
    EXPECT_EQ(table_text::right("1234567890", 9), " 1234567890");
    EXPECT_EQ(table_text::left("a label longer than its cell", 14), "a label longer than its cell ");
    // σ is two bytes in UTF-8 but counts as one character, so it gets two blanks of padding for a
    // width of 3.
    EXPECT_EQ(table_text::right("σ", 3), "  σ");
}

TEST(table_text, every_table_of_the_summary_text_reads_back_with_extreme_figures) {
    json s;
    s["input"] = {{"file", "in.pos"}, {"frame", "LPH_ENU_HPR"}};
    s["output_frame"] = "NED_NED_HPR";
    s["epochs"] = {{"read", ten_digits}, {"in_window", ten_digits}, {"analysed", ten_digits}};
    s["data_gaps"] = {{"count", 0}};
    const char* const error_rows[] = {"horizontal", "vertical", "3d", "north", "east"};
    // Each row starts the cycle one place further along, so different extremes fall in each column
    // across the five rows.
    for (std::size_t r = 0; r < 5; ++r) s["position_error_m"][error_rows[r]] = distribution(extremes, r);
    s["position_error_m"]["horizontal"]["cep"] = 1e-17;
    s["position_error_m"]["horizontal"]["r95"] = 1e300;
    s["position_error_m"]["horizontal"]["2drms"] = nan_value;
    const char* const velocity_rows[] = {"horizontal", "vertical", "3d"};
    for (std::size_t r = 0; r < 3; ++r) s["velocity_error_mps"][velocity_rows[r]] = distribution(ordinary, r);
    const char* const signed_rows[] = {"north", "east", "down"};
    for (std::size_t r = 0; r < 3; ++r) {
        // Only the north row is flagged as biased.
        json c = {{"count", ten_digits}, {"bias", r == 0}};
        std::size_t k = r;
        // The down row takes ordinary figures, so each column mixes tiny, huge and not-finite
        // values with ordinary ones.
        for (const char* key : {"mean", "std", "rms", "min", "max"}) c[key] = (r == 2 ? ordinary : extremes)[k++ % 8];
        s["signed_error"]["position_m"][signed_rows[r]] = c;
    }
    s["signed_error"]["position_m"]["north"]["mean"] = -1.8e-16;  // the mean that ran into its count
    s["by_quality"]["flags"]["1"] = {{"epochs", ten_digits}, {"share", 1e-17}, {"name", "fix"}};
    s["by_quality"]["flags"]["5"] = {{"epochs", 12}, {"share", 0.5}, {"name", "a name longer than its cell"}};
    for (const char* flag : {"1", "5"})
        for (const char* row : {"horizontal", "vertical", "3d"})
            s["by_quality"]["flags"][flag]["position_error_m"][row] =
                distribution(flag[0] == '1' ? extremes : ordinary, flag[0] == '1' ? 3 : 1);
    s["consistency"] = {{"epochs", ten_digits}, {"not_positive_definite", 0}, {"nees_mean", 1e300},
                        {"nees_within_95", 0.95}, {"horizontal_nees_mean", 1e-13}, {"horizontal_nees_within_95", 1.0},
                        {"verdict", "v"}};
    s["consistency"]["within_sigma"] = {{"north", {{"1", 1e-17}, {"2", 123456789.0}, {"3", 1.0}}},
                                        {"east", {{"1", 0.683}, {"2", 0.954}, {"3", 0.997}}},
                                        {"vertical", {{"1", nan_value}, {"2", inf_value}, {"3", 0.5}}}};
    s["integrity"] = {{"test", "t"},        {"epochs", ten_digits},  {"normal_operation", 1e300},
                      {"false_alarm", 1e-17}, {"fault_detection", nan_value}, {"loss_of_integrity", 0.5},
                      {"missed_detection", 1e-6}};
    s["relative_error"]["by_distance"]["100"] = {{"pairs", ten_digits}, {"dropped", 1}};
    for (std::size_t r = 0; r < 3; ++r)
        s["relative_error"]["by_distance"]["100"]["position_m"][velocity_rows[r]] = distribution(extremes, r + 1);
    s["relative_error"]["by_distance"]["100"]["position_percent"] = distribution(ordinary, 5);
    s["segments"]["by_label"] = json::object();
    s["segments"]["list"] = json::array();
    // Each pair is a horizontal and a vertical growth; the pairs mix ordinary, tiny, huge, NaN and
    // negative-tiny values.
    const double growth[][2] = {{0.05147, 0.0001716}, {1e-17, 1e300}, {nan_value, 123456789.0}, {-1e-13, 0.5}};
    for (int k = 0; k < 2; ++k) {
        // The first segment has a long label and start and end times around 1.7e9 with a fraction;
        // the second ends at 1e300.
        json item = {{"label", k == 0 ? "a label longer than its cell" : "outage"},
                     {"start", k == 0 ? 1700000000.125 : 345600.0},
                     {"end", k == 0 ? 1700000100.0 : 1e300},
                     {"compared", k == 0 ? ten_digits : 5},
                     {"horizontal_max", k == 0 ? 1e300 : 0.03073},
                     {"vertical_max", k == 0 ? 0.03073 : 1e-17},
                     {"horizontal_final", k == 0 ? nan_value : 3.0},
                     {"vertical_final", k == 0 ? -inf_value : 123456789.0}};
        int g = 0;
        for (const char* key : {"10", "30", "60", "end"}) {
            // (g + k) % 4 shifts the pairs by one between the two segments, so each growth column
            // holds two different kinds of figure.
            item["drift_m"][key] = {{"horizontal", growth[(g + k) % 4][0]}, {"vertical", growth[(g + k) % 4][1]}};
            ++g;
        }
        s["segments"]["list"].push_back(item);
    }
    s["requirements"] = {{{"name", "horizontal_95"}, {"limit", 1e-17}, {"value", 1e300}, {"met", false}},
                         {{"name", "min_compared_fraction"}, {"limit", 0.95}, {"value", 1e-13}, {"met", false}}};

    const std::string text = accuracy_summary::from_document(s).text();
    // The whole text is printed with any failure below, so a misaligned row can be seen in
    // context.
    SCOPED_TRACE(text);

    // The errors: count and eight figures a row; a column's largest is over the rows of its group.
    const auto group_rows = [&](const char* group, const char* const* rows, std::size_t n, const char* title) {
        // Rows are searched for only after their group's title line, because the labels
        // horizontal, vertical and 3d appear in several tables.
        const std::size_t from = text.find(std::string("\n") + title + "\n");
        ASSERT_NE(from, std::string::npos) << title;
        for (std::size_t r = 0; r < n; ++r) {
            const std::vector<std::string> fields = fields_of(text, from, rows[r]);
            // Nine fields: the count and the eight distribution figures in key order.
            ASSERT_EQ(fields.size(), 9u) << title << " " << rows[r];
            EXPECT_EQ(fields[0], "1234567890");
            for (std::size_t k = 0; k < 8; ++k) {
                column c;
                // A column's largest is taken over every row of the group for that key, matching
                // how the table decides what is noise.
                for (std::size_t q = 0; q < n; ++q) c.values.push_back(s[group][rows[q]][distribution_keys[k]].get<double>());
                expect_figure(fields[k + 1], s[group][rows[r]][distribution_keys[k]].get<double>(), c.largest(),
                              std::string(title) + " " + rows[r] + " " + distribution_keys[k]);
            }
        }
    };
    group_rows("position_error_m", error_rows, 5, "Position (m)");
    group_rows("velocity_error_mps", velocity_rows, 3, "Velocity (m/s)");
    // 1e-17 prints as 0.000, 1e300 as 1.000e300, and NaN as nan.
    EXPECT_NE(text.find("  CEP 0.000 m, R95 1.000e300 m, 2DRMS nan m"), std::string::npos);

    // The signed errors: count, five figures and the bias.
    const std::size_t signed_from = text.find("Signed errors");
    for (std::size_t r = 0; r < 3; ++r) {
        const std::vector<std::string> fields = fields_of(text, signed_from, signed_rows[r]);
        // The north row, the only one flagged as biased, reads one more field than the other two.
        ASSERT_EQ(fields.size(), r == 0 ? 8u : 7u) << signed_rows[r];
        EXPECT_EQ(fields[0], "1234567890");
        std::size_t k = 1;
        for (const char* key : {"mean", "std", "rms", "min", "max"}) {
            column c;
            for (const char* row : signed_rows) c.values.push_back(s["signed_error"]["position_m"][row][key].get<double>());
            expect_figure(fields[k++], s["signed_error"]["position_m"][signed_rows[r]][key].get<double>(), c.largest(),
                          std::string("signed ") + signed_rows[r] + " " + key);
        }
        // The field after the five figures is "bias" for the biased row and "-" otherwise.
        EXPECT_EQ(fields[6], r == 0 ? "bias" : "-");
    }

    // By quality: the epochs, the share in %, and four figures; the flag's name however long.
    const std::size_t quality_from = text.find("By quality");
    const struct {
        const char* label;
        const char* flag;
    } qualities[] = {{"1 fix", "1"}, {"5 a name longer than its cell", "5"}};
    for (const auto& q : qualities) {
        // The label is the flag followed by its name, so the long name is matched in full and is
        // not cut to its cell.
        const std::vector<std::string> fields = fields_of(text, quality_from, q.label);
        ASSERT_EQ(fields.size(), 7u) << q.label;
        EXPECT_EQ(fields[2], "%");
        // The share is checked as a percentage, against a largest of 50 that comes from flag 5's
        // share of 0.5.
        expect_figure(fields[1], 100.0 * s["by_quality"]["flags"][q.flag]["share"].get<double>(), 50.0, q.label);
        const json& p = s["by_quality"]["flags"][q.flag]["position_error_m"];
        // The four figures of a quality row: horizontal p50 and p95, vertical p95 and 3d maximum.
        const double given[] = {p["horizontal"]["p50"], p["horizontal"]["p95"], p["vertical"]["p95"], p["3d"]["max"]};
        for (std::size_t k = 0; k < 4; ++k) {
            const json& o = s["by_quality"]["flags"][q.flag[0] == '1' ? "5" : "1"]["position_error_m"];
            const double other[] = {o["horizontal"]["p50"], o["horizontal"]["p95"], o["vertical"]["p95"], o["3d"]["max"]};
            // Each of these columns holds one figure from each of the two flags.
            expect_figure(fields[3 + k], given[k], column{{given[k], other[k]}}.largest(), q.label);
        }
    }

    // Within 1, 2, 3 σ in %, and the integrity rates.
    const std::size_t within_from = text.find("  within ");
    for (const char* axis : {"north", "east", "vertical"}) {
        const std::vector<std::string> fields = fields_of(text, within_from, axis);
        // Six fields: each of the three percentages followed by "%".
        ASSERT_EQ(fields.size(), 6u) << axis;
        for (int k = 0; k < 3; ++k) {
            const std::string key = std::to_string(k + 1);
            column c;
            for (const char* a : {"north", "east", "vertical"}) c.values.push_back(100.0 * s["consistency"]["within_sigma"][a][key].get<double>());
            // These percentages are checked with a column largest of 0, so only the absolute 1e-12
            // threshold can turn them into zero.
            expect_figure(fields[2 * k], 100.0 * s["consistency"]["within_sigma"][axis][key].get<double>(), 0.0,
                          std::string("within ") + axis);
            EXPECT_EQ(fields[2 * k + 1], "%");
        }
    }
    // The integrity table is found by its heading, which carries the epoch count in full.
    const std::size_t integrity_from = text.find("Integrity over 1234567890 epochs");
    ASSERT_NE(integrity_from, std::string::npos);
    for (const auto& [key, label] : {std::pair{"normal_operation", "normal operation"}, {"false_alarm", "false alarm"},
                                     {"fault_detection", "fault detection"}, {"missed_detection", "missed detection"}}) {
        const std::vector<std::string> fields = fields_of(text, integrity_from, label);
        // Each rate line holds two fields, of which only the first, the percentage, is checked.
        ASSERT_EQ(fields.size(), 2u) << label;
        expect_figure(fields[0], 100.0 * s["integrity"][key].get<double>(), 0.0, label);
    }

    // The relative errors: count and eight figures, the rows of one length a column.
    const std::size_t relative_from = text.find("  over 100 m: 1234567890 pairs, 1 dropped");
    ASSERT_NE(relative_from, std::string::npos);
    const json& entry = s["relative_error"]["by_distance"]["100"];
    // These labels already start with two blanks, so fields_of looks for them after four, as the
    // rows sit one step deeper than the heading.
    const std::pair<const char*, const json*> relative_rows[] = {{"  position h (m)", &entry["position_m"]["horizontal"]},
                                                                 {"  position v (m)", &entry["position_m"]["vertical"]},
                                                                 {"  position 3d (m)", &entry["position_m"]["3d"]},
                                                                 {"  position 3d (%)", &entry["position_percent"]}};
    for (const auto& [label, d] : relative_rows) {
        const std::vector<std::string> fields = fields_of(text, relative_from, label);
        ASSERT_EQ(fields.size(), 9u) << label;
        EXPECT_EQ(fields[0], "1234567890");
        for (std::size_t k = 0; k < 8; ++k) {
            column c;
            // A column's largest is taken over all four rows here, including the percentage row.
            for (const auto& row : relative_rows) c.values.push_back((*row.second)[distribution_keys[k]].get<double>());
            expect_figure(fields[k + 1], (*d)[distribution_keys[k]].get<double>(), c.largest(), label);
        }
    }

    // The segments: start, end, compared, four errors and four growths "h / v", whatever the label.
    const std::size_t segments_from = text.find("Segments (errors in m");
    for (const json& item : s["segments"]["list"]) {
        const std::string label = item["label"].get<std::string>();
        const std::vector<std::string> fields = fields_of(text, segments_from, label);
        // 19 fields: start, end, compared, the four errors, and four growths of three fields each
        // ("h", "/", "v").
        ASSERT_EQ(fields.size(), 19u) << label;
        // Walks the given key path into each segment to build a column over both segments, e.g.
        // {"drift_m", "10", "horizontal"}.
        const auto of_column = [&](std::initializer_list<const char*> path) {
            column c;
            for (const json& other : s["segments"]["list"]) {
                const json* at = &other;
                for (const char* key : path) at = &(*at)[key];
                c.values.push_back(at->get<double>());
            }
            return c.largest();
        };
        expect_figure(fields[0], item["start"].get<double>(), of_column({"start"}), label + " start");
        expect_figure(fields[1], item["end"].get<double>(), of_column({"end"}), label + " end");
        // The compared count is printed the same way as table_text::count, so the ten-digit count
        // stays in full.
        EXPECT_EQ(fields[2], table_text::count(item["compared"].get<std::uint64_t>()));
        std::size_t k = 3;
        for (const char* key : {"horizontal_max", "vertical_max", "horizontal_final", "vertical_final"})
            expect_figure(fields[k++], item[key].get<double>(), of_column({key}), label + " " + key);
        for (const char* after : {"10", "30", "60", "end"}) {
            expect_figure(fields[k], item["drift_m"][after]["horizontal"].get<double>(),
                          of_column({"drift_m", after, "horizontal"}), label + " growth " + after);
            EXPECT_EQ(fields[k + 1], "/");
            expect_figure(fields[k + 2], item["drift_m"][after]["vertical"].get<double>(),
                          of_column({"drift_m", after, "vertical"}), label + " growth " + after);
            k += 3;
        }
    }

    // The requirements: limit and value.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n  horizontal_95 +limit +0\.000 m +value +1\.000e300 m +NOT MET\n)")));
    // A fraction prints with four decimals and no unit, so 1e-13 shows as 0.0000.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n  min_compared_fraction +limit +0\.9500 +value +0\.0000 +NOT MET\n)")));
}

TEST(table_text, the_tables_of_the_page_hold_one_figure_a_cell_with_extreme_figures) {
    json s;
    s["output_frame"] = "NED_NED_HPR";
    s["epochs"] = {{"read", ten_digits}, {"in_window", ten_digits}, {"analysed", ten_digits}};
    s["data_gaps"] = {{"count", 0}};
    s["position_error_m"]["horizontal"] = {{"cep", 1e-17}, {"r95", 1e300}, {"2drms", nan_value}, {"max", 123456789.0}};
    s["attitude_error_deg"]["total"] = {{"p95", 9.232e-14}};  // printed with 17 decimals
    const char* const axes[] = {"north", "east", "down"};
    for (std::size_t r = 0; r < 3; ++r) {
        json c = {{"count", ten_digits}, {"bias", false}};
        std::size_t k = r;
        for (const char* key : {"mean", "std", "rms", "min", "max"}) c[key] = extremes[k++ % 8];
        s["signed_error"]["position_m"][axes[r]] = c;
    }
    report_page page;
    // Each listed page-level placeholder is given "x", since a placeholder left without text makes
    // text() throw.
    for (const char* name : {"title", "subtitle", "status", "run_id", "options_file", "input_file", "reference_file",
                             "output_prefix"})
        page.set(name, "x");
    html_report_writer::add_tables(page, s);
    const std::string html = page.text();
    SCOPED_TRACE(html);

    const auto row = [&](const std::string& heading) {
        std::smatch m;
        // Parentheses in the heading are escaped so the regex matches them literally; "." does not
        // match a newline, so a row is matched within one line.
        EXPECT_TRUE(std::regex_search(html, m, std::regex("<tr><th>" + std::regex_replace(heading, std::regex(R"([()])"), R"(\$&)") +
                                                          "</th>(.*)</tr>")))
            << heading;
        std::vector<std::string> cells;
        // When no row matches, the cell list is empty and the comparison that follows fails,
        // rather than reading a submatch that does not exist.
        const std::string cells_text = m.size() > 1 ? m[1].str() : "";
        // Only cells of class "value" with no markup inside are collected, so one figure split
        // over two cells, or a stray tag, changes the list.
        const std::regex cell("<td class=\"value\">([^<]*)</td>");
        for (auto it = std::sregex_iterator(cells_text.begin(), cells_text.end(), cell); it != std::sregex_iterator(); ++it)
            cells.push_back((*it)[1]);
        return cells;
    };
    EXPECT_EQ(row("CEP (horizontal 50 %)"), std::vector<std::string>{"0.000 m"});
    EXPECT_EQ(row("R95 (horizontal 95 %)"), std::vector<std::string>{"1.000e300 m"});
    EXPECT_EQ(row("2DRMS"), std::vector<std::string>{"nan m"});
    EXPECT_EQ(row("Horizontal maximum"), std::vector<std::string>{"123456789 m"});
    // 9.232e-14 is below 1e-12, so it shows as 0.000 deg even though it reaches the page printed
    // with 17 decimals.
    EXPECT_EQ(row("Attitude rotation 95 %"), std::vector<std::string>{"0.000 deg"});
    for (std::size_t r = 0; r < 3; ++r) {
        const std::vector<std::string> cells = row(std::string("position ") + axes[r] + " (m)");
        // Seven cells: the count, five figures, and the bias marker, which is "-" here because no
        // axis is flagged as biased.
        ASSERT_EQ(cells.size(), 7u) << axes[r];
        EXPECT_EQ(cells[0], "1234567890");
        std::size_t k = 1;
        for (const char* key : {"mean", "std", "rms", "min", "max"}) {
            column c;
            for (const char* a : axes) c.values.push_back(s["signed_error"]["position_m"][a][key].get<double>());
            expect_figure(cells[k++], s["signed_error"]["position_m"][axes[r]][key].get<double>(), c.largest(),
                          std::string("page signed ") + axes[r] + " " + key);
        }
        EXPECT_EQ(cells[6], "-");
    }
}
