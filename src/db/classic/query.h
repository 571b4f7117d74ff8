#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/classic/query_tree.h"
#include "db/query/arena.h"
#include "db/query/binder.h"
#include "db/query/diagnostics.h"

namespace tarv::classic {

/// A statement's tree and its errors: what parsing makes, and what planning and evaluation work on.
struct qp_query : QueryErrors {
    /// `text` only names the pool. The top block is there, and empty.
    qp_query(SqlBinder& caller, uint32_t id, std::string_view text);
    virtual ~qp_query() = default;

    qp_select& top() const { return *blocks.front(); }

    /// Counts the error and, unless the query is silent, tells the binder.
    void report_error(std::string_view text) override;
    void set_error_number(int number) override;
    void add_error_text(std::string_view text) override;

    /// Tells the binder of a name, in where-used mode.
    void qp_where_used(std::string_view name, UsedName kind);

    SqlBinder& binder;
    uint32_t qid;
    qp_arena pool;
    RecordCounts counts;

    std::vector<qp_select*> blocks;       // the statement, then its subqueries in the order of the text
    std::vector<qpc_hostvar*> hostvars;   // newest first
    std::vector<qpc_hostvar*> numbered;   // ":1", ":2" and on by their number less one; null where a number is unused
    qpc_hostvar* current_date = nullptr;  // these two are there when the text uses them
    qpc_hostvar* current_timestamp = nullptr;
    std::vector<qp_depend> dependencies;  // those of the reference conditions

    bool where_used_mode = false;
    std::vector<SqlHostName> where_used_list;  // in that mode, each use of a named host variable

    bool silent = false;
    int line = 0;  // that the scanner is at; 0 outside the parse
    int error_count = 0;
    int error_number = 0;
    std::string error_text;
};

}  // namespace tarv::classic
