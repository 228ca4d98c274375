/*
 * Reads a segments file line by line through the data files' buffer, trimming each line and
 * skipping blank lines and those starting with '#'. Each remaining line must parse with libcsv as
 * exactly one record. The first such line is the header, which finds the start, end and label
 * columns by name. Every later line becomes a labelled_segment once its times, label and the
 * file's counts pass their limits. Failures throw e_I_parse_error with the file line, while I/O
 * errors keep their own type.
 */
#include "input/segment_list.h"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "e_any.h"
#include "input/input_file_buffer.h"
#include "input/segments_file_limits.h"
#include "markup_text.h"

namespace {

constexpr const char* class_name = "segment_list";
// Ties the limit read_segments_file documents to the limit the buffer enforces, so changing one
// without the other fails to compile.
static_assert(segments_file_limits::max_line_length == input_file_buffer::max_piece_bytes,
              "a segments file's lines are bounded as a data file's");

// The fields of one CSV line, as libcsv splits it.
struct csv_fields {
    std::vector<std::string> fields;
    int records = 0;
    static void on_field(void* data, std::size_t size, void* self) {
        // A null data pointer is taken as an empty field.
        static_cast<csv_fields*>(self)->fields.emplace_back(data ? static_cast<const char*>(data) : "", data ? size : 0);
    }
    // Records are counted so that a line holding more or fewer than one record can be rejected.
    static void on_record(int, void* self) { ++static_cast<csv_fields*>(self)->records; }
};

std::string_view trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    // Strips spaces, tabs and CR at both ends: "  a b\r" has first 2 and last 4, giving length
    // 4+1-2 = 3, so "a b"; an all-blank text gives empty.
    return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

// The fields of a line; none when it is not one CSV record.
std::optional<std::vector<std::string>> fields_of(std::string_view line) {
    csv_parser parser;
    // CSV_STRICT and CSV_STRICT_FINI reject malformed quoting, including a quote left open at the
    // end of the line.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
        throw e_any("Unable to set up the CSV parser", class_name, "read_segments_file");
    csv_fields found;
    // Complete only if every byte was consumed and csv_fini succeeded; fini is what emits the
    // record, since the line carries no newline.
    const bool complete = csv_parse(&parser, line.data(), line.size(), &csv_fields::on_field, &csv_fields::on_record,
                                    &found) == line.size() &&
                          csv_fini(&parser, &csv_fields::on_field, &csv_fields::on_record, &found) == 0;
    // Freed on both the accepted and the rejected path, before returning.
    csv_free(&parser);
    if (!complete || found.records != 1) return std::nullopt;
    return found.fields;
}

std::optional<double> seconds_of(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    // from_chars does not accept a leading '+', so one is skipped: "+12.5" gives 12.5, while
    // "12.5s" and "inf" give nothing.
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    const auto parsed = std::from_chars(first, text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::vector<labelled_segment> read_segments_file(const std::string& path) {
    const auto fail = [&path](int line, const std::string& why) -> e_I_parse_error {
        return e_I_parse_error(line > 0 ? fmt::format("Segments file \"{}\", line {}: {}", path, line, why)
                                        : fmt::format("Segments file \"{}\": {}", path, why),
                               class_name, "read_segments_file");
    };
    // The data files' reader: a regular file, lines of at most max_piece_bytes (1 MiB).
    input_file_buffer in;
    if (!in.open(path)) throw fail(0, in.failure());

    std::vector<labelled_segment> segments;
    std::unordered_set<std::string> labels;
    // The indices stay -1 until the header names them.
    int columns[3] = {-1, -1, -1};  // start, end, label
    bool header = false;
    std::string_view line;
    int number = 0;
    while (true) {
        try {
            if (!in.next_line(line)) break;
        } catch (const e_IO&) {
            throw;
        } catch (const e_any& e) {
            throw e_I_parse_error(e._description(), class_name, "read_segments_file");
        }
        // Counts every physical line, blank and comment ones included, so messages match the file.
        ++number;
        const std::string_view text = trimmed(line);
        // '#' is tested after trimming, so indented comments are skipped too.
        if (text.empty() || text.front() == '#') continue;
        const std::optional<std::vector<std::string>> fields = fields_of(text);
        if (!fields) throw fail(number, "not one line of CSV");
        if (!header) {
            const char* const names[3] = {"start", "end", "label"};
            // Names are compared trimmed, so " end " matches; a name given twice takes its last
            // column, so "label,start,end,start" puts start at 3.
            for (std::size_t c = 0; c < fields->size(); ++c)
                for (int k = 0; k < 3; ++k)
                    if (trimmed((*fields)[c]) == names[k]) columns[k] = static_cast<int>(c);
            for (int k = 0; k < 3; ++k)
                if (columns[k] < 0)
                    throw fail(number, fmt::format("the header line has no column \"{}\" (it needs start, end, label)",
                                                   names[k]));
            header = true;
            continue;
        }
        // One more than the largest column index: with columns {2,0,1} a line needs 3 fields, and
        // any extra fields are ignored.
        const int needed = *std::max_element(columns, columns + 3) + 1;
        if (static_cast<int>(fields->size()) < needed)
            throw fail(number, fmt::format("{} fields where the header has {} columns", fields->size(), needed));
        labelled_segment s;
        s.line = number;
        const std::optional<double> start = seconds_of((*fields)[columns[0]]);
        const std::optional<double> end = seconds_of((*fields)[columns[1]]);
        if (!start) throw fail(number, fmt::format("start \"{}\" is not a finite number of seconds", (*fields)[columns[0]]));
        if (!end) throw fail(number, fmt::format("end \"{}\" is not a finite number of seconds", (*fields)[columns[1]]));
        // Equal times fail too: a start of 10 s with an end of 10 s is rejected.
        if (!(*end > *start)) throw fail(number, fmt::format("end {} s is not after start {} s", *end, *start));
        s.start_s = *start;
        s.end_s = *end;
        // libcsv has already removed the quotes, so only blanks are trimmed here.
        s.label = std::string(trimmed((*fields)[columns[2]]));
        if (s.label.empty()) throw fail(number, "the label is empty");
        if (s.label.size() > segments_file_limits::max_label_length)
            throw fail(number, fmt::format("the label is longer than {} bytes", segments_file_limits::max_label_length));
        if (has_control_character(s.label)) throw fail(number, "the label holds a control character");
        // Checked before the push, so the 10001st segment fails.
        if (segments.size() == segments_file_limits::max_segments)
            throw fail(number, fmt::format("more than {} segments", segments_file_limits::max_segments));
        // insert reports true only for a new label, so repeated labels are not counted again; the
        // 257th distinct label fails.
        if (labels.insert(s.label).second && labels.size() > segments_file_limits::max_labels)
            throw fail(number, fmt::format("more than {} labels", segments_file_limits::max_labels));
        segments.push_back(std::move(s));
    }
    // A file holding only blank or comment lines fails without a line number; a header with no
    // segments returns an empty list.
    if (!header) throw fail(0, "no header line (start,end,label)");
    return segments;
}
