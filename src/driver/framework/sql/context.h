#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/common/result.h"
#include "driver/framework/sql/dialect.h"
#include "driver/framework/sql/key_plans.h"

namespace tarv::driver {

/// A statement while its text is written. Every writer appends to `text`, and fails with the reason in the pending
/// message. The text starts with room for `max_sql_buffer` characters and grows past it: a statement is never
/// cut short.
struct qdb_gen_context {
    explicit qdb_gen_context(const dbs_sql_request& request);

    qdb_gen_context& operator<<(std::string_view piece) {
        text += piece;
        return *this;
    }

    const dbs_sql_request& request;
    SqlDialect& dialect;
    std::string text;

    int markers = 0;                                   // the number of the last one
    std::vector<const qps_bind_var*> bound_variables;  // those of a query, in the order of their markers
    std::vector<const qps_bind_var*> sets;             // written as the list of their members

    KeyOrder order;
    Iteration iteration;

    bool in_join = false;  // an ON clause is being written

    /// Without ANSI joins: the variables that references are outer-joined to, as the columns of CTab.
    std::vector<qp_operand*> join_constants;
};

/// Calls `write` for each element until one fails, with `separator` between them.
template <class Range, class Write>
DbStatus write_separated(qdb_gen_context& context, Range&& elements, std::string_view separator, Write write) {
    for (bool first = true; auto&& element : elements) {
        if (!first) context << separator;
        if (DbStatus status = write(element); !status) return status;
        first = false;
    }
    return {};
}

/// Writes the next marker.
void qdb_gen_marker(qdb_gen_context& context);

/// Writes a name that came from the client; one that is no plain word fails with 102.
DbStatus qdb_gen_name(qdb_gen_context& context, std::string_view name);

}  // namespace tarv::driver
