/*
 * Represents one table of a statement, from name mapping to the row source that reads it. The
 * table carries a company set, with an expression that collects the restrictions on it, and offers
 * a company column behind the schema's own columns. Mapping stores the flags and the tree data and
 * pushes the table's scope; DoCreateRS later uses both stored values. It reads one known company
 * or, when the set is tied to a parameter, takes the company at execution, and then appends the
 * extra columns and, where there is one, the roles' filter.
 */
#include "sql/plan/nodes/table.h"

#include <algorithm>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/table.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/fetch_provider.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/project.h"
#include "sql/plan/nodes/compnr_table.h"
#include "sql/plan/parse/table_scope.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

uint32_t next_table_id = 0;

constexpr const char* kAnsiCompnrName = "company_nr";
constexpr const char* kCompnrName = "_compnr";

const char* compnr_name(uint32_t flags) {
    return (flags & kMapAnsi) != 0 ? kAnsiCompnrName : kCompnrName;
}

// Whether a company-number join above copies this part of the plan for each value of `parameter`.
bool read_per_company(const SQLVTCreateRSContext& context, const SQLParameter& parameter) {
    if (context.cloned_parameters == nullptr) return false;
    const std::vector<SQLParameter*>& cloned = *context.cloned_parameters;
    // Compared by address: the very same parameter object counts, not one with an equal value.
    return std::find(cloned.begin(), cloned.end(), &parameter) != cloned.end();
}

}  // namespace

// The schema is looked up through this->table_name because the parameter of that name is moved
// into the member.
SQLVTTable::SQLVTTable(std::string table_name, std::optional<std::string> alias)
    : table_name(std::move(table_name)),
      alias(std::move(alias)),
      compnr_set_expr(std::make_shared<SQLVTCompnrSetVariable>(compnr_set)),
      schema(sql_schema_get(this->table_name)),
      id(next_table_id++),
      compnr_descriptor(kCompnrName, QUARL_INTEGER, kColumnNotNullable) {
    compnr_set.SetAll();
}

SQLVTTable::~SQLVTTable() = default;

SQLVTNode* SQLVTTable::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTTable::BuildRetryFilter() called");
}

void SQLVTTable::SetIndexHintsOnTables(SQLVTIndexHintList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTTable::SetIndexHintsOnTables() called");
}

ColumnDescriptor* SQLVTTable::GetColumnDescriptor(int32_t column) {
    if (IsCompnrColumn(column)) return &compnr_descriptor;
    return &schema->GetColumnDescriptor(column);
}

// The schema's columns win; otherwise the company name gives the index one past the last, 5 for a
// table with columns 0 to 4. Which name counts depends on the flags that name mapping stores, so a
// lookup of that column belongs after mapping.
int32_t SQLVTTable::FindColumnIndex(std::string_view name) const {
    int32_t column = schema->FindColumnIndex(name);
    if (column >= 0) return column;
    return name == compnr_name(map_flags) ? schema->GetNumCols() : -1;
}

// Wraps the expression once more: after restrictions A and B it is the own set intersected with A,
// then with B, so a call can narrow the companies but not widen them. The set itself is not
// changed here.
void SQLVTTable::RestrictCompnrSet(SQLVTCompnrSetExprRef restriction) {
    compnr_set_expr = std::make_shared<SQLVTCompnrSetIntersection>(compnr_set_expr, std::move(restriction));
}

void SQLVTTable::SetIndexHint(std::unique_ptr<SQLIndexHint> hint) {
    const std::string& name = GetCorrelationName();
    if (index_hint != nullptr)
        throw SQLExSyntaxError("42I45", "Multiple index hints specified on table '" + name + "'", 0);
    const qpd_table* table = qpd_get_table(table_name);
    // The numbers are checked before the hint is stored, so one bad number leaves the table
    // without a hint. For a table the dictionary does not return, each listed number is invalid.
    for (int32_t entry = 0; entry < hint->count; ++entry) {
        int32_t number = hint->indexes[static_cast<size_t>(entry)];
        if (table == nullptr || qpd_find_index(*table, number) == nullptr)
            throw SQLExSyntaxError("42I44",
                                   "Invalid index number " + std::to_string(number) + " for table '" + name + "'", 0);
    }
    index_hint = std::move(hint);
}

void SQLVTTable::NewTableParameter(SQLVTreeData& data) {
    compnr_parameter = &data.GetCompanyParameter();
}

SQLVTNodePtr SQLVTTable::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                             uint32_t flags, const SQLWhereUsedHook*) {
    // Kept as a plain pointer for DoCreateRS, so the tree data must live as long as trees are made
    // from this table.
    statement_data = &data;
    map_flags = flags;
    // Gives the descriptor the same name that FindColumnIndex accepts under these flags.
    compnr_descriptor.name = compnr_name(flags);
    auto level = std::make_unique<SQLVTTableScopeLevel>((flags & kMapAnsi) == 0);
    level->AddTable({.table = this, .first_column = 0});
    scopes.Push(std::move(level));
    return self;
}

// Picks the company for one execution tree. An unrestricted set takes it from the company
// parameter; otherwise the set's cursor decides: with {100, 200} and the cursor on 200, the tree
// reads 200. The cursor must have been moved onto a member before the tree is made, or this
// throws.
int32_t SQLVTTable::CompnrForTree() const {
    if (compnr_set.Contains(SQLVTCompnrSet::kUnrestrictedBit)) {
        if (compnr_parameter == nullptr || !compnr_parameter->IsValueSet() || compnr_parameter->IsNull())
            throw SQLExInvalidExecTree("the company of table '" + GetCorrelationName() + "' is not known");
        return compnr_parameter->GetInteger();
    }
    // Only a member reached by the set's iteration names a company.
    if (compnr_set.GetCompnr() < 0 || !compnr_set.Contains(compnr_set.GetCompnr()))
        throw SQLExInvalidExecTree("no company of table '" + GetCorrelationName() + "' is being read");
    return compnr_set.GetCompnr();
}

std::unique_ptr<SQLRowSource> SQLVTTable::DoCreateRS(const SQLVTCreateRSContext& context) const {
    SQLVTCreateRSContext own = context;
    own.tree_data = statement_data;
    std::unique_ptr<SQLRowSource> fetch;
    SQLRSSCValueExprRefPtr compnr_column;
    SQLSearchCondPtr role_condition;
    if (SQLParameter* supplier = compnr_set.GetParameter()) {
        // The company comes from the parameter at execution; the cloner above makes the leaf then. A table outside
        // the right side of the parameter's join has no cloner above it: its companies depend on each row of a
        // side it is read beside, which no plan can serve.
        if (!read_per_company(context, *supplier))
            throw SQLExSyntaxError("42I89", "Conflict or unsupported combination in compnr restrictions", 0);
        fetch = std::make_unique<SQLRSCompnrTable>(own, table_name, *supplier, index_hint.get());
        // Refers to the parameter rather than to a value, so the company column follows the
        // company being read.
        compnr_column = std::make_shared<SQLRSSCParameterRef>(supplier);
    } else {
        if (context.fetches == nullptr) throw SQLExUnsupported("a table leaf without a fetch provider");
        int32_t compnr = CompnrForTree();
        fetch = context.fetches->CreateFetch(table_name, compnr, index_hint.get(),
                                             {.session_id = context.session_id,
                                              .native = (context.mode & 0x10) != 0,
                                              .combo_allowed = context.combo_allowed != 0});
        if (context.role_conditions != nullptr) role_condition = context.role_conditions->Get(table_name, compnr, own);
        compnr_column = std::make_shared<SQLRSSCIntegerConst>(compnr);
    }
    // Counted before the fetch is moved away. With 6 fetched columns and no own UTC column, the
    // flag cuts this to 5, the timestamp constant takes position 5 and the company column position
    // 6; without the flag 6 columns pass and the company column is again at 6.
    int32_t passed = fetch->NumResultCols();
    SQLRSSCValueExprRefPtrList extra;
    if ((map_flags & kMapRcdUtcNull) != 0 && !schema->HasOwnUtcColumn()) {
        // Replaces the last fetched column and must be added before the company column, which has
        // to stay last.
        extra.push_back(std::make_shared<SQLRSSCTimestampConst>());
        --passed;
    }
    extra.push_back(std::move(compnr_column));
    std::unique_ptr<SQLRowSource> leaf =
        std::make_unique<SQLRSProjectExtension>(std::move(fetch), passed, std::move(extra));
    // Above the extension, so that a condition on the company-number column reads the column it names.
    if (role_condition != nullptr) leaf = std::make_unique<SQLRSFilter>(std::move(leaf), std::move(role_condition));
    return leaf;
}

void SQLVTTable::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) {
        log << "VTTable(" << sql_indent << sql_endl << "Id: " << id << sql_endl << "TableName: " << table_name
            << sql_endl << "Alias: " << (alias ? *alias : std::string("NULL")) << sql_endl
            << "ForUpdate: " << for_update << sql_endl << "Company_nr set: ";
    }
    // Runs with tracing off as well, like the two Print calls below; the flag guards just the text
    // written here.
    compnr_set.Print();
    if (tracing) log << sql_endl << "Company_nr set expression: ";
    compnr_set_expr->Print();
    if (tracing) log << sql_endl << "Schema: ";
    schema->Print();
    if (tracing) log << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
