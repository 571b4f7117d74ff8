/*
 * Implements a row source over rows held in memory, for tests of execution trees. DoExec selects
 * row positions, either all or those whose key column equals the key parameter; DoFetch then
 * copies one row after another into the stores of current, and DoBreak drops the selection. Tests
 * can plan failures for single calls and read counters of executions, fetches, breaks and lookups.
 * Fetching or skipping without an execution fails the running test.
 */
#include "sql/support/memory_fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sql/base/logger.h"
#include "sql/exec/visitor.h"
#include "sql/wire/parameter.h"

namespace tarv::test {

namespace {

// The leading kind character keeps values of different types apart, even if their bytes are the
// same.
template <class T>
std::string bytes_of(char kind, T value) {
    std::string key(1, kind);
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
    return key;
}

/// Values that compare equal have the same key, as the value store compares them: numbers as doubles, strings
/// without their trailing blanks. Null for a value that no index holds.
std::optional<std::string> index_key(const SQLValueStore& value) {
    if (value.IsNullValue()) return std::nullopt;
    switch (value.GetType()) {
        case QUARL_INTEGER:
        case QUARL_REAL: {
            const double number = value.GetNumber();
            // Minus zero equals zero but has other bytes, so both get the key of 0.0. Integers and
            // reals share the kind 'n': 1 and 1.0 meet in one key.
            return bytes_of('n', number == 0 ? 0.0 : number);
        }
        case QUARL_DATE: return bytes_of('d', value.GetDate());
        case QUARL_INTERVAL_DAYS: return bytes_of('i', value.GetIntervalDays());
        case QUARL_TIMESTAMP: return bytes_of('t', value.GetTimestamp());
        case QUARL_INTERVAL_SECONDS: return bytes_of('s', value.GetIntervalSeconds());
        case QUARL_STRING: {
            std::string_view text = value.GetBytes();
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            return "c" + std::string(text);
        }
        case QUARL_RAW:
        case QUARL_BLOB: return "r" + std::string(value.GetBytes());
        default: return std::nullopt;
    }
}

}  // namespace

// current is sized through this->, as the parameter of the same name has been moved from by then.
// This relies on descriptors being declared before current.
SQLRSMemoryFetch::SQLRSMemoryFetch(std::vector<ColumnDescriptor> descriptors, std::vector<SQLRow> rows)
    : descriptors(std::move(descriptors)), rows(std::move(rows)), current(this->descriptors.size()) {
    for (const SQLRow& row : this->rows) EXPECT_EQ(row.size(), this->descriptors.size()) << "a row of the leaf";
}

// Only the address is kept, so the parameter must outlive its use here. Its value is read at each
// DoExec.
void SQLRSMemoryFetch::SetKey(int32_t column, SQLParameter& parameter) {
    keyColumn = column;
    keyParameter = &parameter;
    BuildIndex();
}

void SQLRSMemoryFetch::AddRow(SQLRow row) {
    EXPECT_EQ(row.size(), descriptors.size()) << "a row of the leaf";
    rows.push_back(std::move(row));
    // The index is rebuilt, but an execution under way keeps its selection and does not see the
    // new row.
    if (keyColumn) BuildIndex();
}

void SQLRSMemoryFetch::BuildIndex() {
    index.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (std::optional<std::string> key = index_key(rows[i][static_cast<size_t>(*keyColumn)])) {
            index.emplace(std::move(*key), static_cast<int32_t>(i));
        }
    }
}

// Fetches are counted from 1 and anew in each execution: with 2, the second DoFetch throws. The
// plan stays in force for later executions.
void SQLRSMemoryFetch::FailFetch(int32_t fetch, SQLException failure) {
    fetch_failure_at = fetch;
    fetch_failure = std::move(failure);
}

int32_t SQLRSMemoryFetch::OperatesOnThisDBInstance(const SQLDatabaseInstance& instance) {
    return database->IsSame(instance) ? 1 : 0;
}

void SQLRSMemoryFetch::FailIfAsked(Call call) {
    std::exception_ptr& failure = failures[static_cast<size_t>(call)];
    if (!failure) return;
    // Taken out before it is thrown, so a planned failure strikes once and the next call of that
    // kind succeeds.
    std::exception_ptr thrown = std::move(failure);
    failure = nullptr;
    std::rethrow_exception(thrown);
}

void SQLRSMemoryFetch::AttachLeaf(int32_t to) {
    FailIfAsked(Call::kAttach);
    session = to;
    attached = true;
}

void SQLRSMemoryFetch::DetachLeaf() {
    FailIfAsked(Call::kDetach);
    attached = false;
}

void SQLRSMemoryFetch::GetParameters(pSQLParameterList& parameters) {
    if (keyParameter != nullptr) parameters.push_back(keyParameter);
}

std::unique_ptr<SQLRowSource> SQLRSMemoryFetch::DoClone(SQLCloneContext) {
    // The copy has its own rows and index but shares the key parameter. Counters and planned
    // failures are not carried over.
    auto copy = std::make_unique<SQLRSMemoryFetch>(descriptors, rows);
    if (keyParameter != nullptr) copy->SetKey(*keyColumn, *keyParameter);
    copy->database = database->Clone();
    return copy;
}

void SQLRSMemoryFetch::DoPrepare(SQLRSPrepareInfo&) {
    FailIfAsked(Call::kPrepare);
    // The stores are reset in place, so addresses handed out earlier by DoGetValueStoreAddr remain
    // valid.
    for (SQLValueStore& store : current) store = SQLValueStore();
}

ColumnDescriptor* SQLRSMemoryFetch::DoGetColumnDescriptor(int32_t column) {
    return &descriptors.at(static_cast<size_t>(column));
}

SQLValueStore* SQLRSMemoryFetch::DoGetValueStoreAddr(int32_t column) {
    return &current.at(static_cast<size_t>(column));
}

std::vector<int32_t> SQLRSMemoryFetch::Selection() const {
    std::vector<int32_t> chosen;
    if (keyParameter == nullptr) {
        chosen.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) chosen[i] = static_cast<int32_t>(i);
        return chosen;
    }
    ++lookups;
    const SQLValueStore& key = keyParameter->GetValueStore();
    const std::optional<std::string> hashed = index_key(key);
    // A null key selects nothing, just as rows with a null key are not in the index.
    if (!hashed) return chosen;
    const auto [first, last] = index.equal_range(*hashed);
    for (auto entry = first; entry != last; ++entry) {
        const SQLValueStore& value = rows[static_cast<size_t>(entry->second)][static_cast<size_t>(*keyColumn)];
        // The index only narrows the search; Compare decides. Large integers, for example, can
        // share a key once turned into doubles.
        if (SQLValueStore::Compare(value, key, kCompEqual) == kTruthTrue) chosen.push_back(entry->second);
    }
    // Puts the matches back into the order of the rows, whatever order the index gives.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void SQLRSMemoryFetch::DoExec() {
    // Comes first, so that a failed execution is not counted and leaves the previous selection
    // untouched.
    FailIfAsked(Call::kExec);
    ++executions;
    selected = Selection();
    position = 0;
    executing = true;
    fetchesThisExecution = 0;
}

int32_t SQLRSMemoryFetch::DoFetch() {
    ++fetches;
    if (!executing) {
        ADD_FAILURE() << "leaf [" << GetNumber() << "] fetched without an execution";
        return 0;
    }
    if (fetch_failure && ++fetchesThisExecution == fetch_failure_at) throw *fetch_failure;
    if (position >= selected.size()) return 0;
    const SQLRow& row = rows[static_cast<size_t>(selected[position++])];
    for (size_t i = 0; i < current.size(); ++i) current[i].Assign(row[i]);
    return 1;
}

int32_t SQLRSMemoryFetch::DoSkipRows(int32_t count) {
    if (!executing) {
        ADD_FAILURE() << "leaf [" << GetNumber() << "] skipped without an execution";
        return 0;
    }
    // With 5 rows selected and 1 read, a count of 10 skips 4. position never exceeds the size, so
    // the subtraction cannot wrap.
    const size_t skipped = std::min(static_cast<size_t>(count), selected.size() - position);
    position += skipped;
    return static_cast<int32_t>(skipped);
}

void SQLRSMemoryFetch::DoBreak() {
    ++breaks;
    executing = false;
    selected.clear();
    position = 0;
}

void SQLRSMemoryFetch::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSMemoryFetch(" << sql_endl << sql_indent;
    log << "Rows: " << static_cast<int32_t>(rows.size()) << sql_endl;
    if (keyParameter != nullptr) log << "Key column: " << *keyColumn << sql_endl;
    log << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv::test
