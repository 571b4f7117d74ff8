/*
 * Carries a DELETE on one table from name mapping to the executable network delete. Mapping stores
 * the statement data that CreateExecTree later passes on with the condition, so it has to run
 * first. The type and array checks concern the condition alone. The integrity check reads the
 * table's dictionary entry instead and raises an error where a set delete would leave other data
 * to be maintained.
 */
#include "sql/plan/nodes/delete.h"

#include <algorithm>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/table.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/client/net_set_operations.h"
#include "sql/plan/nodes/set_operation.h"
#include "sql/plan/usage_reports.h"

namespace tarv {

namespace {

constexpr int32_t kRoleDelete = 1;
// The delete action occupies bits 5 to 7 and the update action bits 2 to 4 of the same word, so
// each is masked before it is compared. For 0xa4 the masks give 0xa0, a cascading delete, and
// 0x04, a counting update.
constexpr uint16_t kActionMask = 0xe0;       // the delete action of a reference
constexpr uint16_t kCascadingDelete = 0xa0;  // the referencing rows go with it
constexpr uint16_t kCountingDelete = 0x20;   // the referred row's counter goes down
constexpr uint16_t kUpdateActionMask = 0x1c;
constexpr uint16_t kCountingUpdate = 0x04;

// Either ground exempts a reference, and CheckReferences applies this to child and parent
// references alike.
bool unchecked(ReferenceMode mode) {
    return mode.kind() == ReferenceMode::kNotChecked || mode.switched_off();
}

}  // namespace

SQLVTDelete::SQLVTDelete(std::unique_ptr<SQLVTTable> table, SQLVTSCSearchCondPtr condition)
    : SQLVTSetOperation("SQLVTDelete"), table(std::move(table)), condition(std::move(condition)) {
    schema = sql_schema_get(this->table->GetTableName());
}

SQLVTDelete::~SQLVTDelete() {
    table.reset();
    condition.reset();
    schema.reset();
}

SQLVTNodePtr SQLVTDelete::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, const SQLWhereUsedHook* hook) {
    statement_data = &data;
    if (condition != nullptr) sql_map_set_operation(*table, condition, scopes, data, flags, hook);
    // The hook is told of the table even when there is no condition to map.
    sql_report_table(hook, table->GetTableName());
    return self;
}

void SQLVTDelete::CheckTypes() {
    if (condition != nullptr) condition->CheckTypes();
}

void SQLVTDelete::CheckArrayUse() {
    if (condition != nullptr) condition->CheckArrayUse();
}

void SQLVTDelete::CheckIntegrity() {
    const std::string& name = table->GetTableName();
    const qpd_table* entry = qpd_get_table(name);
    // A table without a dictionary entry has no references or columns to test, so it passes.
    if (entry == nullptr) return;
    if (sql_references_checked()) CheckReferences(*entry);
    // The texts of multi-language columns live in a shadow table of the driver's, which a set delete leaves behind.
    if (std::ranges::any_of(entry->columns, &qpd_column::multi_language))
        table->RaiseSyntaxError("42I93", "Table '" + name + "' has a shadow table that needs to be updated on delete");
}

void SQLVTDelete::CheckReferences(const qpd_table& entry) const {
    const std::string& name = table->GetTableName();
    for (const qpd_ref_to& child : entry.to_refs) {
        const uint16_t bits = child.flag.bits;
        // One checked child reference that does not cascade is enough to refuse the statement; no
        // lookup tells whether referencing rows exist.
        if (unchecked(child.flag) || (bits & kActionMask) == kCascadingDelete) continue;
        table->RaiseSyntaxError("42I65", "Table '" + name + "' has child tables");
    }
    for (const qpd_ref_from& parent : entry.from_refs) {
        const uint16_t bits = parent.flag.bits;
        // Both actions count here: a parent flag of 0xa4 raises 42I66 through its update bits,
        // although its delete action is not the counting one.
        if (unchecked(parent.flag)) continue;
        // The delete lowers the counters of both the delete and the update mode.
        if ((bits & kActionMask) == kCountingDelete || (bits & kUpdateActionMask) == kCountingUpdate)
            table->RaiseSyntaxError("42I66",
                                    "Table '" + name + "' has a parent table that needs to be updated on delete");
    }
}

std::unique_ptr<SQLExecTree> SQLVTDelete::CreateExecTree(const SQLVTCreateRSContext& context) const {
    const SQLVTSetOperationCompany company = sql_set_operation_company(*table, kRoleDelete, context);
    // The caller's context is const, so the setting is changed in a copy, which serves the
    // condition alone.
    SQLVTCreateRSContext own = context;
    own.combo_allowed = 0;
    SQLSearchCondPtr evaluable =
        sql_set_operation_condition(condition.get(), *table, statement_data, company.compnr, own);
    // The company number is the one the condition was built with, so both apply to the same
    // company.
    return std::make_unique<SQLETNetDelete>(table->GetTableName(), company.compnr, std::move(evaluable));
}

// Table and condition are asked to dump themselves whether or not tracing is on; the flag guards
// just this node's own output.
void SQLVTDelete::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTDelete(" << sql_endl << sql_indent << "Table: " << sql_endl << sql_indent;
    table->Dump();
    if (tracing) log << sql_unindent << "SearchCond: " << sql_endl << sql_indent;
    if (condition != nullptr)
        condition->Dump();
    else if (tracing)
        log << "NULL" << sql_endl;
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
