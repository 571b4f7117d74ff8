// A command line: [#session] table command [number] [options].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/names.h"

namespace tarv {

struct Command {
    std::optional<int32_t> session;
    std::string table;
    std::string word;  // the kind's letter, and then the command
    int32_t number = 0;

    Compnr open_compnr = 0;
    Compnr compnr = 0;
    int32_t cursor_number = 0;
    std::vector<int32_t> expected_errors;
    int32_t schedule_ticks = 0;
    bool silent = false;
    bool checks_follow = false;
    bool assignments_follow = false;
    bool loads = false;
    bool saves = false;
    bool prints = false;
    bool waits = false;
    bool closes_cursor = false;
    bool ends_session = false;
};

/// Complains about what it does not understand, and goes on without it.
Command parse_command(std::string_view line, Compnr customer);

/// The code of a command word without its kind's letter; 0, with a complaint, for an unknown one.
int cmdfile_command_code(std::string_view word);

/// The number itself when the error has no name.
std::string error_name(int32_t error);

}  // namespace tarv
