// What name resolution hands through the plan: the scope stack, the statement's tree data, the where-used hook and
// the column-id renumbering. The scope levels and the tree data are declared with the parse state; plan nodes and
// expressions only pass them on or ask them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tarv {

class SQLVTScopeStack;
class SQLVTreeData;

/// The flags of name mapping and name resolution. The statement interface builds them from the statement mode
/// (`sql_map_flags`); every node passes them on to its children and expressions, and may clear bits for its own
/// expressions.
enum SQLVTMapFlag : uint32_t {
    kMapTopLevel = 0x001,         // the statement's top-level query; the projection does not pass it on
    kMapClearUnref = 0x002,       // the plan lies under a clear-unreferenced node
    kMapIndexedNames = 0x004,     // an indexed array column without a result name is named by table, column and index
    kMapIdentifierNames = 0x008,  // a bare identifier names its column; an unknown "name(n)" may be an array element
    kMapAnsi = 0x010,             // parse mode 'ansi': the company-number column is "company_nr", else "_compnr"
    kMapSetFunctionArgument = 0x020,  // inside a set function's argument: no outer references
    kMapRcdUtcNull = 0x100,           // a table without a real "rcd_utc" column delivers a null timestamp for it
    kMapMLStringAsIs = 0x200,  // multi-language columns stay ML STRING; else they are read in the statement language
    kMapBlobAllowed = 0x400,   // BLOB columns may be referenced
};

/// The kinds of text that name resolution reports to the where-used hook.
enum SQLWhereUsedKind : int32_t {
    kWhereUsedTable = 2,   // a table name
    kWhereUsedColumn = 3,  // "table.column"
};

/// The statement's where-used hook, installed when the statement was parsed with the where-used option. Plan
/// objects receive a pointer to it, null when there is none, and report every table and column they resolve.
using SQLWhereUsedHook = std::function<void(std::string_view text, SQLWhereUsedKind kind)>;

/// Reports `text` through `hook` when there is one.
inline void sql_report_where_used(const SQLWhereUsedHook* hook, std::string_view text, SQLWhereUsedKind kind) {
    if (hook != nullptr && *hook) (*hook)(text, kind);
}

/// One entry of a column-id renumbering: the column references of one scope level whose id lies in [first, last]
/// get `offset` added. Of a list, only the first entry that holds an id applies.
struct SQLVTColumnIdRange {
    int32_t first = 0;
    int32_t last = 0;
    int32_t offset = 0;

    bool Contains(int32_t id) const { return first <= id && id <= last; }
};
using SQLVTColumnIdRangeList = std::vector<SQLVTColumnIdRange>;

/// The new id of column `id` under `ranges`: the first range that holds it applies; `id` itself when none does.
inline int32_t sql_map_column_id(const SQLVTColumnIdRangeList& ranges, int32_t id) {
    for (const SQLVTColumnIdRange& range : ranges)
        if (range.Contains(id)) return id + range.offset;
    return id;
}

}  // namespace tarv
