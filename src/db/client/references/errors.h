#pragma once

#include <string>

#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Writes to standard error while references are traced.
[[gnu::format(printf, 1, 2)]] void trace_reference(const char* format, ...);

/// The failure `error`, or E_QDM_REF_LOCKED for a locked row. The message about `subject` becomes the cursor's
/// `error_text` and part of the command's. `row` names the row that lacks a parent.
DbFailure c_ref_error(dbc_cursor& cursor, int32_t error, const std::string& subject, ConstRow row = {});

/// "from->to".
std::string reference_name(const qpd_ref_from& reference);

}  // namespace tarv
