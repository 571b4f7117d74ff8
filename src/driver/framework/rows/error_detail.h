#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/common/result.h"
#include "db/common/row.h"
#include "driver/framework/dictionary/dictionary.h"

// What the client is told about the action that failed, and which failures it does not want to hear of.

namespace tarv::driver {

/// Whether the action's ActionFlag bits let the failure count as success, which then clears `dbs_errno`.
bool tolerates(DbStatus failure, uint32_t flags);

/// For a failure that leaves the action half done, and so must not pass for success whatever its number. Returns -1.
int insist_on_error();

/// Forgets what was said about the failure, as before each action.
void clear_detail_text();

/// A text that goes along when the failure is described anyway.
void set_detail_text(std::string_view text);

/// A text that the client gets even when it asked for the bare error number.
void report_detail_text(std::string_view text);

/// Describes the failure in the server's `detail_error` and makes it 520, unless `flags` ask for the bare error number.
DbStatus record_error_detail(const dbs_dd& dd, uint32_t flags, DbStatus failure);

/// The values of the client columns among `columns` in `row`, for messages.
std::string format_key_values(ColumnList columns, ConstRow row, char separator);

}  // namespace tarv::driver
