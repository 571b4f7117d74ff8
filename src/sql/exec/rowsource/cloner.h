// The inner side of a company-number join: one prepared copy of a template sub-tree for each set of company numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/base/hash_table.h"
#include "sql/exec/row_source.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLParameter;

/// The key of a copy: the company numbers of the parameters in order, then the data language.
using SQLClonerKey = std::vector<int32_t>;

/// Hashes a key by the CRC-32 of its integers, each as four little-endian bytes.
struct SQLClonerKeyHash {
    size_t operator()(const SQLClonerKey& key) const;
};

/// Stands for a sub-tree that reads tables whose company numbers come from parameters. The sub-tree is a template
/// that is never prepared, attached or executed: each `Exec` takes the parameters' current values and the data
/// language as a key and runs the copy made for that key, which the template's `DoClone` with the parameter list
/// builds (its company-number tables then read the tables of those companies); each copy is simplified, optimised,
/// prepared and attached once and kept for as long as the cloner lives. Each fetched row is copied into the
/// cloner's own value stores, so a parent binds to stable addresses whichever copy runs.
///
/// A NULL company number, or one outside 0 to 999, which names no company, runs nothing: the fetches answer 0.
/// Every attach walk attaches the kept copies to its session, so a copy never runs in the session of an earlier
/// transaction. The cloner owns the template and the copies, not the parameters.
class SQLRSCloner : public SQLRowSource {
public:
    SQLRSCloner(std::unique_ptr<SQLRowSource> input, std::vector<SQLParameter*> parameters,
                SQLParameter* language_parameter);
    ~SQLRSCloner() override;

    SQLRowSource& GetInput() const { return *input; }
    const std::vector<SQLParameter*>& GetParameters() const { return parameters; }
    SQLParameter* GetLanguageParameter() const { return language_parameter; }
    /// The kept copies and the table's look-ups and hits.
    size_t CopyCount() const { return clones.Count(); }
    int32_t CopyLookups() const { return clones.GetLookups(); }
    int32_t CopyHits() const { return clones.GetHits(); }
    /// The copy that runs now, or null.
    SQLRowSource* CurrentCopy() const { return current_clone.get(); }

    /// The attach walk's visit: later copies are attached to `session`, and so is every copy kept so far.
    void AttachCopies(int32_t session);
    /// The detach walk's visit: every copy is detached.
    void sql_detach_all();

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    /// Itself: each copy is optimised when it is built.
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override {}
    /// The template goes under a hints operator with a copy of `hints`.
    void PushHints(const SQLHints* hints) override;
    /// The template goes under a filter with `condition`; nothing comes back in `rest`.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    /// The template goes under a projection that shares the list's expressions; the list and `distinct` stay.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override;
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    /// The parent's record goes to the input unchanged: its columns are this operator's.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    int32_t GetRSType() override { return kRSCloner; }
    /// A cloner over the template's copy, with the same parameters; no copy is carried over.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    // DoPrepare keeps a copy of the prepare info for the copies and makes one value store per result column; the
    // template is not prepared. DoSetMaxRows is refused: a row limit cannot reach the copies. AcceptChildren makes
    // the cloner visit, then puts the cloner on the visitor's stack; neither the template nor a copy is visited.
    SQL_ROW_SOURCE_OPERATIONS;

private:
    /// The key of the parameters' current values; none when a company number is NULL or names no company.
    std::optional<SQLClonerKey> CurrentKey() const;
    /// Stores the current copy in the table when the table does not hold it yet; none is current afterwards.
    void LeaveCurrentCopy();
    /// Builds, simplifies, prepares and attaches the copy for `key` and keeps it in the table.
    void BuildCopy(const SQLClonerKey& key);

    std::unique_ptr<SQLRowSource> input;
    std::shared_ptr<SQLRowSource> current_clone;
    std::optional<SQLClonerKey> current_key;
    bool current_stored = false;
    SQLHashTable<SQLClonerKey, std::shared_ptr<SQLRowSource>, SQLClonerKeyHash> clones;
    std::vector<SQLParameter*> parameters;
    SQLParameter* language_parameter;
    bool null_key = false;
    std::vector<SQLValueStore> value_stores;
    std::unique_ptr<SQLRSPrepareInfo> prepare_context;
    int32_t session = 0;
};

}  // namespace tarv
