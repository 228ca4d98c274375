#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/input_file_buffer.h"
#include "input/pathscore_epoch_reader.h"
#include "input/time_stamp_converter.h"
#include "local_enu_frame.h"

/// Reads an RTKLIB solution file (.pos) as its "%" header describes it; no metadata file is needed.
///
/// The header line that names the columns starts with the time scale ("GPST" or "UTC") and names the
/// position columns: latitude(deg), longitude(deg), height(m) (frame LPH_ENU_HPR; latitude(d'") and
/// longitude(d'") for degrees, minutes and seconds in three words each) or x-ecef(m), y-ecef(m), z-ecef(m)
/// (frame ECEF_ECEF_EXP), or e-baseline(m), n-baseline(m), u-baseline(m) (an East, North, Up baseline
/// from the base station that the "% ref pos :" header line locates by latitude, longitude and height:
/// frame LPH_ENU_HPR), then Q, ns, the standard deviations sdn, sde, sdu (or sdx, sdy, sdz) in metres
/// and the signed square roots of the covariances sdne, sdeu, sdun (sdxy, sdyz, sdzx; sden, sdnu, sdue
/// for a baseline): sign(c)·√|c|.
/// Velocity columns (vn, ve, vu or vx-ecef, vy-ecef, vz-ecef, with sdvn... or sdvx...) are read when
/// present; age, ratio and columns of other names are skipped. The time is two words: a date and a time of
/// day ("2024/01/07 00:00:00.000") or a GPS week and seconds of the week ("2296 345600.000"), as the first
/// record shows. Either becomes seconds of the GPS week of the first record (or of the week set by
/// set_gps_week_origin), continuing past the week's end. Lines starting with "%" are skipped anywhere.
class pathscore_rtklib_reader : public pathscore_epoch_reader {
public:
    /// A reader of the .pos file at `data_path`; `frame_code` is the frame the options give it (checked
    /// against the header at open); epochs whose quality flag Q has its bit clear in `accepted_quality`
    /// (bit q for Q = q, 0..31) are left out and counted. Nothing is opened yet.
    pathscore_rtklib_reader(const std::string& data_path, const std::string& frame_code,
                            std::uint32_t accepted_quality = ~std::uint32_t(0));

    /// What the file carries by its header: no attitude ever; velocity and the standard deviations when it
    /// has their columns. The frame was checked against the header at open; `frame` changes nothing.
    input_contents check_metadata(frame_code frame) override;

    void close() override;

    /// Opens the file and reads its header and first record: the columns, the time scale and form, and the
    /// week of the first stamp. Throws e_any "Unable to open the input stream of the trajectory data file",
    /// and "Error while reading the RTKLIB solution file" (no header naming the columns, a time scale other
    /// than GPST or UTC, ENU baseline positions without a "% ref pos" line giving latitude, longitude and
    /// height, or a frame other than that of the options' CS).
    void open() override;

    /// Reads the next record whose Q is accepted: time (s of the origin week), position, velocity when
    /// present, their standard deviations and correlations (0 where a standard deviation is 0), in the units
    /// of the frame (the standard deviations of latitude and longitude in degrees at the epoch's latitude).
    /// A baseline is added to the base position on the base's East, North, Up axes (GeographicLib's
    /// LocalCartesian); its standard deviations and correlations are taken as North, East, Up ones at the
    /// epoch, as for the geodetic form (the axes of the base and of the epoch differ by the angle the
    /// baseline spans at the Earth's centre, a few thousandths of a degree for 10 km).
    /// False at the end of the file. Throws e_any "line N has K fields; the header of the .pos file names M",
    /// and "Error while reading data file. Unrecognised value found" for a value or a time stamp that is not
    /// one.
    bool read_epoch(tPVA_epoch* out) override;

    std::string last_record_position() const override;
    /// The data file.
    std::vector<read_file> files() const override;

    std::optional<std::int64_t> gps_week_origin() const override { return stamps_.week_origin(); }
    void set_gps_week_origin(std::int64_t week) override { stamps_.set_week_origin(week); }

    /// Records left out so far for their quality flag.
    std::uint64_t records_left_out() const override { return left_out_; }
    /// The quality flag Q of the record last delivered.
    int get_quality() const { return quality_; }
    /// LPH_ENU_HPR (also for a baseline) or ECEF_ECEF_EXP, as the header says (after open).
    const char* file_frame() const { return ecef_ ? "ECEF_ECEF_EXP" : "LPH_ENU_HPR"; }
    bool has_velocity() const { return has_velocity_; }

private:
    // Where each word of a record goes.
    enum slot : std::uint8_t {
        skip, stamp_0, stamp_1,
        pos_0, pos_1, pos_2, lat_d, lat_m, lat_s, lon_d, lon_m, lon_s,
        quality, sd_0, sd_1, sd_2, c_01, c_12, c_20,
        vel_0, vel_1, vel_2, sdv_0, sdv_1, sdv_2, cv_01, cv_12, cv_20,
        slot_count
    };
    static constexpr int max_words = 64;

    // A column header the reader knows: the slot of its first word and how many words it takes.
    struct column_name {
        const char* name;
        slot first;
        int words;
    };
    static const column_name geodetic_columns[];
    static const column_name ecef_columns[];
    static const column_name baseline_columns[];

    void read_header();
    /// Reads the base position from the text after "% ref pos :".
    void read_base_position(std::string_view text);
    /// Skips to the first record line; true when there is one (left in `line`).
    bool next_record_line(std::string_view& line);
    [[noreturn]] void fail(const std::string& what) const;

    std::string data_path_;
    std::string frame_code_;
    std::uint32_t accepted_quality_;
    input_file_buffer stream_;
    time_stamp_converter stamps_;
    std::int64_t lines_consumed_ = 0;
    std::uint64_t left_out_ = 0;
    int quality_ = 0;
    bool ecef_ = false;
    std::optional<local_enu_frame> base_;  // the base station's frame, for East, North, Up baselines
    bool dates_ = true;  // date and time of day, not week and seconds
    bool dms_latitude_ = false;  // degrees, minutes, seconds in three words
    bool dms_longitude_ = false;
    bool has_velocity_ = false;
    bool has_std_pos_ = false;
    bool has_std_vel_ = false;
    int words_ = 0;  // per record
    slot slot_of_word_[max_words] = {};
    double value_[slot_count] = {};
    std::string_view stamp_text_[2];
};
