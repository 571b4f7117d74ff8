#pragma once

#include "driver/framework/sql/context.h"

namespace tarv::driver {

/// The correlation name of the one table of a simple SELECT, an UPDATE or a DELETE.
inline constexpr std::string_view kSimpleAlias = "a";

/// Writes the statement that the context's request asks for.
DbStatus qdb_gen_statement(qdb_gen_context& context, const qdb_hints& hints);

/// Between parentheses. With `trimmed`, its item is one side of a comparison that ignores trailing blanks.
DbStatus qdb_gen_subquery(qdb_gen_context& context, const qps_select& select, bool trimmed);

/// Whether a value of an INSERT or UPDATE has a marker. A BLOB may have none: it is written by requests of its own.
bool qdb_is_bound(const qdb_var& value);

}  // namespace tarv::driver
