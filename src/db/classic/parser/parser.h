#pragma once

#include <string_view>

#include "db/classic/query.h"

namespace tarv::classic {

/// Parses one SELECT, UPDATE or DELETE statement into a new query, resolving its names in the data dictionary.
/// A syntax error gives the query error number 302 and ends the parse; after other errors it goes on. The tree
/// may be used only when no error was counted.
void qpc_parse(qp_query& query, std::string_view text);

}  // namespace tarv::classic
