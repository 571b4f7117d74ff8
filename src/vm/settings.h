#pragma once

#include <cstdint>
#include <string>

namespace tarv {

/// The runtime's resources, under their own names, and the options that are no debug flags.
struct Settings {
    int32_t timeslice = 1024;
    int32_t bonus_enable = 0;
    int32_t bonus_time_slice = 1073741824;
    int32_t bonus_timeout_warning = 0;
    int32_t always_compare_stripped = 0;
    int32_t max_a_stack = 500;
    int32_t vekta_xml_tmpstr_size = 32768;
    int32_t cvt_ldc_cf = -1;
    int32_t log_shm_start = -1;
    int32_t log_shm_end = -1;
    std::string object_monitor_session = "ottaadstatitems";

    bool install_mode = false;         // -install
    bool time_session_starts = false;  // -dbgltstime
};

/// Those of the machine.
Settings& settings();

}  // namespace tarv
