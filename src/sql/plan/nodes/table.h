// The leaf of every plan: one table of the data dictionary as one query reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sql/client/compnr_set.h"
#include "sql/client/schema.h"
#include "sql/exec/hints.h"
#include "sql/plan/nodes/node.h"

namespace tarv {

class SQLParameter;

/// A table with its correlation name, its schema, its company-number set and the expression that restricts it, an
/// optional index hint and a FOR UPDATE mark. Its columns are the schema's, then the company-number pseudo column
/// ("company_nr" after a mapping in ANSI mode, else "_compnr"). Parents restrict its companies, the multi-join
/// hands it its index hint, and each execution tree reads it for one company through the context's fetch provider.
class SQLVTTable : public SQLVTNode {
public:
    /// The schema comes from the schema cache; an unknown table throws SQLSchemaExNotExists and no node is made.
    SQLVTTable(std::string table_name, std::optional<std::string> alias);
    ~SQLVTTable() override;

    bool IsTable() const override { return true; }
    SQLVTTable* AsTable() override { return this; }
    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    /// The leaf for the company the set names (the company parameter's value while the set holds the session's
    /// current company, else the set's cursor), filtered by the roles' data permissions, extended by the
    /// company-number column (and a null "rcd_utc" first, with mapping flag 0x100 and no real column of it).
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    int32_t GetNumCols() const override { return schema->GetNumCols() + 1; }
    bool IsForUpdate() const override { return for_update; }
    void Dump() const override;
    /// Pushes a table scope level of this table alone; a table is never replaced.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override {}
    void CheckArrayUse() override {}
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override;
    bool IsGroupByQuery() const override { return false; }
    virtual bool IsBaseTable() const { return true; }
    virtual SQLVTTable* AsBaseTable() { return this; }

    const std::string& GetTableName() const { return table_name; }
    const std::optional<std::string>& GetAlias() const { return alias; }
    /// The alias when one was given, else the table name.
    const std::string& GetCorrelationName() const { return alias ? *alias : table_name; }
    const SQLIndexHint* GetIndexHint() const { return index_hint.get(); }
    SQLVTCompnrSetExprRef GetCompnrSetExpr() const { return compnr_set_expr; }
    SQLVTCompnrSet& GetCompnrSet() { return compnr_set; }
    const SQLVTCompnrSet& GetCompnrSet() const { return compnr_set; }
    /// A copy of `set`'s bits and parameter.
    void SetCompnrSet(const SQLVTCompnrSet& set) { compnr_set = set; }
    bool HasUtcColumn() const { return schema->HasOwnUtcColumn(); }
    const SQLSchema& GetSchema() const { return *schema; }
    uint32_t GetId() const { return id; }
    uint32_t GetMapFlags() const { return map_flags; }
    SQLParameter* GetCompnrParameter() const { return compnr_parameter; }
    void SetForUpdate() { for_update = true; }
    /// An outer join fills this table's columns with NULLs where its other side has no match, so a row of it can
    /// read NULL in the company-number column whatever companies the table is read for.
    void SetNullExtended() { null_extended = true; }
    bool IsNullExtended() const { return null_extended; }

    bool IsCompnrColumn(int32_t column) const { return column == schema->GetNumCols(); }
    /// The schema column of exactly that name, else the pseudo column under the spelling of the last mapping's
    /// mode; -1 when neither.
    int32_t FindColumnIndex(std::string_view name) const;
    /// The companies are further restricted to `restriction`: the expression becomes the intersection of the
    /// current one and it.
    void RestrictCompnrSet(SQLVTCompnrSetExprRef restriction);
    /// Keeps `hint` after checking it: a second hint raises 42I45, an index number the table lacks 42I44; the
    /// table keeps no hint after either error.
    void SetIndexHint(std::unique_ptr<SQLIndexHint> hint);
    /// The table reads the statement's company parameter, which the tree data makes on its first use.
    void NewTableParameter(SQLVTreeData& data);

private:
    int32_t CompnrForTree() const;

    SQLVTreeData* statement_data = nullptr;
    uint32_t map_flags = 0;
    std::string table_name;
    std::optional<std::string> alias;
    SQLParameter* compnr_parameter = nullptr;
    SQLVTCompnrSet compnr_set;
    SQLVTCompnrSetExprRef compnr_set_expr;
    SQLSchemaPtr schema;
    bool for_update = false;
    bool null_extended = false;
    std::unique_ptr<SQLIndexHint> index_hint;
    uint32_t id;
    ColumnDescriptor compnr_descriptor;
};

}  // namespace tarv
