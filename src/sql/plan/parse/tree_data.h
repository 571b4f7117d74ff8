// The per-statement context in which a plan is built and kept.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/plan/parse/retry_specs.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/parameter.h"
#include "sql/wire/set_size.h"

namespace tarv {

class SQLVTNode;
class SQLVTTable;

/// One result column's select target: its name, or none, and whether the column is derived.
struct SQLVTNamedItem {
    std::optional<std::string> name;
    int32_t derived = 0;
};
using SQLVTNamedItems = std::vector<SQLVTNamedItem>;

/// A table whose columns a "*" select item expanded.
struct SQLSelectStarTable {
    int32_t table_id = 0;
    std::string table_name;
    int32_t for_update = 0;
};
using SQLSelectStarTables = std::list<SQLSelectStarTable>;

/// The statement's tree data: the parameters that the statement supplies itself, what the analysis of its plan
/// found (company-number and join parameters, retry data, select targets, select-star tables) and every table node.
/// It owns its parameters; it owns no plan node.
class SQLVTreeData {
public:
    enum StatementType : int32_t { kSelect = 0, kUpdate = 1, kDelete = 2 };

    SQLVTreeData();
    SQLVTreeData(const SQLVTreeData&) = delete;
    SQLVTreeData& operator=(const SQLVTreeData&) = delete;
    ~SQLVTreeData();

    StatementType statement_type = kSelect;

    /// The company parameter, made on first use as an INTEGER; each call counts one more user.
    SQLParameter& GetCompanyParameter();
    void ReleaseCompanyParameter() { --company_parameter_uses; }
    /// The company parameter while it has users, else null.
    SQLParameter* GetUsedCompanyParameter() const;
    /// GetCompanyParameter for `table`, which then reads the company through it.
    void NewTableParameter(SQLVTTable& table);

    SQLLanguageParameter& GetLanguageParameter() { return language_parameter; }
    /// Set when an expression reads the language parameter, as the texts of multi-language columns do.
    int32_t language_used = 0;

    /// Appends `parameter` unless one with its id is there; not owned.
    void AddCompnrParameter(SQLParameter& parameter);
    const std::vector<SQLParameter*>& GetCompnrParameters() const { return compnr_parameters; }
    void AddJoinParameter(std::unique_ptr<SQLParameter> parameter);
    const std::vector<std::unique_ptr<SQLParameter>>& GetJoinParameters() const { return join_parameters; }
    /// Forgets the values of the join parameters.
    void ResetJoinParameters();

    /// The current-date (DATE), current-timestamp and transaction-time (TIMESTAMP) parameters, made on first use.
    SQLParameter& GetDateParameter();
    SQLParameter& GetUtcTimeParameter();
    SQLParameter& GetTransactionTimeParameter();
    /// The same while the statement uses them, else null.
    SQLParameter* GetUsedDateParameter() const { return date_parameter.get(); }
    SQLParameter* GetUsedUtcTimeParameter() const { return utc_time_parameter.get(); }
    SQLParameter* GetUsedTransactionTimeParameter() const { return transaction_time_parameter.get(); }

    /// The parameter of that name, made on its first use; without a name, a new parameter every time.
    SQLParameter& GetNamedParameter(std::optional<std::string> name);
    /// Every parameter that the statement text names or places, in order of first use: one for each name and one
    /// for each positional parameter.
    struct NamedParameter {
        std::optional<std::string> name;
        std::unique_ptr<SQLParameter> parameter;
    };
    const std::list<NamedParameter>& GetNamedParameters() const { return named_parameters; }

    /// The most rows the statement delivers: a constant or a parameter; none without an AS SET clause.
    void SetSetSize(int32_t constant) { set_size.emplace(constant); }
    void SetSetSizeParameter(SQLParameter& parameter) { set_size.emplace(parameter); }
    const std::optional<SQLSetSize>& GetSetSize() const { return set_size; }

    /// The descriptors of a query's result columns, which the prepare step fills.
    void SetResultDescriptors(std::vector<ColumnDescriptor> descriptors) {
        result_descriptors = std::move(descriptors);
    }
    const std::vector<ColumnDescriptor>& GetResultDescriptors() const { return result_descriptors; }

    /// Evaluates the company-number set expressions of all tables until none changes (at most one round per
    /// table) and leaves each table's minimal set in it. Join parameters count as unknown. Traced under 0x1000.
    void CalculateMinimalTableCompnrSets();
    /// The check of ANSI parse mode that the statement's tables are either all restricted to companies or none is:
    /// computes the minimal sets (where no parameter has a value yet, a table restricted by a company-number
    /// parameter or join counts as restricted) and raises 42I89 at the first restricted table when another one is
    /// unrestricted. The sets stay as computed.
    void CheckAnsiCompnrRestrictions();

    /// The retry data of a RETRY clause: the filter that the sort input built (not owned), the keys and the kind.
    void SetRetryData(SQLVTNode* filter, std::unique_ptr<SQLRetrySpecList> specs, int32_t kind);
    SQLVTNode* GetRetryFilter() const { return retry_filter; }
    SQLRetrySpecList* GetRetrySpecs() const { return retry_specs.get(); }
    std::unique_ptr<SQLRetrySpecList> ReleaseRetrySpecs() { return std::move(retry_specs); }
    int32_t GetRetryKind() const { return retry_kind; }

    /// Replaces the select targets by an empty array.
    void NewNameArray();
    void AddNamedItem(std::optional<std::string> name, int32_t derived);
    const SQLVTNamedItem& GetNamedItem(int32_t index) const { return named_items->at(static_cast<size_t>(index)); }
    std::shared_ptr<SQLVTNamedItems> GetNamedItems() const { return named_items; }
    void SetNamedItems(std::shared_ptr<SQLVTNamedItems> items) { named_items = std::move(items); }
    /// "[i] name" a line per entry, "<NULL>" for no name, " (derived)" for a derived column.
    void PrintNamedItems() const;

    void NewSelectStarTableList();
    void AddSelectStarTable(int32_t table_id, std::string_view table_name, int32_t for_update);
    bool HasTableEntries(int32_t table_id) const;
    std::shared_ptr<SQLSelectStarTables> GetSelectStarTables() const { return select_star_tables; }
    void SetSelectStarTables(std::shared_ptr<SQLSelectStarTables> tables) { select_star_tables = std::move(tables); }

    /// Every table node of the statement in order of creation; not owned.
    void AddTable(SQLVTTable& table) { tables.push_back(&table); }
    void RemoveLastTable() { tables.pop_back(); }
    void RemoveAllTables() { tables.clear(); }
    const std::vector<SQLVTTable*>& GetTables() const { return tables; }

private:
    std::unique_ptr<SQLParameter> company_parameter;
    SQLLanguageParameter language_parameter;
    int32_t company_parameter_uses = 0;
    std::vector<SQLParameter*> compnr_parameters;
    std::vector<std::unique_ptr<SQLParameter>> join_parameters;
    std::unique_ptr<SQLParameter> date_parameter;
    std::unique_ptr<SQLParameter> utc_time_parameter;
    std::unique_ptr<SQLParameter> transaction_time_parameter;
    std::list<NamedParameter> named_parameters;
    std::optional<SQLSetSize> set_size;
    std::vector<ColumnDescriptor> result_descriptors;
    SQLVTNode* retry_filter = nullptr;
    std::unique_ptr<SQLRetrySpecList> retry_specs;
    int32_t retry_kind = 0;
    std::shared_ptr<SQLVTNamedItems> named_items = std::make_shared<SQLVTNamedItems>();
    std::shared_ptr<SQLSelectStarTables> select_star_tables;
    std::vector<SQLVTTable*> tables;
};

}  // namespace tarv
