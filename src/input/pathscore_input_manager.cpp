/*
 * Creates the epoch readers for the trajectory and, when external assessment is on, the reference,
 * and puts an epoch_prefetcher in front of each so that epochs are read ahead through
 * read_trajectory_directly and read_reference_directly. Those two methods apply the plan's time
 * offset, keep only records whose time increases, and convert the epoch into the output frame. The
 * trajectory also gets the optional alignment, and its quality-filtered record counts are tracked
 * as marks. open builds and opens the readers, configure sets the converters and offsets those
 * reads use, and report_repeated_times stops the reading threads before it settles what was
 * counted. files and check_unchanged_since compare file identities between the two passes of an
 * alignment.
 */
#include "input/pathscore_input_manager.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "e_any.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "monitoring/log_report.h"
#include "input/pathscore_LUMOto_reader.h"
#include "input/pathscore_general_reader.h"
#include "input/pathscore_euroc_reader.h"
#include "input/pathscore_kitti_reader.h"
#include "input/pathscore_rtklib_reader.h"
#include "input/pathscore_tum_reader.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"

namespace {

// Source tag carried by every log item, exception and warning raised here.
constexpr const char* class_name = "pathscore_input_manager";

// A null log drops the message; otherwise it goes out at level 2 as DEBUG.
void log_debug(log_report* log, const std::string& message) {
    if (log != nullptr) log->add_log_item(2, log_item(class_name, "DEBUG", message, 2));
}

// Records the failure when an error report is given, then throws the same e_any either way, so
// callers without a report still see the failure.
[[noreturn]] void report_and_throw(err_report* errors, const std::string& message) {
    const e_any failure(message);
    if (errors != nullptr) errors->add_failure(failure);
    throw failure;
}

}  // namespace

// The reading threads are stopped first, so that no prefetcher calls back into read_*_directly
// while the manager is being destroyed.
pathscore_input_manager::~pathscore_input_manager() { stop_reading_ahead(); }

// Either prefetcher may be absent: the reference one only exists with external assessment, and
// neither exists before open.
void pathscore_input_manager::stop_reading_ahead() {
    if (trajectory_ahead_) trajectory_ahead_->stop();
    if (reference_ahead_) reference_ahead_->stop();
}

// Gives null for an unknown device, which open turns into an "Incorrect ... input type" failure.
std::unique_ptr<pathscore_epoch_reader> pathscore_input_manager::make_reader(input_device device,
                                                                             const std::string& data_path,
                                                                             const std::string& metadata_path,
                                                                             frame_code frame,
                                                                             local_axes axes,
                                                                             std::uint32_t accepted_quality,
                                                                             const std::string& times_path,
                                                                             double nominal_freq) {
    switch (device) {
        case input_device::general_text_file:
        case input_device::general_binary_file: {
            auto reader = std::make_unique<pathscore_general_reader>(
                data_path, device == input_device::general_text_file ? "text" : "binary", metadata_path);
            // For a local frame, the quaternion axes come from the options; any other frame keeps
            // the reader's default North-East-Down axes, except the ECEF case below.
            if (is_local(frame)) reader->set_quaternion_axes(axes);
            // With an ECEF trajectory, no quaternion axes are set, which makes the reader's open
            // refuse a quaternion attitude.
            if (frame == frame_code::ECEF_ECEF_EXP) reader->set_quaternion_axes(std::nullopt);
            return reader;
        }
        case input_device::rtklib_pos_file:
            // Only the RTKLIB reader filters records by quality flag with accepted_quality.
            return std::make_unique<pathscore_rtklib_reader>(data_path, code_of(frame), accepted_quality);
        case input_device::LUMOto_text_file:
            return std::make_unique<pathscore_LUMOto_reader>(data_path, "text");
        case input_device::tum_file:
        case input_device::euroc_csv:
        case input_device::kitti_poses: {
            // The three pose formats share set_axes through pose_file_reader; only KITTI needs the
            // separate times file and the nominal frequency.
            std::unique_ptr<pose_file_reader> reader;
            if (device == input_device::tum_file) reader = std::make_unique<pathscore_tum_reader>(data_path);
            else if (device == input_device::euroc_csv) reader = std::make_unique<pathscore_euroc_reader>(data_path);
            else reader = std::make_unique<pathscore_kitti_reader>(data_path, times_path, nominal_freq);
            reader->set_axes(axes);
            return reader;
        }
        case input_device::unknown:
            break;
    }
    return nullptr;
}

// A reopen starts from scratch: the order checks, the delivery records, the quality marks and any
// first epoch from an earlier open are all reset here.
void pathscore_input_manager::open(const pathscore_options& options, log_report* log, err_report* errors) {
    // Reading ahead ends before the readers it uses are replaced.
    trajectory_ahead_.reset();
    reference_ahead_.reset();

    log_debug(log, "Creating trajectory epoch reader...");
    const std::string trajectory_type = options.get_trajectory_input_type();
    trajectory_path_ = options.get_trajectory_input_file();
    trajectory_reader_ = make_reader(options.get_trajectory_device(), options.get_trajectory_input_file(),
                                     options.get_trajectory_metadata_file(), options.get_trajectory_frame(),
                                     options.trajectory_axes_,
                                     options.trajectory_rtklib_accept_quality_, options.trajectory_times_file_,
                                     options.nominal_freq_);
    if (!trajectory_reader_)
        report_and_throw(errors, "Incorrect trajectory input type (\"" + trajectory_type + "\")");
    // The prefetcher captures this, so the manager must outlive it; stop_reading_ahead and the
    // destructor provide for that.
    trajectory_ahead_ = std::make_unique<epoch_prefetcher>(
        [this](tPVA_epoch& out) { return read_trajectory_directly(out); }, options.get_trajectory_input_file());
    trajectory_reader_->open();
    // The contents found here are reported by the manager; the GPS week is empty when the input
    // has plain seconds rather than calendar stamps.
    trajectory_contents_ = trajectory_reader_->check_metadata(options.get_trajectory_frame());
    gps_week_ = trajectory_reader_->gps_week_origin();
    quality_marks_.clear();
    quality_left_out_ = 0;

    trajectory_order_ = time_order();
    reference_order_ = time_order();
    trajectory_delivered_ = delivered();
    reference_delivered_ = delivered();
    reference_reader_.reset();
    // The reference reader is built only with external assessment; otherwise reference_reader_
    // stays null and read_reference_epoch always gives false.
    if (options.external_assessment_ON_) {
        log_debug(log, "Creating reference trajectory epoch reader...");
        const std::string reference_type = options.get_ref_sol_type();
        reference_path_ = options.get_ref_sol_file();
        reference_reader_ = make_reader(options.get_reference_device(), options.get_ref_sol_file(),
                                        options.get_ref_sol_metadata_file(), options.get_reference_frame(),
                                        options.ref_sol_axes_,
                                        options.ref_sol_rtklib_accept_quality_, options.ref_sol_times_file_,
                                        options.nominal_freq_);
        if (!reference_reader_)
            report_and_throw(errors, "Incorrect reference trajectory input type (\"" + reference_type + "\")");
        reference_ahead_ = std::make_unique<epoch_prefetcher>(
            [this](tPVA_epoch& out) { return read_reference_directly(out); }, options.get_ref_sol_file());
        reference_reader_->open();
        reference_contents_ = reference_reader_->check_metadata(options.get_reference_frame());
        // Both trajectories count their calendar stamps from the week of the input's first epoch; a reference
        // whose input has plain seconds counts from its own first week.
        if (gps_week_) reference_reader_->set_gps_week_origin(*gps_week_);
        else gps_week_ = reference_reader_->gps_week_origin();
    }
    if (gps_week_)
        log_debug(log, fmt::format("Times are seconds of GPS week {} (from its start, continuing past its end)",
                                   *gps_week_));

    trajectory_first_.reset();
    reference_first_.reset();
    // Only a NED_NED_HPR output with no local origin given and not on local axes needs an origin
    // taken from the data, which read_first_epoch reads now.
    if (options.get_output_frame() == frame_code::NED_NED_HPR && !options.is_local_xyz_origin_given() &&
        !options.on_local_axes())
        read_first_epoch(errors);
}

// Reads one record straight from the reader, bypassing the prefetcher and the time offset, and
// takes it from the reference when there is one. The record is kept in *_first_, so
// read_*_directly hand it out first instead of reading it again; first_epoch gets its time as
// read.
void pathscore_input_manager::read_first_epoch(err_report* errors) {
    const bool from_reference = reference_reader_ != nullptr;
    pathscore_epoch_reader& reader = from_reference ? *reference_reader_ : *trajectory_reader_;
    first_record first;
    first.read = reader.read_epoch(&first.raw);
    const std::string& path = from_reference ? reference_path_ : trajectory_path_;
    if (!first.read)
        report_and_throw(errors, fmt::format("A NED_NED_HPR output needs a local origin: none is given "
                                             "(pathscore_IO/output/local_xyz_origin or local_llh_origin) and {} holds "
                                             "no epoch to take it from",
                                             path));
    input_contents& carried = from_reference ? reference_contents_ : trajectory_contents_;
    // pos[0..2] are copied as the origin position in the trajectory's own frame; no conversion is
    // done here.
    carried.first_epoch = input_contents::first_position{first.raw.time, {first.raw.pos[0], first.raw.pos[1],
                                                                          first.raw.pos[2]}};
    (from_reference ? reference_first_ : trajectory_first_) = first;
}

// Sets the converters and per-source time offsets that read_*_directly use, so it has to run
// before any epoch is read.
void pathscore_input_manager::configure(const run_plan& plan) {
    converter_.set_plan(plan, pathscore_frame_converter::source::trajectory);
    reference_converter_.set_plan(plan, pathscore_frame_converter::source::reference);
    trajectory_time_offset_ = plan.conversion_of(false).time_offset;
    reference_time_offset_ = plan.conversion_of(true).time_offset;
    if (plan.options().is_local_xyz_origin_given()) {
        const vector_d origin = plan.options().get_local_xyz_origin();
        // vector_d is indexed from 1, so elements 1..3 are x, y, z.
        origin_xyz_ = Eigen::Vector3d(origin(1), origin(2), origin(3));
    }
}

// Example: the times 1, 2, 2, 3 are accepted, accepted, dropped (recorded, with its position kept
// as the first repeat) and accepted; a time of 2.5 after 3 throws. The throw reaches the caller
// through the reader of the prefetcher.
bool pathscore_input_manager::time_order::accept(double time, const pathscore_epoch_reader& reader) {
    // The walk over the input and the bracketing of the reference both assume time order: a time that
    // goes back would be analysed out of order or compared against the wrong reference epochs. A repeated
    // time adds nothing but a division by zero in the interpolation: the first record stands.
    if (!any || time > last) {
        any = true;
        last = time;
        return true;
    }
    if (time == last) {
        if (repeated_times.empty()) first_repeated_at = reader.last_record_position();
        repeated_times.push_back(time);
        return false;
    }
    throw e_any(fmt::format("Trajectory times must increase: time {} s at {} follows time {} s", time,
                            reader.last_record_position(), last),
                class_name, "read_epoch");
}

// last moves only on a successful read; a failed read marks the data as ended and leaves last as
// the last epoch actually handed out.
void pathscore_input_manager::delivered::note(bool read, const tPVA_epoch& epoch) {
    if (read) {
        any = true;
        last = epoch.time;
    } else {
        ended = true;
    }
}

// Replaces any earlier aligner. It takes origin_xyz_ as it stands now, so configure should have
// set a given origin first; only trajectory epochs are aligned.
void pathscore_input_manager::align_trajectory(const similarity_transform& transform) {
    aligner_.emplace(transform, origin_xyz_);
}

// Null before open or after close. The delivery record counts what the consumer took, as against
// what the thread has read ahead.
bool pathscore_input_manager::read_trajectory_epoch(tPVA_epoch* out) {
    if (!trajectory_reader_) return false;
    const bool read = trajectory_ahead_->next(*out);
    trajectory_delivered_.note(read, *out);
    return read;
}

bool pathscore_input_manager::read_reference_epoch(tPVA_epoch* out) {
    if (!reference_reader_) return false;
    const bool read = reference_ahead_->next(*out);
    reference_delivered_.note(read, *out);
    return read;
}

// Runs on the prefetcher's thread and loops until a record is accepted or the data end; a repeated
// time reads the next record, while a time going back throws.
epoch_prefetcher::outcome pathscore_input_manager::read_trajectory_directly(tPVA_epoch& out) {
    tPVA_epoch raw{};
    for (;;) {
        bool read = false;
        if (trajectory_first_) {  // read at set-up for the local origin
            read = trajectory_first_->read;
            raw = trajectory_first_->raw;
            trajectory_first_.reset();
        } else {
            read = trajectory_reader_->read_epoch(&raw);
        }
        // The known time offset first: every check and count below sees the times the analysis sees.
        if (read) raw.time += trajectory_time_offset_;
        // Records left out for their quality flag are counted against the epoch that follows them.
        const std::uint64_t left_out = trajectory_reader_->records_left_out();
        // A mark is added only when the cumulative count of records left out changes. Example: the
        // count going 0→2 before the record at time 10 adds {10, 2}; a change seen at the end is
        // marked at infinity, so it counts only once the data ended.
        if (left_out != (quality_marks_.empty() ? 0 : quality_marks_.back().left_out))
            quality_marks_.push_back({read ? raw.time : std::numeric_limits<double>::infinity(), left_out});
        if (!read) return epoch_prefetcher::outcome::end;
        if (trajectory_order_.accept(raw.time, *trajectory_reader_)) break;
        raw = tPVA_epoch{};  // a dropped record leaves nothing behind
    }
    // Conversion comes before alignment, so the transform acts on output-frame coordinates.
    converter_.convert_epoch(raw, out);
    if (aligner_) aligner_->apply(out);
    return epoch_prefetcher::outcome::epoch;
}

// Loops like the trajectory read, but without quality marks or alignment.
epoch_prefetcher::outcome pathscore_input_manager::read_reference_directly(tPVA_epoch& out) {
    // A failed read still hands back the conversion of what it left, as the walk expects.
    tPVA_epoch raw{};
    bool read = false;
    if (reference_first_) {  // read at set-up for the local origin
        read = reference_first_->read;
        raw = reference_first_->raw;
        reference_first_.reset();
    } else {
        read = reference_reader_->read_epoch(&raw);
    }
    if (read) raw.time += reference_time_offset_;
    while (read && !reference_order_.accept(raw.time, *reference_reader_)) {
        raw = tPVA_epoch{};  // a dropped record leaves nothing behind
        read = reference_reader_->read_epoch(&raw);
        if (read) raw.time += reference_time_offset_;
    }
    // At the end, raw is still converted (a zeroed epoch or whatever the failed read left) and
    // handed back as end_with_epoch.
    reference_converter_.convert_epoch(raw, out);
    return read ? epoch_prefetcher::outcome::epoch : epoch_prefetcher::outcome::end_with_epoch;
}

// quality_left_out_ becomes the count of the last mark at or before the last epoch delivered, or
// of the last mark when the data ended. Example: with marks {10, 2} and {20, 5} and time 15 last
// delivered, it is 2.
void pathscore_input_manager::report_repeated_times(err_report* errors) {
    // The reading threads end first: what they counted is then settled and theirs no longer.
    stop_reading_ahead();
    if (trajectory_reader_)
        report_repeated_times(errors, trajectory_order_, trajectory_delivered_, trajectory_path_);
    // Only the records left out before the last epoch handed out count, however far the reading ran ahead.
    quality_left_out_ = 0;
    for (const quality_mark& mark : quality_marks_)
        if (trajectory_delivered_.ended || (trajectory_delivered_.any && mark.time <= trajectory_delivered_.last))
            quality_left_out_ = mark.left_out;
    if (reference_reader_) report_repeated_times(errors, reference_order_, reference_delivered_, reference_path_);
}

// Example: with time 20 last delivered and repeats at 10 and 20, only the repeat at 10 is counted
// (count 1), because the one at 20 may only have been read ahead; once the data ended, both count.
// Nothing is reported without repeats or without an error report.
void pathscore_input_manager::report_repeated_times(err_report* errors, const time_order& order,
                                                    const delivered& taken, const std::string& path) {
    // A repeat of the last epoch handed out may or may not have been read ahead: only the earlier ones
    // count, unless the data were read to their end.
    std::size_t count = 0;
    for (const double time : order.repeated_times)
        if (taken.ended || (taken.any && time < taken.last)) ++count;
    if (count == 0 || errors == nullptr) return;
    errors->warn(std::string(class_name) + ".read_epoch",
                 fmt::format("Repeated time stamps in {}: {} record{} with the same time as the record before {} "
                             "dropped, the first record of each time kept (first dropped: {}, time {} s)",
                             path, count, count == 1 ? "" : "s", count == 1 ? "it was" : "them were",
                             order.first_repeated_at, order.repeated_times.front()),
                 err_item::failure_code);
}

// Threads stop before the readers close. The readers are then dropped, so read_*_epoch give false
// and files lists nothing.
void pathscore_input_manager::close() {
    stop_reading_ahead();
    if (trajectory_reader_) {
        trajectory_reader_->close();
        trajectory_reader_.reset();
    }
    if (reference_reader_) {
        reference_reader_->close();
        reference_reader_.reset();
    }
}

// Lists the trajectory files before the reference files; check_unchanged_since pairs the files of
// the two passes by this position.
std::vector<read_file> pathscore_input_manager::files() const {
    std::vector<read_file> read;
    for (const pathscore_epoch_reader* reader : {trajectory_reader_.get(), reference_reader_.get()})
        if (reader != nullptr)
            for (read_file& file : reader->files()) read.push_back(std::move(file));
    return read;
}

// first_pass is the files list taken in the earlier pass. Each pair must match at open, and the
// second pass's file must still be identifiable now and unchanged since it was opened; the first
// difference throws.
void pathscore_input_manager::check_unchanged_since(const std::vector<read_file>& first_pass) const {
    const std::vector<read_file> second_pass = files();
    const auto changed = [](const std::string& path, const std::string& how) {
        return e_any("An input file changed between the two passes of the alignment: the transform of the first "
                     "pass does not belong to the data of the second; run again on files that stay as they are (" +
                     path + ": " + how + ")");
    };
    // A different file count throws before any pair is compared, naming the first file of this
    // pass, or no path when there is none.
    if (second_pass.size() != first_pass.size())
        throw changed(second_pass.empty() ? std::string() : second_pass.front().path,
                      fmt::format("{} files read instead of {}", second_pass.size(), first_pass.size()));
    for (std::size_t i = 0; i < second_pass.size(); ++i) {
        const read_file& first = first_pass[i];
        const read_file& second = second_pass[i];
        // Both passes opened the same file, unchanged in between ...
        if (second.at_open != first.at_open)
            throw changed(second.path,
                          "the first pass read it as " + identity_difference(second.at_open, first.at_open));
        // ... and it stayed so from the second pass's open (before the first pass) to now.
        if (!second.now)
            throw changed(second.path, "the system cannot tell what the file is now");
        if (*second.now != second.at_open)
            throw changed(second.path, "since it was opened: " + identity_difference(second.at_open, *second.now));
    }
}
