// qdmreconfig: brings the tables of the database into line with a changed dictionary, table by table and company by
// company, in place or through a dump of row images that a later run can resume from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/client/client.h"

namespace tarv {

enum class ReconfigMode { kReconfigure, kCheck, kReorganize };

/// Error number of a failure while indexes were created: not a database's, the tool's own.
inline constexpr int32_t kIndexFailure = 114;

/// What the options chose, for every step of the run.
struct ReconfigSettings {
    ReconfigMode mode = ReconfigMode::kReconfigure;
    bool legacy = false;
    bool ignore_domains = false;  // -m
    bool ignore_errors = false;   // -i, legacy only
    int32_t rows_per_transaction = 100;
    int32_t progress_interval = 100;
    std::string dump_directory = ".";
    int64_t part_limit = 0;
    int32_t trans_id = 0;

    /// Whether a failure with this error number counts as done (legacy `-i`, unless the database is full).
    bool ignores(int32_t error) const { return legacy && ignore_errors && error != E_QDM_DATABASE_FULL; }
};

ReconfigSettings& reconfig_settings();

/// The outcome of the current step, which the loop prints and reports.
[[gnu::format(printf, 1, 2)]] void reconfig_message(const char* format, ...);
void reconfig_message_clear();
const std::string& reconfig_message_text();
/// Sets the message, prints it at the message column with a line end and logs it under `area`.
[[gnu::format(printf, 2, 3)]] void reconfig_failure(const char* area, const char* format, ...);
/// What `reconfig_failure` printed last, so that the loop does not print it twice.
const std::string& reconfig_last_printed();

inline constexpr int kMessageColumn = 32;

}  // namespace tarv
