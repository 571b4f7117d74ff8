/*
 * Sorts a query's output columns by how their NULLs are to be filled, and builds the row source
 * that fills them. MapColumnNamesToIds has to run first: it asks the scope stack for each column's
 * code and fills three lists, which DoCreateRS turns into operations and Dump prints. A list is
 * allocated for its first column, so a null pointer means that no column has that code. Before the
 * mapping, the column count is 0 and all three lists are null.
 */
#include "sql/plan/nodes/clear_unref.h"

#include "env/users/user_record.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/rowsource/clear_unref.h"

namespace tarv {

namespace {

void dump_columns(const std::vector<int32_t>& columns) {
    SQLLogger& log = SQLLogger::Instance();
    log << "ColumnIds: ";
    for (size_t index = 0; index < columns.size(); ++index) {
        if (index > 0) log << ",";
        log << columns[index];
    }
}

}  // namespace

char sql_noref_character() {
    char fill = user_record().noref_ch;
    return fill == '\0' ? '*' : fill;
}

void SQLVTClearUnrefKey::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "ClearUnrefKey(" << number << ",";
    sql_dump_value_list(*operand);
    if (tracing) log << ")";
}

SQLVTClearUnref::SQLVTClearUnref(SQLVTNodePtr child) : child(std::move(child)) {}

// Frees the child before the column lists; implicit destruction runs against the order of
// declaration and would free the child last.
SQLVTClearUnref::~SQLVTClearUnref() {
    child.reset();
    unref_columns.reset();
    clear_columns.reset();
    keyed_specs.reset();
}

// No return statement is needed, because sql_internal_error does not come back.
SQLVTNode* SQLVTClearUnref::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTClearUnref::BuildRetryFilter() called");
}

SQLVTNodePtr SQLVTClearUnref::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                  uint32_t flags, const SQLWhereUsedHook* hook) {
    // The child goes first: the column count and the codes below are read from the scope stack
    // after this mapping has worked on it.
    sql_map_names(child, scopes, data, flags | kMapClearUnref, hook);
    column_count = scopes.GetNumCols();
    for (int32_t column = 0; column < column_count; ++column) {
        int32_t code = kLeftAlone;
        SQLVTClearUnrefKeyRef key;
        scopes.GetColumnNullSpec(column, code, key);
        switch (code) {
            case kClear:
                if (clear_columns == nullptr) clear_columns = std::make_unique<std::vector<int32_t>>();
                clear_columns->push_back(column);
                break;
            case kUnreferenced:
                if (unref_columns == nullptr) unref_columns = std::make_unique<std::vector<int32_t>>();
                unref_columns->push_back(column);
                break;
            case kClearOrUnreferenced: {
                if (keyed_specs == nullptr) keyed_specs = std::make_unique<std::vector<SQLVTClearUnrefSpec>>();
                SQLVTClearUnrefSpec* spec = nullptr;
                // Columns share a spec when their keys have the same number, even if the key
                // objects differ; the first column's key is the one kept. If columns 2 and 5 have
                // key 7 and column 3 has key 8, the result is {2, 5} under 7, then {3} under 8.
                for (SQLVTClearUnrefSpec& candidate : *keyed_specs)
                    if (candidate.GetKeyNumber() == key->GetNumber()) spec = &candidate;
                if (spec == nullptr) spec = &keyed_specs->emplace_back(SQLVTClearUnrefSpec{{}, key});
                spec->columns.push_back(column);
                break;
            }
            default: break;
        }
    }
    return self;
}

std::unique_ptr<SQLRowSource> SQLVTClearUnref::DoCreateRS(const SQLVTCreateRSContext& context) const {
    std::unique_ptr<SQLRowSource> input = child->CreateRSWithHints(context);
    SQLRSClearUnref::SQLRSClearUnrefOpList operations;
    if (unref_columns != nullptr) operations.push_back({.columns = *unref_columns, .mode = SQLRSClearUnref::kUnref});
    if (clear_columns != nullptr) operations.push_back({.columns = *clear_columns, .mode = SQLRSClearUnref::kClear});
    if (keyed_specs != nullptr) {
        for (const SQLVTClearUnrefSpec& spec : *keyed_specs) {
            // The reference stays valid only until the next emplace_back may move the elements, so
            // the operation is completed within this pass.
            SQLRSClearUnref::SQLRSClearUnrefOp& operation = operations.emplace_back(
                SQLRSClearUnref::SQLRSClearUnrefOp{.columns = spec.columns, .mode = SQLRSClearUnref::kClearUnref});
            operation.foreign_key = std::make_unique<pSQLRSSCValueExprList>(spec.key->CreateRS(context));
            // Gives each key expression one null slot: a key of two expressions starts with two
            // null values.
            operation.key_values.assign(operation.foreign_key->size(), nullptr);
        }
    }
    // The fill character is read here, so it is settled when the row source is built and not for
    // each row.
    return std::make_unique<SQLRSClearUnref>(std::move(input), std::move(operations), sql_noref_character());
}

// The tracing test guards only the text written here: the keys and the child are dumped either
// way. The two unindents at the end close the indent after "Child:" and the one after the opening
// line.
void SQLVTClearUnref::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) {
        log << "VTClearUnref(" << sql_endl << sql_indent;
        if (clear_columns != nullptr) {
            log << "ClearSpec(" << sql_endl << sql_indent;
            dump_columns(*clear_columns);
            log << sql_endl << sql_unindent << ")" << sql_endl;
        }
        if (unref_columns != nullptr) {
            log << "UnrefSpec(" << sql_endl << sql_indent;
            dump_columns(*unref_columns);
            log << sql_endl << sql_unindent << ")" << sql_endl;
        }
    }
    if (keyed_specs != nullptr) {
        for (const SQLVTClearUnrefSpec& spec : *keyed_specs) {
            if (tracing) {
                log << "ClearUnrefSpec(" << sql_indent << sql_endl;
                dump_columns(spec.columns);
                log << sql_endl << "Key: ";
            }
            spec.key->Dump();
            if (tracing) log << sql_endl << sql_unindent << ")" << sql_endl;
        }
    }
    if (tracing) log << "Child:" << sql_endl << sql_indent;
    child->Dump();
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
