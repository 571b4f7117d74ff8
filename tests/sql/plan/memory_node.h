// A plan leaf over rows in memory, standing in for a table node in tests of the plan nodes above it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/base/logger.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/visitor.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/parse/scope.h"
#include "sql/support/rows.h"

namespace tarv::test {

/// Pushes a column scope level of its columns (correlation name `name`) when it is mapped and becomes a memory leaf
/// over its rows; it records what it was asked in `log`.
class MemoryNode final : public SQLVTNode {
public:
    MemoryNode(std::string name, std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows,
               std::vector<std::string>* log = nullptr)
        : name(std::move(name)), columns(std::move(columns)), rows(std::move(rows)), log(log) {}

    SQLVTNode* BuildRetryFilter(SQLVTreeData&, int32_t kind, SQLRetrySpecList& specs) override {
        Note("BuildRetryFilter" + std::to_string(kind));
        retry_specs = &specs;
        return this;
    }
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext&) const override {
        Note("CreateRS");
        return memory_table(columns, rows);
    }
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return &columns.at(static_cast<size_t>(column)); }
    int32_t GetNumCols() const override { return static_cast<int32_t>(columns.size()); }
    bool IsForUpdate() const override { return false; }
    void Dump() const override {
        SQLLogger& logger = SQLLogger::Instance();
        if (logger.GetFlags() != 0) logger << "Memory(" << name << ")" << sql_endl;
    }
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData&, uint32_t flags,
                                     const SQLWhereUsedHook*) override {
        Note("Map" + std::to_string(flags));
        std::vector<SQLVTColumnInfo> level;
        for (const ColumnDescriptor& column : columns)
            level.push_back({.correlation_name = name,
                             .descriptor = column,
                             .source_table = source,
                             .source_table_name = source != nullptr ? name : std::string(),
                             .source_column = column.name,
                             .null_kind = null_kind,
                             .null_reference = null_reference});
        scopes.Push(std::make_unique<SQLVTColumnScopeLevel>(std::move(level)));
        return self;
    }
    void CheckTypes() override {
        Note("CheckTypes");
        if (type_error) RaiseSyntaxError("42T01", "type");
    }
    void CheckArrayUse() override {
        Note("CheckArrayUse");
        if (array_error) RaiseSyntaxError("42I50", "array");
    }
    void CheckIntegrity() override { Note("CheckIntegrity"); }
    void SetIndexHintsOnTables(SQLVTIndexHintList&) override { Note("SetIndexHints"); }
    bool IsGroupByQuery() const override { return grouped; }

    std::string name;
    std::vector<ColumnDescriptor> columns;
    std::vector<SQLRow> rows;
    std::vector<std::string>* log;
    bool grouped = false;
    bool array_error = false;
    bool type_error = false;
    SQLRetrySpecList* retry_specs = nullptr;
    /// The table its columns name as their source; never used through the pointer.
    SQLVTTable* source = nullptr;
    /// How an empty reference leaves every column, and the key of that reference.
    int32_t null_kind = 0;
    SQLVTClearUnrefKeyRef null_reference;

private:
    void Note(const std::string& what) const {
        if (log != nullptr) log->push_back(name + ":" + what);
    }
};

/// Gives every column reference of a tree the descriptor of the column it reads, as the statement does before it
/// prepares a new execution tree.
class LookupDescriptors final : public SQLVisitor {
public:
    void Visit(SQLRSSCColumnRef& reference) override { reference.LookupColumnDescriptor(*this); }
};

/// The plan's execution tree, prepared, run once; its rows as text.
inline std::string run_plan(const SQLVTNode& plan, const SQLVTCreateRSContext& context = {}) {
    std::unique_ptr<SQLRowSource> tree = plan.CreateRS(context);
    LookupDescriptors lookup;
    tree->Accept(lookup);
    prepare_tree(*tree);
    return rows_text(run_tree(*tree));
}

}  // namespace tarv::test
