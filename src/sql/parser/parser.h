// The parse entry of SQL statement texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/plan/object.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv {

/// Parses one statement in the mode that `flags` give (0x10 ANSI, 0x100 UTC timestamps, and the bits that the
/// statement-level productions and the parse aid test) and hands over its plan: the query's plan node, DELETE or
/// UPDATE. The statement's parameters and tables go into `tree_data`. Every failure leaves by exception:
/// SQLExSyntaxError with its code, text and line, SQLExUnsupported for what this engine does not build, or the
/// object stack's StackExOverflow; nothing built so far survives it.
std::unique_ptr<SQLVTObject> SQLParseStatement(std::string_view text, uint32_t flags, SQLVTreeData& tree_data);

}  // namespace tarv
