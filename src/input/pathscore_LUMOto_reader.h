#pragma once

#include <cstdint>
#include <string>

#include "input/input_file_buffer.h"
#include "input/pathscore_epoch_reader.h"

/// Reads the fixed-layout LUMOto text trajectory: records of 19 white-space separated numbers, no header,
/// no footer: time; position (3); velocity (3); attitude (3); standard deviations of position, velocity
/// and attitude (3 each). Column k fills epoch field k−1; the correlations are not carried. The numbers are
/// read one after the other, whatever the lines: records may share a line or go on over the next.
class pathscore_LUMOto_reader : public pathscore_epoch_reader {
public:
    /// A reader of `data_path` opened as "text" or "binary".
    pathscore_LUMOto_reader(const std::string& data_path, const std::string& file_type);

    /// The layout is fixed: nothing is checked or switched off.
    /// Every quantity and its standard deviations: the layout is fixed.
    input_contents check_metadata(frame_code frame) override;

    /// Closes the data file.
    void close() override;

    /// Opens the data file. Throws e_any "Invalid trajectory file type" for a type other than
    /// "text"/"binary" and "Unable to open the input stream of the trajectory data file".
    void open() override;

    /// Reads the next 19 numbers into fields 0..18 of `out`. False at the end of the file; a last record
    /// without a final line end is delivered. Throws e_any "the last record, from line N, is cut short: it
    /// has K of the 19 numbers" when the file ends inside a record (N the line of the file where the record
    /// starts, blank lines counted), "Error while reading data file. Unrecognised value found" with the
    /// field's place in the record and its line when a field is not a finite number (the texts "nan" and
    /// "inf" included), and "Error while reading trajectory input data" for any other failure.
    bool read_epoch(tPVA_epoch* out) override;

    /// "line N of <data path>", N the line where the last record read starts.
    std::string last_record_position() const override;
    /// The data file.
    std::vector<read_file> files() const override;

    /// The line of the last number read (blank lines counted).
    std::int32_t get_lines_consumed() const { return lines_consumed_; }

    static constexpr std::int32_t no_total_cols = 19;

private:
    std::string data_path_;
    std::string file_type_;
    input_file_buffer stream_;
    std::int32_t lines_consumed_ = 0;
    std::int32_t record_line_ = 0;  // where the last record read starts
};
