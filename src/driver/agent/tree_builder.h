// The SQL agent's reader of the trees that the runtime's SQL engine sends in a Prepare packet: row-source trees,
// and the set-delete and set-update trees, rebuilt from their token strings into the engine's own operators with
// this driver's fetches at the table leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/row_source.h"
#include "sql/exec/tree_lists.h"
#include "sql/wire/parameter.h"
#include "sql/wire/token_string.h"

namespace tarv {
struct SQLIndexHint;
}

namespace tarv::driver {

/// The parameters of one statement by the client's parameter ids. Every reference to one id shares one parameter;
/// the statement binds it by that id. The table owns its parameters.
class SQLAgentParameterTable {
public:
    /// Null when the id has no parameter.
    SQLParameter* Find(int32_t id) const;
    /// The parameter of `id`; a new one of the type, string length and element count the first time, NULL until it
    /// is bound.
    SQLParameter& FindOrAdd(int32_t id, int32_t type, int32_t string_length, int32_t count);
    int32_t Size() const { return static_cast<int32_t>(parameters.size()); }
    /// Calls `visit` with each parameter, in no particular order.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const auto& entry : parameters) visit(*entry.second);
    }
    void Clear() { parameters.clear(); }

private:
    std::unordered_map<int32_t, std::unique_ptr<SQLParameter>> parameters;
};

/// What a Prepare packet's tree is: a query's row-source tree, or the parts of a set delete or set update whose
/// execution tree the statement makes from them.
struct SQLAgentTree {
    enum Kind : int32_t { kQuery = 0, kDelete = 1, kUpdate = 2 };

    Kind kind = kQuery;
    /// kQuery: the root.
    std::unique_ptr<SQLRowSource> query;
    /// kDelete, kUpdate: the table's dictionary name, its company number and the condition (null for every row),
    /// whose column references carry the table's column descriptors.
    std::string table;
    int32_t compnr = 0;
    SQLSearchCondPtr condition;
    /// kUpdate: the column numbers set and, at the same positions, their new values (not yet resolved).
    std::vector<int32_t> columns;
    pSQLRSSCValueExprList values;
};

/// The deepest nesting of nodes that a tree may have; a deeper one is refused with "QP511".
inline constexpr int32_t kMaxTreeDepth = 256;

/// Makes the fetch of a query's table leaf: the table's dictionary name, its company number and its index hint (null
/// for none).
using SQLAgentLeafMaker =
    std::function<std::unique_ptr<SQLRowSource>(std::string_view table, int32_t compnr, const SQLIndexHint* hint)>;

/// Reads one tree from `tokens` at their read position. Bit 0x10 of `prepare_value` asks for native fetches at the
/// table leaves (sql_agent_native_leaf); delete and update trees always read through QDB fetches. Parameter references
/// enter `parameters`. `leaves`, when given, makes the table leaves of a query in place of the QDB fetch.
///
/// Whatever the string holds, the build ends with the tree or with an SQLException, never with a stop: a token
/// that does not stand where it is read, an item cut short, a count, level or column outside what its node has
/// (more than four index hints, a table name of fewer than 8 bytes, a tree nested deeper than kMaxTreeDepth) is
/// "QP511"; a missing text table or a table without dictionary is the fetches' "QP999" 513. After a failure
/// nothing of the tree is left; the parameters already entered stay in the table for the caller to clear.
SQLAgentTree sql_agent_create_tree(SQLTokenString& tokens, int32_t prepare_value, SQLAgentParameterTable& parameters,
                                   const SQLAgentLeafMaker& leaves = {});

/// The native fetch of the table; the hint does not reach native SQL.
std::unique_ptr<SQLRowSource> sql_agent_native_leaf(std::string_view table, int32_t compnr, const SQLIndexHint* hint);

}  // namespace tarv::driver
