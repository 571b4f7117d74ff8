/*
 * Keeps what the analysis of a statement gathers: parameters, company-number sets of the tables,
 * named items and the tables behind select stars. Typed parameters are made on first request and
 * then shared, so repeated requests get the same object. The company-number sets are worked out by
 * repeated passes over the tables, and the ANSI check starts by running that calculation itself.
 */
#include "sql/plan/parse/tree_data.h"

#include <algorithm>

#include "sql/base/logger.h"
#include "sql/plan/nodes/table.h"

namespace tarv {

namespace {

// The type is set only on creation; a later call gets the existing parameter whatever type it
// passes.
SQLParameter& typed_parameter(std::unique_ptr<SQLParameter>& parameter, int32_t type) {
    if (parameter == nullptr) {
        parameter = std::make_unique<SQLParameter>();
        parameter->SetType(type, 0, 1);
    }
    return *parameter;
}

}  // namespace

SQLVTreeData::SQLVTreeData() = default;

SQLVTreeData::~SQLVTreeData() = default;

SQLParameter& SQLVTreeData::GetCompanyParameter() {
    // The count lets GetUsedCompanyParameter() answer null until someone has asked for the
    // parameter.
    ++company_parameter_uses;
    return typed_parameter(company_parameter, QUARL_INTEGER);
}

SQLParameter* SQLVTreeData::GetUsedCompanyParameter() const {
    return company_parameter_uses > 0 ? company_parameter.get() : nullptr;
}

void SQLVTreeData::NewTableParameter(SQLVTTable& table) {
    table.NewTableParameter(*this);
}

namespace {

constexpr int32_t kTraceCompnrSets = 0x1000;

void trace_table(SQLLogger& log, SQLVTTable& table) {
    log << "    " << table.GetTableName();
    // The alias is shown only when it differs from the table name.
    if (table.GetAlias() && *table.GetAlias() != table.GetTableName()) log << " " << *table.GetAlias();
    log << " (id " << table.GetId() << "): " << sql_endl << "      expr: ";
    SQLVTCompnrSetExprRef expression = table.GetCompnrSetExpr();
    expression->Print();
    log << sql_endl << "      set : ";
    SQLVTCompnrSet value;
    expression->Evaluate(value).Print();
    log << sql_endl;
}

}  // namespace

// Starts with every set unrestricted and evaluates the expressions until a pass changes nothing.
// New sets are stored at once, so later tables in the same pass can already see them. The number
// of passes is limited to the number of tables: three tables get at most three. Without tables
// nothing is evaluated.
void SQLVTreeData::CalculateMinimalTableCompnrSets() {
    SQLVTCompnrSet unrestricted;
    unrestricted.SetAll();
    for (SQLVTTable* table : tables) table->SetCompnrSet(unrestricted);
    // Values that an earlier calculation left in the join parameters must not flow into this one.
    ResetJoinParameters();
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = (log.GetFlags() & kTraceCompnrSets) != 0;
    if (tracing) log << "SQLVTreeData::CalculateMinimalTableCompnrSets:" << sql_endl;
    for (size_t iteration = 0; iteration < tables.size(); ++iteration) {
        if (tracing) log << "  iteration " << static_cast<int32_t>(iteration) << sql_endl;
        bool changed = false;
        for (SQLVTTable* table : tables) {
            SQLVTCompnrSet value;
            table->GetCompnrSetExpr()->Evaluate(value);
            // Compared before the new set is stored, as the old one is lost afterwards. One
            // difference is enough, so later comparisons in the pass are skipped.
            if (!changed && !(value == table->GetCompnrSet())) changed = true;
            table->SetCompnrSet(value);
            if (tracing) trace_table(log, *table);
        }
        if (!changed) break;
    }
}

void SQLVTreeData::CheckAnsiCompnrRestrictions() {
    CalculateMinimalTableCompnrSets();
    const SQLVTTable* restricted = nullptr;
    const SQLVTTable* unrestricted = nullptr;
    for (const SQLVTTable* table : tables) {
        // A reference to one of the two pointers, so that the assignment below records the first
        // table of its group.
        const SQLVTTable*& first =
            table->GetCompnrSet().Contains(SQLVTCompnrSet::kUnrestrictedBit) ? unrestricted : restricted;
        if (first == nullptr) first = table;
    }
    // Only a mixture is refused; tables that are all restricted or all unrestricted pass, and so
    // does a single table.
    if (restricted == nullptr || unrestricted == nullptr) return;
    restricted->RaiseSyntaxError("42I89", "The company_nr column of '" + restricted->GetCorrelationName() +
                                              "' is restricted, while the company_nr column of '" +
                                              unrestricted->GetCorrelationName() +
                                              "' is not restricted, which is not allowed in ANSI parse mode");
}

// Parameters count as the same when their ids match. The list keeps the address, so the parameter
// must outlive its use here.
void SQLVTreeData::AddCompnrParameter(SQLParameter& parameter) {
    bool known = std::any_of(compnr_parameters.begin(), compnr_parameters.end(),
                             [&](const SQLParameter* other) { return other->GetId() == parameter.GetId(); });
    if (!known) compnr_parameters.push_back(&parameter);
}

void SQLVTreeData::AddJoinParameter(std::unique_ptr<SQLParameter> parameter) {
    join_parameters.push_back(std::move(parameter));
}

// Clears the values but keeps the parameters, so pointers to them remain valid.
void SQLVTreeData::ResetJoinParameters() {
    for (std::unique_ptr<SQLParameter>& parameter : join_parameters) parameter->ClearValueSet();
}

SQLParameter& SQLVTreeData::GetDateParameter() {
    return typed_parameter(date_parameter, QUARL_DATE);
}

SQLParameter& SQLVTreeData::GetUtcTimeParameter() {
    return typed_parameter(utc_time_parameter, QUARL_TIMESTAMP);
}

SQLParameter& SQLVTreeData::GetTransactionTimeParameter() {
    return typed_parameter(transaction_time_parameter, QUARL_TIMESTAMP);
}

// A known name gives the parameter made earlier; a call without a name makes a new one each time.
// Each parameter has its own allocation, so the returned reference survives growth of the list.
SQLParameter& SQLVTreeData::GetNamedParameter(std::optional<std::string> name) {
    if (name.has_value()) {
        for (NamedParameter& entry : named_parameters)
            if (entry.name == name) return *entry.parameter;
    }
    named_parameters.push_back({std::move(name), std::make_unique<SQLParameter>()});
    return *named_parameters.back().parameter;
}

void SQLVTreeData::SetRetryData(SQLVTNode* filter, std::unique_ptr<SQLRetrySpecList> specs, int32_t kind) {
    retry_filter = filter;
    retry_specs = std::move(specs);
    retry_kind = kind;
}

void SQLVTreeData::NewNameArray() {
    // A new list replaces the pointer instead of being cleared, so whoever shares the previous
    // list keeps its contents.
    named_items = std::make_shared<SQLVTNamedItems>();
}

void SQLVTreeData::AddNamedItem(std::optional<std::string> name, int32_t derived) {
    // Needs a list from NewNameArray(); unlike AddSelectStarTable(), this does not create one.
    named_items->push_back({std::move(name), derived});
}

void SQLVTreeData::PrintNamedItems() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    for (size_t index = 0; index < named_items->size(); ++index) {
        const SQLVTNamedItem& item = (*named_items)[index];
        log << "[" << static_cast<int32_t>(index) << "] " << (item.name ? *item.name : std::string("<NULL>"));
        if (item.derived != 0) log << " (derived)";
        log << sql_endl;
    }
}

void SQLVTreeData::NewSelectStarTableList() {
    select_star_tables = std::make_shared<SQLSelectStarTables>();
}

void SQLVTreeData::AddSelectStarTable(int32_t table_id, std::string_view table_name, int32_t for_update) {
    if (select_star_tables == nullptr) NewSelectStarTableList();
    select_star_tables->push_back({table_id, std::string(table_name), for_update});
}

bool SQLVTreeData::HasTableEntries(int32_t table_id) const {
    // No list yet means no entries.
    if (select_star_tables == nullptr) return false;
    return std::any_of(select_star_tables->begin(), select_star_tables->end(),
                       [&](const SQLSelectStarTable& entry) { return entry.table_id == table_id; });
}

}  // namespace tarv
