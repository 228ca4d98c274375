#pragma once

#include <string>

#include "input/tPVA_epoch.h"

class pathscore_options;
class err_report;

/// A source of trajectory epochs, read one record at a time in the frame and units of its file.
///
/// Life cycle: built by the input manager, `open`, `check_metadata`, repeated `read_epoch` until it
/// returns false, `close`. Conversion to the output frame is the frame converter's business.
class pathscore_epoch_reader {
public:
    virtual ~pathscore_epoch_reader() = default;

    /// Checks the analyses requested in `options` against the fields that the file carries, switching
    /// off (with a "WARN" item in `report`) what cannot be done. `is_reference` is true for the
    /// reference trajectory.
    virtual void check_metadata(pathscore_options* options, err_report* report, bool is_reference) = 0;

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
};
