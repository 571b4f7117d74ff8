// lib/audit_spec: the TO sequence, the security level and the largest sequence size of each table's trail. Lines are
// "tables:companies:settings"; the first that matches both table and company decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/audit/trail_format.h"

namespace tarv::driver {

struct TrailSettings {
    int32_t to_seq = 999;
    int32_t security = 4;
    int32_t max_seq_size = 2097152;
};

struct AuditSpec {
    std::string text;          // continued lines joined, tabs made spaces
    int32_t stamp = kNoStamp;  // the file's modification time
};

/// Joins a line that ends in a backslash with the next (both become two spaces) and turns tabs into spaces.
std::string join_spec_lines(std::string_view raw);

/// The file of the environment, read at the first call of the process.
const AuditSpec& audit_spec();
/// Forgets what was read, so that the next call reads the file again.
void audit_forget_spec();

/// The settings of a table's trail; none after logging a value out of range or a keyword without a number (251).
/// `no_minimum` lifts the lower bound of MAXSEQSIZE, as AUD_NO_MINSEQSIZE does.
std::optional<TrailSettings> spec_settings(std::string_view text, std::string_view table, int32_t company,
                                           bool no_minimum);

}  // namespace tarv::driver
