// What an identifier becomes once name resolution has found its column: a reference to one column of a scope level,
// a reference to a company-number column, or, for a name that stands for several columns, a pseudo-column reference
// that carries one reference for each of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/expressions/value_expr_list.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

class SQLVTSCCompnrColumnRef;
class SQLVTTable;

/// The tables whose company number a company-number column stands for; not owned.
using SQLVTTableList = std::vector<SQLVTTable*>;

/// Column `column_id` of the scope level `level` steps out from the query that holds the reference (0 for the query
/// itself, -1 for the one around it), with a copy of the column's descriptor.
class SQLVTSCColumnRef : public SQLVTSCValueExpr {
public:
    SQLVTSCColumnRef(int32_t level, int32_t column_id, const ColumnDescriptor& descriptor)
        : level(level), column_id(column_id), descriptor(descriptor) {}

    int32_t GetLevel() const { return level; }
    int32_t GetColumnId() const { return column_id; }
    const ColumnDescriptor& GetDescriptor() const { return descriptor; }

    /// Itself for the column's type, for REAL over an INTEGER column and for ML STRING over a STRING column; 42T12
    /// otherwise.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(static_cast<uint32_t>(descriptor.type)); }
    /// ColumnRef(level,id).
    void Dump() const override;
    /// The first range that holds the id renumbers a reference of `level`.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Itself: the reference is what resolution made.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                     const SQLWhereUsedHook*, int32_t) override {
        return self;
    }
    /// 1 for an ML STRING column, else the column's depth.
    int32_t GetDepth() const override;
    bool IsColumnRef() const override { return true; }
    SQLVTSCColumnRef* AsColumnRef() override { return this; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsColumnRef(*this); }
    /// The same level and column, whatever the descriptors and whichever of the two reference classes.
    bool EqualsColumnRef(const SQLVTSCColumnRef& other) const override;

    virtual bool IsCompnrColumnRef() const { return false; }
    virtual SQLVTSCCompnrColumnRef* AsCompnrColumnRef() { return nullptr; }

protected:
    virtual const char* DumpWord() const { return "ColumnRef("; }

private:
    int32_t level;
    int32_t column_id;
    ColumnDescriptor descriptor;
};

/// A reference to the company-number column of one or more tables. Read for one known company, it becomes that
/// number.
class SQLVTSCCompnrColumnRef : public SQLVTSCColumnRef {
public:
    SQLVTSCCompnrColumnRef(int32_t level, int32_t column_id, const ColumnDescriptor& descriptor, SQLVTTableList tables)
        : SQLVTSCColumnRef(level, column_id, descriptor), tables(std::move(tables)) {}

    const SQLVTTableList& GetTables() const { return tables; }

    SQLVTSCValueExprPtr Clone() const override;
    /// Outside mode bit 0x10, the reference of one table read for one company is an integer constant of that
    /// company, unless an outer join extends the table's rows with NULLs; otherwise an evaluable company-number
    /// reference.
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    bool IsCompnrColumnRef() const override { return true; }
    SQLVTSCCompnrColumnRef* AsCompnrColumnRef() override { return this; }

private:
    const char* DumpWord() const override { return "CompnrColumnRef("; }

    SQLVTTableList tables;
};

/// A name that stands for several columns (a combined column), with one expression for each of its columns in the
/// combined column's order, until the enclosing construct takes them over. It is equal to nothing but itself, has
/// no type and writes nothing into the trace.
class SQLVTSCPseudoColumnRef : public SQLVTSCValueExpr {
public:
    SQLVTSCPseudoColumnRef(std::string name, SQLVTSCValueExprList elements)
        : name(std::move(name)), elements(std::move(elements)) {}

    const std::string& GetName() const { return name; }
    const SQLVTSCValueExprList& GetElements() const { return elements; }
    /// Hands the component expressions over; the reference keeps an empty list.
    SQLVTSCValueExprList ReleaseElements() { return std::move(elements); }
    /// Takes the first component out and lets `self`, which must be this reference, go with the other components.
    /// The list must not be empty.
    static SQLVTSCValueExprPtr TakeFirstElement(SQLVTSCValueExprPtr self);

    /// Never received: the components are taken over before types are decided.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// A whole copy, components included.
    SQLVTSCValueExprPtr Clone() const override;
    /// Never received.
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags&) override {}
    void Dump() const override {}
    void MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) override {}
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                     const SQLWhereUsedHook*, int32_t) override {
        return self;
    }
    bool IsPseudoColumnRef() const override { return true; }
    void CheckArrayUse() override {}

private:
    std::string name;
    SQLVTSCValueExprList elements;
};

/// Raises `state` with "Combined column '", the combined column's name and `tail`, at the operand's line, when
/// `operand` resolved to a combined column; where a single value must stand, a combined one is refused.
void sql_refuse_combined_column(const SQLVTSCValueExpr& operand, std::string_view state, std::string_view tail);

}  // namespace tarv
