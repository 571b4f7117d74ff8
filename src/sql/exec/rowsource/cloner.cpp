/*
 * Runs a template sub-tree through copies, one for each combination of company numbers and data
 * language. DoPrepare only stores the prepare info and sizes the value stores, and the attach walk
 * stores the session; BuildCopy needs both when DoExec meets a new key. DoExec forms the key from
 * the parameters, then reuses the current copy, finds a stored one or builds one, and the fetch,
 * skip and break calls go to the copy it left current. What the optimiser pushes down lands in the
 * template, so it reaches only copies built afterwards.
 */
#include "sql/exec/rowsource/cloner.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"
#include "sql/exec/visitors/session_visitors.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

// Room for 27 keys gives the table its 97 buckets.
constexpr int32_t kCopyTableSize = 27;
// Upper bound of CurrentKey's range check: 999 still makes a key, 1000 makes none.
constexpr int32_t kHighestCompnr = 999;

[[noreturn]] void refused(int line, const char* operation) {
    sql_internal_error(__FILE__, line, "Unexpected message SQLRSCloner::%s", operation);
}

}  // namespace

size_t SQLClonerKeyHash::operator()(const SQLClonerKey& key) const {
    std::string bytes;
    bytes.reserve(key.size() * 4);
    // The shift works on the unsigned value, because the language at the end of the key is not
    // range-checked and may be negative. The value 258 adds the bytes 2, 1, 0, 0.
    for (const int32_t value : key)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>(static_cast<uint32_t>(value) >> shift));
    return sql_hash_string_crc32(bytes);
}

SQLRSCloner::SQLRSCloner(std::unique_ptr<SQLRowSource> input, std::vector<SQLParameter*> parameters,
                         SQLParameter* language_parameter)
    : input(std::move(input)),
      clones(kCopyTableSize),
      parameters(std::move(parameters)),
      language_parameter(language_parameter) {}

SQLRSCloner::~SQLRSCloner() {
    input.reset();
    value_stores.clear();
    prepare_context.reset();
    current_clone.reset();
}

void SQLRSCloner::AttachCopies(int32_t to) {
    session = to;
    // A current copy that the table could not take is attached by itself, since the walk over the
    // table would miss it. A stored one is left to that walk, so that it is not attached twice.
    if (current_clone != nullptr && !current_stored) current_clone->Attach(to);
    clones.ForEach([&](const SQLClonerKey&, std::shared_ptr<SQLRowSource>& copy) { copy->Attach(to); });
}

void SQLRSCloner::sql_detach_all() {
    SQLDetachVisitor detach;
    if (current_clone != nullptr && !current_stored) current_clone->Accept(detach);
    clones.ForEach([&](const SQLClonerKey&, std::shared_ptr<SQLRowSource>& copy) {
        // Each copy is a tree of its own and gets a new visitor, so nothing gathered in one walk
        // carries over into the next.
        SQLDetachVisitor each;
        copy->Accept(each);
    });
}

void SQLRSCloner::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    input->GetColumnRefs(level, mode, list);
}

int32_t SQLRSCloner::RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) {
    sql_unexpected_message("SQLRSCloner", "RejectsAllOnNullifiedCols");
}

void SQLRSCloner::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                      const pSQLParameterList& references) {
    input->CRefs2ParameterRefs(level, columns, references);
}

SQLRowSource* SQLRSCloner::Optimize(const SQLHints*, SQLEnclosingCondList*) {
    return this;
}

void SQLRSCloner::PushHints(const SQLHints* hints) {
    if (hints == nullptr) return;
    input = std::make_unique<SQLRSHints>(std::move(input), *hints);
}

SQLRowSource* SQLRSCloner::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    input = std::make_unique<SQLRSFilter>(std::move(input), std::move(condition));
    rest.reset();
    return this;
}

SQLRowSource* SQLRSCloner::PullFilter(SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSCloner", "PullFilter");
}

SQLRowSource* SQLRSCloner::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSCloner", "PullNullify");
}

int32_t SQLRSCloner::PushSort(SQLSortSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSCloner", "PushSort");
}

SQLRowSource* SQLRSCloner::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSCloner", "PushGroup");
}

SQLRowSource* SQLRSCloner::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    input = std::make_unique<SQLRSProject>(std::move(input), SQLRSSCValueExprRefPtrList(projection), distinct);
    return this;
}

int32_t SQLRSCloner::RowSetIsPrepared() {
    sql_unexpected_message("SQLRSCloner", "RowSetIsPrepared");
}

SQLRowSource* SQLRSCloner::CombineJoin(const SQLDatabaseInstance*&, int32_t&, SQLEnclosingCondList*, int32_t&) {
    sql_unexpected_message("SQLRSCloner", "CombineJoin");
}

std::unique_ptr<SQLRowSource> SQLRSCloner::DoClone(SQLCloneContext context) {
    std::unique_ptr<SQLRowSource> copy = input->DoClone(context);
    return std::make_unique<SQLRSCloner>(std::move(copy), parameters, language_parameter);
}

void SQLRSCloner::DoPrepare(SQLRSPrepareInfo& info) {
    // Copies are built later, during DoExec, so the info is cloned to be still at hand when
    // BuildCopy prepares one.
    prepare_context = info.Clone();
    // DoGetValueStoreAddr hands out addresses into this vector, so its size must not change while
    // a parent is bound to them.
    value_stores = std::vector<SQLValueStore>(static_cast<size_t>(input->NumResultCols()));
}

int32_t SQLRSCloner::DoNumResultCols() {
    return input->NumResultCols();
}

ColumnDescriptor* SQLRSCloner::DoGetColumnDescriptor(int32_t column) {
    return input->GetColumnDescriptor(column);
}

SQLValueStore* SQLRSCloner::DoGetValueStoreAddr(int32_t column) {
    return &value_stores[static_cast<size_t>(column)];
}

void SQLRSCloner::DoSetMaxRows(int32_t) {
    refused(__LINE__, "DoSetMaxRows");
}

// Parameters holding 100 and 200 with language 2 give the key {100, 200, 2}. The order of the
// parameters counts: 200 and 100 make another key and so another copy.
std::optional<SQLClonerKey> SQLRSCloner::CurrentKey() const {
    SQLClonerKey key;
    key.reserve(parameters.size() + 1);
    for (const SQLParameter* parameter : parameters) {
        if (parameter->IsNull()) return std::nullopt;
        const int32_t compnr = parameter->GetInteger();
        if (compnr < 0 || compnr > kHighestCompnr) return std::nullopt;
        key.push_back(compnr);
    }
    // Without a language parameter the last place is 0, so the keys of one cloner all have the
    // same length.
    key.push_back(language_parameter != nullptr ? language_parameter->GetInteger() : 0);
    return key;
}

void SQLRSCloner::LeaveCurrentCopy() {
    // A copy is still unstored here when the Insert in BuildCopy failed. It gets one more try
    // while its key is known, before both are cleared.
    if (current_clone != nullptr && !current_stored) {
        try {
            clones.Insert(*current_key, current_clone);
        } catch (...) {
            // The copy is dropped; the key builds it again when it comes back.
        }
    }
    current_clone.reset();
    current_key.reset();
    current_stored = false;
}

void SQLRSCloner::BuildCopy(const SQLClonerKey& key) {
    SQLLogger& log = SQLLogger::Instance();
    // The parameters must still hold the values that made `key`, because the copy is tied to their
    // companies while it is cloned.
    std::unique_ptr<SQLRowSource> copy = input->DoClone(&parameters);
    if (log.Traces(kSQLTraceExecTrees)) {
        log << "Clone: ";
        copy->PrintColumnDescriptors();
    }
    SQLRowSource* root = copy->SimplifyTree();
    if (root != copy.get()) {
        // The old root took itself out of the tree it handed back.
        (void)copy.release();
        copy.reset(root);
    }
    if (log.Traces(kSQLTraceExecTrees)) {
        log << "Clone (opt): ";
        copy->PrintColumnDescriptors();
    }
    // Preparing waits until the tree has its final shape and root. The copy is attached here with
    // the session saved by the last AttachCopies, as it did not exist when that walk ran.
    copy->Prepare(*prepare_context);
    copy->Attach(session);
    current_clone = std::move(copy);
    current_key = key;
    // The copy is already current and can run whether or not the table takes it. A failed Insert
    // only leaves current_stored false, which makes the attach and detach walks and
    // LeaveCurrentCopy treat the copy separately.
    try {
        clones.Insert(key, current_clone);
        current_stored = true;
    } catch (...) {
        current_stored = false;
    }
}

void SQLRSCloner::DoExec() {
    null_key = false;
    std::optional<SQLClonerKey> key = CurrentKey();
    if (!key) {
        // The current copy and its key stay as they are, so the company numbers 100, NULL, 100 run
        // the same copy twice with no look-up in between.
        null_key = true;
        return;
    }
    if (!current_key || *current_key != *key) {
        LeaveCurrentCopy();
        try {
            // Find throws for a key it does not hold, so current_stored becomes true only after a
            // hit. On a miss it is still false from LeaveCurrentCopy when BuildCopy starts.
            current_clone = clones.Find(*key);
            current_stored = true;
        } catch (const HashExNotExists&) {
            BuildCopy(*key);
        }
    }
    // The copy is executed again even when the key has not changed, since the key covers only
    // company numbers and language and not other values the sub-tree may depend on.
    current_clone->Exec();
}

int32_t SQLRSCloner::DoFetch() {
    if (null_key || current_clone == nullptr) return 0;
    const int32_t result = current_clone->Fetch();
    // Only a delivered row is copied. Any other result is passed on, and the stores keep the
    // values of the row before.
    if (result > 0) {
        for (size_t column = 0; column < value_stores.size(); ++column)
            value_stores[column].Assign(*current_clone->GetValueStoreAddr(static_cast<int32_t>(column)));
    }
    return result;
}

int32_t SQLRSCloner::DoSkipRows(int32_t rows) {
    if (null_key || current_clone == nullptr) return 0;
    return current_clone->SkipRows(rows);
}

void SQLRSCloner::DoBreak() {
    if (null_key || current_clone == nullptr) return;
    current_clone->Break();
}

void SQLRSCloner::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSCloner(" << sql_endl << sql_indent << "CompnrParameters: ";
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (i != 0) log << ",";
        parameters[i]->Print();
    }
    log << sql_endl;
    input->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSCloner::AcceptChildren(SQLVisitor& visitor) {
    visitor.Visit(*this);
    visitor.PushRowSource(*this);
}

SQLRowSource* SQLRSCloner::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSCloner", info, "in");
    // Only the template is fitted to the parent's record. A copy made later starts from that
    // result and is simplified once more by itself in BuildCopy.
    sql_simplify_child(input, info);
    sql_trace_simplify(*this, "SQLRSCloner", info, "out");
    return this;
}

}  // namespace tarv
