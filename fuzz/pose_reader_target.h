#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "e_any.h"
#include "fuzz_support.h"
#include "input/tPVA_epoch.h"
#include "options/option_codes.h"

namespace fuzz_support {

/// The body of a pose-file fuzz target: writes the input into file_name in the scratch folder and reads it
/// to its end with a Reader (made with the file's path and reader_arguments) in the frame ENU_ENU_HPR.
/// Failures must be e_any; a crash, a hang or undefined behaviour is a finding. The reader is opened
/// afresh on every run but kept, so that its 1 MB buffer is allocated once.
template <typename Reader, typename... Arguments>
int read_pose_file(const char* file_name, const std::uint8_t* data, std::size_t size,
                   const Arguments&... reader_arguments) {
    const std::string data_path = write_file(file_name, data, size);
    static Reader reader(data_path, reader_arguments...);
    try {
        reader.open();
        reader.check_metadata(frame_code::ENU_ENU_HPR);
        tPVA_epoch epoch{};
        while (reader.read_epoch(&epoch)) {
        }
    } catch (const e_any&) {
    }
    reader.close();
    return 0;
}

}  // namespace fuzz_support
