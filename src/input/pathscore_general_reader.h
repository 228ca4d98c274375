#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "local_axes.h"
#include "input/input_file_buffer.h"
#include "matrix.h"
#include "input/pathscore_epoch_reader.h"
#include "geodesy.h"
#include "input/time_stamp_converter.h"
#include "input/trajectory_metadata.h"

/// Reads a general trajectory file, text or binary, laid out as its metadata file says.
///
/// Text: one record of `no_total_cols` white-space separated fields per line, after `no_header_rows`
/// lines and before `no_footer_rows` lines (−1: to the end). Fields are taken one after the other, so
/// line ends inside a record go unnoticed. Mapped fields must be numbers; unmapped fields may be any word.
/// Binary: records of `no_total_cols` little-endian IEEE-754 doubles, no header or footer.
class pathscore_general_reader : public pathscore_epoch_reader {
public:
    /// A reader of the data file at `data_path` of type "text" or "binary", laid out as the metadata file
    /// at `metadata_path` says. Nothing is opened yet.
    pathscore_general_reader(const std::string& data_path, const std::string& file_type,
                             const std::string& metadata_path);

    /// Checks the declared units against `frame` and sets the conversion of every column; gives what the
    /// metadata's columns carry (contents_of). Throws e_any "Time or position metadata indexes are not valid.
    /// Check the metadata file." (time or position column outside 1..no_total_cols) and the unit failure of
    /// trajectory_metadata::units_for_frame.
    input_contents check_metadata(frame_code frame) override;

    /// What a file laid out as `m` says carries: velocity with three columns, attitude with heading and pitch
    /// or a quaternion, the standard deviations. `metadata_path` names the layout in messages.
    static input_contents contents_of(const trajectory_metadata& m, const std::string& metadata_path);

    /// Closes the data file.
    void close() override;

    /// Parses the metadata file, opens the data file and, for text, counts its lines and skips the header
    /// rows (no further than the end of the file). Throws e_any: the metadata failures
    /// (trajectory_metadata::parse), "Invalid trajectory file type" or "Unable to open the input stream of the
    /// trajectory data file".
    void open() override;

    /// Reads the next record into `out` (fields without a column keep their value), in the units of the
    /// trajectory's frame (values declared in radians are converted, once check_metadata has run). False
    /// at the end of the data: end of file, footer reached, or (binary) a record cut short by the end of
    /// the file. Text records are lines; blank lines and comment lines (COMMENT) are skipped; fields are
    /// separated by blanks or by the SEPARATOR character; a last line without a line end is still
    /// delivered. Throws e_any "line N has K fields; the metadata declares M (NO_TOTAL_COLS)" for a line of
    /// another width (N the line of the file, header rows and blank lines counted), "Error while reading
    /// data file. Unrecognised value found" when a mapped text field is not a finite number (the texts
    /// "nan" and "inf" included), "Error while reading data file. Value is not a finite number" when a
    /// mapped binary field is a NaN or an infinity, "Error while reading data file. Quaternion norm far from
    /// 1" when the four quaternion values of a record have a norm outside 0.99..1.01, "Error while reading
    /// data file. Value impossible in its
    /// declared unit" for a latitude beyond ±90° or an angle in radians beyond ±2π, "Invalid file type
    /// found." for a file type other than "text"/"binary", and "Error while reading trajectory input data"
    /// for any other failure.
    bool read_epoch(tPVA_epoch* out) override;

    /// "line N of <data path>" for text (header rows counted), "record N of <data path>" for binary.
    std::string last_record_position() const override;
    /// The data file and the metadata file.
    std::vector<read_file> files() const override;

    /// The axes a quaternion attitude (COLS_QUAT) rotates body vectors into (local_axes): North-East-Down
    /// with the body axes forward-right-down (the default), East-North-Up with the body axes
    /// forward-left-up, as robotics tools write them, or camera axes. Whatever the axes, the reader delivers
    /// heading, pitch, roll (degrees) of the forward-right-down body relative to North-East-Down. None (an
    /// ECEF trajectory) makes open refuse a quaternion attitude.
    void set_quaternion_axes(std::optional<local_axes> axes) { quaternion_axes_ = axes; }

    /// The week that calendar stamps (TIME_FORMAT week_seconds or datetime) are counted from.
    std::optional<std::int64_t> gps_week_origin() const override;
    void set_gps_week_origin(std::int64_t week) override { stamps_.set_week_origin(week); }

    /// Fills the reader's metadata from the file at `path` (see trajectory_metadata::parse).
    void parse_metadata(const std::string& path) { metadata_.parse(path); }

    /// Lines of a text file, counted at open when the metadata declares footer rows (0 otherwise: the
    /// file is then read once, its data ending with it).
    std::int64_t get_total_lines() const { return total_lines_; }
    /// Lines (text, header rows included) or records (binary) consumed so far.
    std::int64_t get_lines_consumed() const { return lines_consumed_; }

private:
    struct column_target {
        std::int32_t column;  // 1-based column of the record
        int field;            // tPVA_epoch field 0..27, or 28..31 for the quaternion components
        double scale;         // from the declared unit to the frame's unit
        double limit;         // largest magnitude in the declared unit
    };
    static constexpr int quaternion_field = tPVA_epoch::field_count;
    // The two parts of a calendar stamp: week or date (COL_TIME), then seconds or time of day.
    static constexpr int stamp_field = quaternion_field + 4;
    // The solution-quality flag (COL_QUALITY), an integer 0 or more.
    static constexpr int quality_field = stamp_field + 2;

    /// Skips the header rows of a text file from its start (no further than its end).
    void skip_header();
    /// Learns from the first record what the set-up needs: whether a date stamp is one ISO 8601 word, and the
    /// GPS week of the first stamp. Leaves the file where skip_header leaves it.
    void look_at_first_record();
    /// Turns the stamp parts read with the record into seconds of the origin week, and the standard
    /// deviations and velocities declared in other units or axes into the frame's; throws on a stamp that
    /// is not one.
    void finish_record(tPVA_epoch* out);

    /// Turns the quaternion read with the record into heading, pitch, roll in `out`.
    void quaternion_to_attitude(tPVA_epoch* out);

    /// Throws e_any "Error while reading data file. Value impossible in its declared unit" for `value` of
    /// `target` in the record last read ("line" or "record" `where`).
    [[noreturn]] void throw_beyond_limit(const column_target& target, double value, const char* where) const;

    void build_column_map();
    void map_column(std::int32_t column, int field);
    bool read_text_record(tPVA_epoch* out);
    bool read_binary_record(tPVA_epoch* out);

    std::string data_path_;
    std::string metadata_path_;
    std::string file_type_;
    // file_type_ decided once, so that no record compares strings.
    enum class layout { text, binary, unknown } layout_;
    trajectory_metadata metadata_;
    input_file_buffer stream_;
    std::int64_t total_lines_ = 0;
    std::int64_t lines_consumed_ = 0;
    // Mapped columns in increasing column order; a column named for two fields feeds the first only.
    std::array<column_target, tPVA_epoch::field_count + 7> mapped_{};
    int mapped_count_ = 0;
    double quaternion_[4] = {1.0, 0.0, 0.0, 0.0};  // as read, in the file's order
    std::optional<local_axes> quaternion_axes_ = local_axes::ned;
    time_stamp_converter stamps_;
    bool iso_stamps_ = false;              // TIME_FORMAT datetime written as one ISO 8601 word
    std::string_view stamp_text_[2];       // the stamp parts of the text record being read
    double stamp_value_[2] = {0.0, 0.0};   // the stamp parts of a binary record (week, seconds)
    bool std_pos_to_degrees_ = false;      // metre standard deviations of latitude and longitude
    geodesy geodesy_;
    matrix_ge R_ned_from_body_{1, 3, 1, 3};
    vector_d hpr_{1, 3};
};
