#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_identity.h"

#include "input/tPVA_epoch.h"
#include "options/option_codes.h"
#include "plan/input_contents.h"

/// A file an epoch reader reads: what it was when the reader opened it, and what it is now (the same for a
/// file read whole at open, such as a layout).
struct read_file {
    std::string path;
    file_identity at_open;
    std::optional<file_identity> now;  ///< none when the system cannot tell
};

/// A source of trajectory epochs, read one record at a time in the frame and units of its file.
///
/// Life cycle: built by the input manager, `open`, `check_metadata`, repeated `read_epoch` until it
/// returns false, `close`. Conversion to the output frame is the frame converter's business; which analyses
/// the file can feed is the run plan's.
class pathscore_epoch_reader {
public:
    virtual ~pathscore_epoch_reader() = default;

    /// Checks the layout of the opened file against `frame`, the frame its trajectory is given in (the
    /// time and position fields, the units), and sets the conversion of its fields to that frame's units.
    /// Gives what the file carries. Throws e_any naming the layout's file when it cannot be read in `frame`.
    virtual input_contents check_metadata(frame_code frame) = 0;

    /// Closes the data file; later reads deliver nothing.
    virtual void close() = 0;

    /// Prepares for reading: reads the layout (when the format has one) and opens the data file.
    /// Throws e_any when either cannot be read.
    virtual void open() = 0;

    /// Reads the next record into `out`: fields that the file carries are overwritten, the others keep
    /// the value they had (pass a zeroed epoch). True when a whole record was read; false at the end of
    /// the data (end of file, footer reached, or a record cut short by the end of the file, which is not
    /// delivered). Throws e_any on a value that is not a finite number.
    virtual bool read_epoch(tPVA_epoch* out) = 0;

    /// Where the record last delivered by `read_epoch` lies, for messages: "line 5 of data/trajectory.txt"
    /// for a text file read line by line, "record 4 of data/trajectory.bin" otherwise.
    virtual std::string last_record_position() const = 0;

    /// For files stamped with a GPS week or a date: the GPS week whose start their times count from (after
    /// open, the week of the first record unless set_gps_week_origin chose another). None for files whose
    /// times are plain seconds.
    virtual std::optional<std::int64_t> gps_week_origin() const { return std::nullopt; }
    /// Counts the times of a file stamped with a GPS week or a date from the start of GPS week `week`, so
    /// that two files meet on one time line. No effect on plain seconds.
    virtual void set_gps_week_origin(std::int64_t week) { (void)week; }

    /// The files the reader reads, its data file first (after open), so that a run reading them twice can
    /// tell that both times read the same files, unchanged.
    virtual std::vector<read_file> files() const = 0;

    /// Records the reader left out so far for their quality flag (never for formats without one).
    virtual std::uint64_t records_left_out() const { return 0; }
};
