#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/epoch_prefetcher.h"
#include "input/pathscore_epoch_reader.h"
#include "input/pathscore_frame_converter.h"
#include "input/tPVA_epoch.h"
#include "input/trajectory_aligner.h"
#include "local_axes.h"
#include "options/option_codes.h"
#include "plan/input_contents.h"

class pathscore_options;
class log_report;
class err_report;
class run_plan;

/// Builds, opens and owns the epoch readers of a run: the input trajectory, and the reference trajectory
/// when an external assessment is configured. It opens them from the options and tells what their files
/// carry (`open`), from which the run's plan is made; set up from the plan (`configure`), it hands out their
/// epochs expressed in the output frame.
///
/// Input types (options `type` of the trajectory or reference `device`, compared exactly):
/// "general_text_file" and "general_binary_file" (general reader with the metadata file of the options)
/// "LUMOto_text_file" (fixed 19-column text, no metadata), "rtklib_pos_file" (an RTKLIB solution file,
/// described by its own header), and the robotics pose files "tum_file", "euroc_csv" and "kitti_poses" (with
/// the trajectory's `times_file`, else the line index and `nominal_freq`).
class pathscore_input_manager {
public:
    pathscore_input_manager() = default;
    ~pathscore_input_manager();
    pathscore_input_manager(const pathscore_input_manager&) = delete;
    pathscore_input_manager& operator=(const pathscore_input_manager&) = delete;

    /// Builds and opens the trajectory reader and checks its layout in the trajectory's frame, then does the
    /// same for the reference when `options.external_assessment_ON_`: what each file carries is then known
    /// (trajectory_contents, reference_contents). Logs its steps at "DEBUG" under parent identifier 2 (`log`
    /// may be null). Throws e_any "Incorrect trajectory input type" / "Incorrect reference trajectory input
    /// type" (also added to `errors`) for an unknown type, and the readers' open and layout failures. Files
    /// stamped with GPS weeks or dates all count from the week of the input's first epoch (or, with plain
    /// seconds in the input, of the reference's first epoch); the reference is opened after the input so
    /// that it can be told that week. A NED_NED_HPR output without a local origin in the options has the
    /// first epoch of the reference (of the input without a reference) read here (read_first_epoch).
    void open(const pathscore_options& options, log_report* log, err_report* errors);

    /// What the input trajectory's file carries (after open).
    const input_contents& trajectory_contents() const { return trajectory_contents_; }
    /// What the reference's file carries, or null when there is no reference.
    const input_contents* reference_contents() const {
        return reference_reader_ ? &reference_contents_ : nullptr;
    }

    /// Sets up the conversions of both trajectories from the run's plan (which is not kept), and their known
    /// time offsets, added to every time as it is read (the order checks, the counts and the messages see
    /// the corrected times). Epochs can be read from then on.
    void configure(const run_plan& plan);

    /// Puts every input-trajectory epoch read from then on onto the reference by `transform`, after its
    /// conversion to the output frame (NED_NED_HPR). Call it after configure and before the first epoch is
    /// read.
    void align_trajectory(const similarity_transform& transform);

    /// Reads the next input-trajectory record into a zeroed epoch and, when one was read, writes it into
    /// `out` converted to the output frame. False, with `out` untouched, at
    /// the end of the data or before init. A record with the same time as the record before it is
    /// dropped (the first is kept) and counted for report_repeated_times. Throws e_any "Trajectory times
    /// must increase" (with the time, the record's place in its file and the previous time) when a
    /// record's time is earlier than the time of the record before it.
    bool read_trajectory_epoch(tPVA_epoch* out);

    /// Reads the next reference record into a zeroed epoch and converts it into `out` (the conversion runs
    /// whatever the read gave). Returns the read's result;
    /// false at once, with `out` untouched, when there is no reference reader. Repeated times are dropped
    /// and times going back throw, as in `read_trajectory_epoch`.
    bool read_reference_epoch(tPVA_epoch* out);

    /// Ends the reading ahead and adds to `errors` one "WARN" item per trajectory whose records with a
    /// repeated time were dropped: how many, and the line (or record) and time of the first. Only the
    /// records up to the last epoch handed out count, so the figures do not depend on how far the reading
    /// ran ahead. No epoch can be read afterwards.
    void report_repeated_times(err_report* errors);

    /// Closes and releases the trajectory and reference readers.
    void close();

    /// The files the readers read (the trajectory's, then the reference's), as they were when opened and
    /// as they are now.
    std::vector<read_file> files() const;
    /// For the second pass of an aligned run, after its walk: throws e_any "An input file changed between
    /// the two passes of the alignment", naming the file and what changed, unless every file this manager
    /// reads is the one the first pass read (`first_pass`: its files(), taken before it closed), as it was
    /// when both opened it (device, inode, size, modification and status change times) and as it is now.
    void check_unchanged_since(const std::vector<read_file>& first_pass) const;

    /// The input-trajectory reader (raw records in the file's frame), or null before init / after close.
    pathscore_epoch_reader* get_trajectory_reader() const { return trajectory_reader_.get(); }
    /// The reference reader, or null when there is no external assessment.
    pathscore_epoch_reader* get_reference_reader() const { return reference_reader_.get(); }
    /// The GPS week whose start the run's times count from, when a trajectory is stamped with weeks or dates.
    std::optional<std::int64_t> get_gps_week() const { return gps_week_; }
    /// Input records left out for their quality flag (rtklib_accept_quality) up to the last epoch handed
    /// out; settled by report_repeated_times.
    std::uint64_t get_quality_left_out() const { return quality_left_out_; }

    /// The converter that expresses the trajectory's epochs in the output frame (set up by configure).
    const pathscore_frame_converter& get_converter() const { return converter_; }

private:
    /// A reader for the given kind of file, or null when the kind is not known. `frame` tells a general
    /// reader the axes of a quaternion attitude.
    static std::unique_ptr<pathscore_epoch_reader> make_reader(input_device device, const std::string& data_path,
                                                               const std::string& metadata_path, frame_code frame,
                                                               local_axes axes,
                                                               std::uint32_t accepted_quality,
                                                               const std::string& times_path, double nominal_freq);

    /// Reads the first record of the reference (of the input without a reference), kept to be handed out
    /// first, and tells its position in what the file carries: the plan takes the local origin there.
    /// Throws e_any (also added to `errors`) when the file holds no record.
    void read_first_epoch(err_report* errors);

    // One epoch of each trajectory, read, checked and converted on the calling thread.
    epoch_prefetcher::outcome read_trajectory_directly(tPVA_epoch& out);
    epoch_prefetcher::outcome read_reference_directly(tPVA_epoch& out);
    void stop_reading_ahead();

    /// The time of the last record read from one trajectory, to hold its records to increasing times.
    struct time_order {
        bool any = false;
        double last = 0.0;
        // Records dropped for a repeated time: their times (in file order) and where the first lies.
        std::vector<double> repeated_times;
        std::string first_repeated_at;
        /// True when `time` is later than the last one (or the first); false, with the record counted as
        /// dropped, when it equals the last one; throws e_any "Trajectory times must increase", naming where
        /// `reader` read it, when it is earlier.
        bool accept(double time, const pathscore_epoch_reader& reader);
    };

    // What the analysis has taken of one trajectory: the time of the last epoch handed out, and whether
    // the end of the data was met.
    struct delivered {
        bool any = false;
        double last = 0.0;
        bool ended = false;
        void note(bool read, const tPVA_epoch& epoch);
    };

    static void report_repeated_times(err_report* errors, const time_order& order, const delivered& taken,
                                      const std::string& path);

    std::unique_ptr<pathscore_epoch_reader> trajectory_reader_;
    std::unique_ptr<pathscore_epoch_reader> reference_reader_;
    input_contents trajectory_contents_;
    input_contents reference_contents_;
    pathscore_frame_converter converter_;            // the trajectory's
    pathscore_frame_converter reference_converter_;  // the same conversion, with work space of its own
    std::optional<trajectory_aligner> aligner_;      // the trajectory's alignment onto the reference, if any
    std::optional<Eigen::Vector3d> origin_xyz_;      // the plan's local origin, Earth-centred (m), if any
    time_order trajectory_order_;
    time_order reference_order_;
    delivered trajectory_delivered_;
    delivered reference_delivered_;
    std::optional<std::int64_t> gps_week_;
    // The known time offsets of the plan (s), added to every time as it is read.
    double trajectory_time_offset_ = 0.0;
    double reference_time_offset_ = 0.0;
    // The count of input records left out for their quality, each time it grew: the time of the epoch
    // read after them (infinity at the end of the data).
    struct quality_mark {
        double time;
        std::uint64_t left_out;
    };
    std::vector<quality_mark> quality_marks_;
    std::uint64_t quality_left_out_ = 0;
    // The first record of a trajectory, read before its conversion was set up (take_local_origin).
    struct first_record {
        bool read = false;
        tPVA_epoch raw{};
    };
    std::optional<first_record> trajectory_first_;
    std::optional<first_record> reference_first_;
    std::string trajectory_path_;  // the data files, for messages
    std::string reference_path_;
    // Each trajectory is read ahead on a thread of its own; destroyed before the readers they use.
    std::unique_ptr<epoch_prefetcher> trajectory_ahead_;
    std::unique_ptr<epoch_prefetcher> reference_ahead_;
};
