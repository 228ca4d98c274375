#pragma once

#include <string>
#include <vector>

/// One labelled time window of the input's time line, assessed on its own (an outage, an urban stretch).
struct labelled_segment {
    double start_s = 0.0;  ///< seconds, on the input's time line
    double end_s = 0.0;    ///< seconds, after start_s
    std::string label;     ///< free text, without control characters
    int line = 0;          ///< its line in the file, for messages
};

/// Reads a segments file: CSV (libcsv) with a header line naming the columns `start`, `end` and `label` (in
/// any order; other columns are ignored), one segment a line, blank lines and lines starting with `#`
/// skipped. Segments may overlap. Returns them in the file's order. Throws e_I_parse_error naming the file
/// and the line of the first malformed one (a field missing, a time that is not a finite number, an end not
/// after its start, a label with a control character or longer than segments_file_limits allow, a line
/// longer than input_file_buffer's) or of the first beyond the limits' segments or labels, or when the file
/// is not a regular file, cannot be read or has no header.
std::vector<labelled_segment> read_segments_file(const std::string& path);
