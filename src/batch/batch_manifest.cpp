/*
 * Reads a batch manifest: a CSV file whose header names the columns and whose every further row
 * describes one run. It also fills templates from a run's column values. The constructor reads the
 * whole file through libcsv into records, then checks the header and each row. Every fault is
 * collected with its row number, and a single error listing them all is thrown at the end. Options
 * and template paths are made absolute against the manifest's folder. fill_template() replaces
 * each ${column} in a text with the run's escaped value.
 */
#include "batch/batch_manifest.h"

#include <csv.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>

#include <fmt/format.h>

#include "plan/output_names.h"
#include "e_any.h"
#include "markup_text.h"
#include "monitoring/err_item.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* class_name = "batch_manifest";

// The records of a CSV text, each a list of fields, as libcsv splits them.
struct csv_records {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> current;

    // Called by libcsv for each field; a null data pointer gives an empty string.
    static void on_field(void* data, std::size_t size, void* self) {
        auto* records = static_cast<csv_records*>(self);
        records->current.emplace_back(data ? static_cast<const char*>(data) : "", data ? size : 0);
    }
    // Called at each record end: the gathered fields become one record, and current is cleared
    // because a moved-from vector is not guaranteed empty.
    static void on_record(int, void* self) {
        auto* records = static_cast<csv_records*>(self);
        records->records.push_back(std::move(records->current));
        records->current.clear();
    }
};

std::vector<std::vector<std::string>> read_csv(const std::string& path) {
    std::error_code ec;
    // Only an existing path that is not a regular file is refused here; a missing path fails at
    // the open below with its own message.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec))
        throw e_I_parse_error("The batch manifest \"" + path + "\" is not a regular file", class_name, "read_csv");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw e_I_parse_error("Unable to open the batch manifest \"" + path + "\"", class_name, "read_csv");
    std::string text;
    // The whole file is read at once; running out of memory is reported as its own error rather
    // than as bad_alloc.
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        throw e_mempager_not_enough_memory("Not enough memory to read the batch manifest \"" + path + "\"");
    }

    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw e_any("Unable to set up the CSV parser", class_name, "read_csv");
    csv_records records;
    // Complete only when every byte was consumed and csv_fini succeeded; csv_fini also delivers a
    // last record not ended by a newline.
    const bool complete = csv_parse(&parser, text.data(), text.size(), &csv_records::on_field,
                                    &csv_records::on_record, &records) == text.size() &&
                          csv_fini(&parser, &csv_records::on_field, &csv_records::on_record, &records) == 0;
    // The error text is read before the parser is freed.
    const std::string reason = csv_strerror(csv_error(&parser));
    csv_free(&parser);
    // The number of records parsed so far names the last good row in the message.
    if (!complete)
        throw e_I_parse_error(fmt::format("The batch manifest \"{}\" is not valid CSV after row {}: {}", path,
                                          records.records.size(), reason),
                              class_name, "read_csv");
    return records.records;
}

bool is_column_name(std::string_view name) {
    // Letters, digits and _, not starting with a digit: "speed_1" passes, while "1speed" and
    // "max-speed" fail.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

std::string absolute_in(const std::string& folder, const std::string& file) {
    const fs::path path(file);
    // Relative paths are taken from the manifest's folder; lexically_normal removes . and ..
    // without touching the disk, e.g. "runs/../a.xml" in "/data" gives "/data/a.xml".
    return (path.is_absolute() ? path : fs::path(folder) / path).lexically_normal().string();
}

}  // namespace

bool batch_manifest::is_batch_file_name(std::string_view name) {
    // The list ends with a null pointer.
    for (const char* const* file = batch_file_names; *file != nullptr; ++file)
        if (name == *file) return true;
    if (output_names::is_fleet_file_name(std::string(name))) return true;
    const std::string_view slurm_prefix = "slurm-", slurm_suffix = ".out";
    // The size check keeps the prefix and suffix from overlapping, so "slurm-.out" is the shortest
    // name matched.
    return name.size() >= slurm_prefix.size() + slurm_suffix.size() && name.substr(0, slurm_prefix.size()) == slurm_prefix &&
           name.substr(name.size() - slurm_suffix.size()) == slurm_suffix;
}

bool batch_manifest::is_valid_run_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
    if (is_batch_file_name(name)) return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

batch_manifest::batch_manifest(const std::string& path) {
    path_ = fs::absolute(path).lexically_normal().string();
    folder_ = fs::path(path_).parent_path().string();
    const std::vector<std::vector<std::string>> records = read_csv(path_);

    std::vector<std::string> faults;
    // Faults are collected rather than thrown, so one error reports them all; row 1 is the header.
    auto fault = [&](int row, const std::string& text) {
        faults.push_back(fmt::format("{}: row {}: {}", path_, row, text));
    };
    if (records.empty()) throw e_I_parse_error("The batch manifest \"" + path_ + "\" has no header row", class_name, "batch_manifest");

    const std::vector<std::string>& header = records.front();
    int name_column = -1, options_column = -1, template_column = -1;
    std::set<std::string> columns;
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string& column = header[c];
        // A bad or repeated column name is reported but the scan goes on; a repeated "name",
        // "options" or "template" column keeps the index of its last occurrence.
        if (!is_column_name(column))
            fault(1, fmt::format("column {} is named \"{}\": use letters, digits and _", c + 1, column));
        else if (!columns.insert(column).second)
            fault(1, fmt::format("column \"{}\" appears twice", column));
        if (column == "name") name_column = static_cast<int>(c);
        if (column == "options") options_column = static_cast<int>(c);
        if (column == "template") template_column = static_cast<int>(c);
    }
    if (name_column < 0) fault(1, "no column \"name\"");
    if (options_column < 0 && template_column < 0) fault(1, "neither an \"options\" nor a \"template\" column");

    std::set<std::string> names;
    // Without a "name" column no row is checked, since the missing column is already a fault.
    for (std::size_t r = 1; r < records.size() && name_column >= 0; ++r) {
        const std::vector<std::string>& fields = records[r];
        // Record r is row r + 1 because the header is row 1.
        const int row = static_cast<int>(r) + 1;
        // Fewer fields than columns are allowed: field() reads the missing ones as empty.
        if (fields.size() > header.size()) {
            fault(row, fmt::format("{} fields for {} columns", fields.size(), header.size()));
            continue;
        }
        batch_run_spec run;
        run.row = row;
        bool usable = true;
        // Every field is checked before the row is skipped, so each control character in the row
        // is reported.
        for (std::size_t c = 0; c < fields.size(); ++c) {
            if (has_control_character(fields[c])) {
                fault(row, fmt::format("column \"{}\" holds a control character", header[c]));
                usable = false;
            }
        }
        if (!usable) continue;
        auto field = [&](int column) -> std::string {
            return column >= 0 && static_cast<std::size_t>(column) < fields.size() ? fields[column] : std::string();
        };
        run.name = field(name_column);
        // Tested before the general rule so that such a name gets its own message.
        if (is_batch_file_name(run.name)) {
            fault(row, fmt::format("the name \"{}\" is the name of a file of the batch itself: choose another",
                                   run.name));
            continue;
        }
        if (!is_valid_run_name(run.name)) {
            fault(row, fmt::format("the name \"{}\" is not 1 to 64 of A-Z a-z 0-9 . _ - (not starting with . or -)",
                                   err_item::quoted_value(run.name)));
            continue;
        }
        // A repeated name is reported but the row is still checked and kept, so its other faults
        // show too; the throw at the end stops the manifest from being used.
        if (!names.insert(run.name).second) fault(row, fmt::format("the name \"{}\" is given twice", run.name));
        const std::string options = field(options_column);
        const std::string template_file = field(template_column);
        // Both empty or both given is a fault: options "a.xml" with template "t.xml" fails, as
        // does a row with neither.
        if (options.empty() == template_file.empty()) {
            fault(row, fmt::format("run \"{}\" must give exactly one of options and template", run.name));
            continue;
        }
        if (!options.empty()) run.options_file = absolute_in(folder_, options);
        if (!template_file.empty()) run.template_file = absolute_in(folder_, template_file);
        // Every other column goes into values, empty when the row is short, so a template may name
        // any of them.
        for (std::size_t c = 0; c < header.size(); ++c) {
            if (static_cast<int>(c) == name_column || static_cast<int>(c) == options_column ||
                static_cast<int>(c) == template_column)
                continue;
            run.values[header[c]] = c < fields.size() ? fields[c] : std::string();
        }
        runs_.push_back(std::move(run));
    }
    // Added only when no row fault already explains why no run was kept.
    if (faults.empty() && runs_.empty()) fault(1, "no run follows the header");
    if (!faults.empty()) {
        std::string text = "The batch manifest has faults:";
        for (const std::string& f : faults) text += "\n  " + f;
        throw e_I_parse_error(text, class_name, "batch_manifest");
    }
}

std::string batch_manifest::fill_template(std::string_view text, const batch_run_spec& run,
                                          const std::string& template_name) {
    std::string out;
    out.reserve(text.size() + 256);
    std::size_t at = 0;
    while (true) {
        // Text between placeholders is copied unchanged.
        const std::size_t open = text.find("${", at);
        if (open == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        const std::size_t close = text.find('}', open + 2);
        // A "${" without a closing "}" is an error rather than literal text.
        if (close == std::string_view::npos)
            throw e_I_parse_error(fmt::format("The template \"{}\" has a \"${{\" that is not closed", template_name),
                                  class_name, "fill_template");
        const std::string column(text.substr(open + 2, close - open - 2));
        // The name column is not among values, so "name" is read from the run itself.
        if (column == "name") {
            out += markup_escaped(run.name, markup_context::attribute);
        } else {
            const auto value = run.values.find(column);
            // An unknown column is an error rather than being left in the text.
            if (value == run.values.end())
                throw e_I_parse_error(fmt::format("The template \"{}\" names \"${{{}}}\", which is no column of the "
                                                  "manifest",
                                                  template_name, column),
                                      class_name, "fill_template");
            out += markup_escaped(value->second, markup_context::attribute);
        }
        // Scanning resumes in the template after "}", so a "${" inside a substituted value is
        // never expanded.
        at = close + 1;
    }
    // Copies the rest after the last placeholder, or the whole text when there is none.
    out.append(text.substr(at));
    return out;
}
