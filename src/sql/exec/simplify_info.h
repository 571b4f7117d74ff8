// The record that the simplification pass hands from an operator to its input: which of the input's columns are
// still needed, in which data languages, and how the input renumbered its columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sql/base/skip_list.h"
#include "sql/exec/tree_lists.h"

namespace tarv {

class SQLRowSource;
class SQLRSSCValueExpr;
class SQLRSSCSearchCond;

/// What is needed of one column: bit i of `languages` for the values of data language i (63 the undetermined
/// language), and `langInd` 1 when the column's language indicator is read.
struct LanguageUsage {
    uint64_t languages = 0;
    int32_t langInd = 0;

    /// The union of both sets; the indicator stays needed once it is.
    void Merge(const LanguageUsage& other);
};

/// Bits 0 to L-1, L being the number of data languages of the process (1 when data languages are not used).
uint64_t sql_full_language_set();

/// A function object from an int to an int.
template <class Argument, class Result>
class UnaryFunction {
public:
    virtual ~UnaryFunction() = default;
    virtual Result operator()(Argument value) const = 0;
};

/// Adds `delta`: how a usage map shifts its column ids.
class Increment final : public UnaryFunction<int, int> {
public:
    explicit Increment(int32_t delta) : delta(delta) {}
    int operator()(int value) const override { return value + delta; }

private:
    int32_t delta;
};

/// The needed columns of one row source, in ascending column-id order. Entries are only added, split off and
/// merged back, never removed one by one. The map's own cursor walks it (`First`, `Next`); the cursor's entry is
/// read through `ColumnId` and `Usage`, which require a current entry.
class ColumnUsageInfo {
public:
    using List = SkipList<int32_t, LanguageUsage>;

    ColumnUsageInfo();
    ColumnUsageInfo(const ColumnUsageInfo&) = delete;
    ColumnUsageInfo& operator=(const ColumnUsageInfo&) = delete;
    ~ColumnUsageInfo();

    /// Inserts the column, or merges `usage` into the column's entry.
    void Add(int32_t column, LanguageUsage usage);
    /// Whether an entry is current afterwards.
    bool First();
    bool Next();
    int32_t ColumnId() const;
    const LanguageUsage& Usage() const;

    /// Moves every entry whose id is `n` or more into a new map, with `n` subtracted from its id.
    std::unique_ptr<ColumnUsageInfo> Split(int32_t n);
    /// Appends the entries of `other`, with `offset` added to their ids, behind this map's last entry; every
    /// shifted id must lie above this map's ids, which is not checked.
    void Merge(int32_t offset, std::unique_ptr<ColumnUsageInfo> other);

    /// The column's language set; 0 when the column is not in the map.
    uint64_t Languages(int32_t column) const;
    bool Contains(int32_t column) const;
    bool Empty() const;

    /// "ColumnUsageInfo: " and the entries, then the end of the line.
    void Print() const;

private:
    explicit ColumnUsageInfo(std::unique_ptr<List> list);

    std::unique_ptr<List> list;
    std::unique_ptr<SkipListIterator<int32_t, LanguageUsage>> cursor;
};

/// The simplification record from a parent to its child. The parent writes `Usage` before the call; the child
/// writes `Mapping` (entry i the new id of its former column i, -1 for a dropped one; empty when nothing was
/// renumbered). The creator owns the record.
class SQLRSSimplifyInfo {
public:
    SQLRSSimplifyInfo();
    explicit SQLRSSimplifyInfo(std::unique_ptr<ColumnUsageInfo> usage);
    SQLRSSimplifyInfo(const SQLRSSimplifyInfo&) = delete;
    SQLRSSimplifyInfo& operator=(const SQLRSSimplifyInfo&) = delete;
    ~SQLRSSimplifyInfo();

    ColumnUsageInfo& Usage() { return *usage; }
    const ColumnUsageInfo& Usage() const { return *usage; }
    std::vector<int32_t>& Mapping() { return mapping; }
    const std::vector<int32_t>& Mapping() const { return mapping; }

    /// The column's language set in the usage; 0 when it is not there.
    uint64_t GetLanguages(int32_t column) const { return usage->Languages(column); }

    /// The record of a second input whose columns start at `n`: the usage entries from `n` on, renumbered from 0,
    /// and an empty mapping.
    std::unique_ptr<SQLRSSimplifyInfo> Split(int32_t n);
    /// Takes the usage of a record split off at `offset` back and destroys that record; its mapping is not read.
    void Merge(int32_t offset, std::unique_ptr<SQLRSSimplifyInfo> other);

    /// "SQLRSSimplifyInfo:", then one level deeper the usage and, when there is one, the mapping.
    void Print() const;

private:
    std::unique_ptr<ColumnUsageInfo> usage;
    std::vector<int32_t> mapping;
};

/// The walk of a parent's usage beside an operator's own output columns, which the operators that compute their
/// columns make. Without a record, or in the keep-all mode, every column is requested in every language.
class SQLUsageWalk {
public:
    SQLUsageWalk(SQLRSSimplifyInfo* info, bool keepAll);

    /// Moves on to `column`, which is the previous column plus one (0 at first); whether the parent needs it.
    bool Requests(int32_t column);
    /// The id that the parent asks for next, -1 when it asks for no more; meaningful only with a record.
    int32_t RequestedId() const { return requested; }
    /// The language set of the requested column.
    uint64_t Languages() const { return languages; }

private:
    void Take();

    ColumnUsageInfo* usage = nullptr;
    bool pending = false;  // an entry of the usage is current
    int32_t requested = -1;
    uint64_t languages;
};

/// Simplifies `child` with `info` and puts what answers in its place; the old child has then detached that and
/// deleted itself.
void sql_simplify_child(std::unique_ptr<SQLRowSource>& child, SQLRSSimplifyInfo* info);

/// Adds every column of the operator's input that `condition` reads to the record's usage, in every language. Without
/// a record nothing is recorded, but the condition's subqueries are simplified all the same.
void sql_collect_condition_usage(SQLRSSCSearchCond& condition, SQLRSSimplifyInfo* info);

/// Sets the column id of every reference of `expression` to its own input (level 0) to the mapping's entry for
/// it. References to outer queries stay.
void sql_renumber_column_refs(SQLRSSCValueExpr& expression, const std::vector<int32_t>& mapping);
void sql_renumber_column_refs(SQLRSSCSearchCond& condition, const std::vector<int32_t>& mapping);
/// The same for references that `GetColumnRefs` collected at level 0 in the local mode, perhaps from several
/// expressions; a reference listed twice, as expressions shared by two holders give, is renumbered once.
void sql_renumber_column_refs(const pSQLRSSCColumnRefList& references, const std::vector<int32_t>& mapping);
/// The mapping's entry for `column`; a column beyond the mapping keeps its id.
int32_t sql_mapped_column(const std::vector<int32_t>& mapping, int32_t column);

/// With the simplification trace on: "[n]NAME: SQLRSSimplifyInfo (ADDRESS) (WHERE)", then ": " and the record's
/// print when there is a record.
void sql_trace_simplify(const SQLRowSource& source, std::string_view class_name, const SQLRSSimplifyInfo* info,
                        std::string_view where);

}  // namespace tarv
