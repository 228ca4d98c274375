#pragma once

#include "analysis/relative_pair_sink.h"
#include "buffered_output_file.h"
#include "plan/output_names.h"

/// The record file of the relative errors, P_RELATIVE.txt: one line a pair of epochs, as the drift analysis
/// closes them (relative_pair_sink). The columns are documented in the file's header, written at opening.
class relative_record_writer : public relative_pair_sink {
public:
    /// Opens names.relative_errors() and writes its header. Throws e_IO naming the file.
    explicit relative_record_writer(const output_names& names);

    void pair(const relative_pair& p) override;
    /// Writes what is left and closes. Throws e_IO naming the file when a write failed.
    void close();

private:
    buffered_output_file file_;
};
