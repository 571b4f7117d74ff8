#pragma once

// The shapes of the queries and changes that the layer and the SQL text generator write, so that a text that SQL
// Server would not read is refused before PostgreSQL sees it.

#include <optional>

#include "standins/call_level/token_spans.h"

namespace tarv::sqlserver_odbc {

/// The place of the first token that does not fit, the number of tokens for a text that ends too soon, or nothing
/// when the whole text is a SELECT, INSERT, UPDATE or DELETE of those shapes. The hints are taken out before.
std::optional<size_t> misfit(call_level::TokenSpan tokens);

}  // namespace tarv::sqlserver_odbc
