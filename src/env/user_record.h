#pragma once

#include <cstdint>
#include <string>

namespace tarv {

/// Who is running, and the settings of that user's file. The fields are named after their resources.
struct UserRecord {
    std::string name = "tarv";  // the product user
    std::string terminal;

    char usertype = 'S';
    char language = '2';
    int16_t compnr = 0;
    std::string pacc;
    std::string hostname;

    uint32_t debug_level = 0;
    int32_t use_extra_logging = 1;
    int32_t enable_all_logs = 0;
    std::string log_errorhook;
};

UserRecord& user_record();

}  // namespace tarv
