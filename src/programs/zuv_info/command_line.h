#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "compiler/listing/object_listing.h"

namespace tarv {

struct InfoRequest {
    std::string object_name;
    compiler::ListingMask mask = 0;
    uint32_t flags_to_test = 0;
    bool uses_shared_memory = true;
};

/// Fills `request`, and carries out the options that act at once. Returns an exit status when the run ends here.
std::optional<int> read_command_line(std::span<char* const> arguments, InfoRequest& request);

/// Writes the usage text on standard error, and returns the exit status that goes with it.
int zuv_info_usage(std::string_view program);

void print_zuv_info_usage(std::FILE* stream, std::string_view program);

}  // namespace tarv
