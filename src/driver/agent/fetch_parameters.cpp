/*
 * Collects the places where engine values enter a query's bind variables, and copies the present
 * values there before an execution. The Add and Take methods fill four lists, which Mark and
 * Restore can cut back after a failed attempt. ResolveValueStores must then look up the value
 * stores, since Bind reads outer references and substring operands through the pointers it sets.
 * Substring bounds are evaluated and clipped to the text on the way, so that the query receives a
 * start and length that lie within it.
 */
#include "driver/agent/fetch_parameters.h"

#include <algorithm>
#include <iterator>

#include "driver/framework/query/query_table.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/visitors/session_visitors.h"
#include "sql/wire/parameter.h"

namespace tarv::driver {
namespace {

constexpr int32_t kTablesPerLetter = 10;

template <class T>
void move_behind(std::vector<T>& to, std::vector<T>& from) {
    // The sources are emptied afterwards, so that no moved-from entry, such as a null unique_ptr,
    // stays behind to be bound.
    std::ranges::move(from, std::back_inserter(to));
    from.clear();
}

/// Whether a substring's text is a column of the row, whose length is that of its descriptor.
bool reads_column(const SQLRSSCValueExpr& operand) {
    return operand.IsColumnRef() || dynamic_cast<const SQLRSSCIndexing*>(&operand) != nullptr;
}

/// A value as the database compares it: numbers, days and seconds in place, texts and raw data by their bytes.
qp_value bound_value(const SQLValueStore& value) {
    // Tested before the type, because a NULL needs none of the typed getters below.
    if (value.IsNullValue()) return qp_value::null();
    switch (value.GetType()) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: return qp_value::of(value.GetInteger());
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return qp_value::of(static_cast<int32_t>(value.GetTimestamp()));
        case QUARL_STRING:
        case QUARL_RAW: return qp_value::of(value.GetBytes());
        case QUARL_REAL: return qp_value::of(qp_double{value.GetReal()});
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", static_cast<int>(value.GetType()));
    }
}

/// The start and length that a substring of `length` characters takes from `start` on, as the database counts them.
void clip_substring(int32_t text_length, int32_t& start, int32_t& length) {
    // A negative length passes through with its start unchanged, and is left for the database to
    // judge.
    if (length < 0) return;
    // The range lies wholly behind or before the text. With 10 characters, start 11 does, and so
    // does start -3 with length 3, as -3 + 3 is below 1; both become start 1, length 0.
    if (start > text_length || start + length < 1) {
        start = 1;
        length = 0;
        return;
    }
    // Positions before the first character use up length. Start -1 with length 5 covers -1 to 3,
    // so length becomes 5 - 2 = 3 and start 1.
    if (start < 1) {
        length += start - 1;
        start = 1;
    }
    // The end is cut at the text's: start 8 with length 5 in 10 characters leaves min(5, 3) = 3.
    length = std::min(length, text_length - start + 1);
}

void bind_substring(SQLSubstrParams2QPSBinds& bind) {
    int32_t text_length = 0;
    // A column's length comes from its descriptor, because its value is not yet read when the
    // bounds are bound. Another text is evaluated here for its actual length.
    if (reads_column(*bind.string)) {
        text_length = bind.string->GetColumnDescriptor().length;
    } else {
        bind.string->Evaluate();
        if (bind.stringValue->IsNullValue()) return;
        text_length = bind.stringValue->GetLength();
    }
    bind.start->Evaluate();
    if (bind.length) bind.length->Evaluate();
    // A NULL in either bound makes both variables NULL, so the clipping below works on integers
    // alone.
    const bool null = bind.startValue->IsNullValue() || (bind.length && bind.lengthValue->IsNullValue());
    if (null) {
        bind.startVariable->holder->assign(qp_value::null());
        if (bind.lengthVariable) bind.lengthVariable->holder->assign(qp_value::null());
        return;
    }
    int32_t start = bind.startValue->GetInteger();
    // Without a length the substring runs to the end: start 4 of 10 characters gives 7. A start
    // behind the end would give a negative number, which max turns into 0.
    int32_t length = bind.length ? bind.lengthValue->GetInteger() : std::max(text_length - start + 1, 0);
    clip_substring(text_length, start, length);
    bind.startVariable->holder->assign(qp_value::of(start));
    if (bind.lengthVariable) bind.lengthVariable->holder->assign(qp_value::of(length));
}

}  // namespace

void SQLRSFetchParameters::AddParamBind(SQLParameter& parameter, qps_bind_var& variable, bool fixed) {
    paramBinds.push_back(std::make_unique<SQLRSValueBind>(parameter, variable, fixed));
}

// The variable is kept by address and must outlive this set or the entry. Its value store stays
// null until ResolveValueStores.
void SQLRSFetchParameters::AddOuterRefBind(int32_t nesting, int32_t column, qps_bind_var& variable) {
    outerRefBinds.push_back({nesting, column, &variable, nullptr});
}

void SQLRSFetchParameters::AddSubstrBind(SQLRSSCValueExprRefPtr string, SQLRSSCValueExprRefPtr start,
                                         SQLRSSCValueExprRefPtr length, qps_bind_var& startVariable,
                                         qps_bind_var* lengthVariable) {
    SQLSubstrParams2QPSBinds bind;
    bind.string = std::move(string);
    bind.start = std::move(start);
    bind.length = std::move(length);
    bind.startVariable = &startVariable;
    bind.lengthVariable = lengthVariable;
    substrBinds.push_back(std::move(bind));
}

void SQLRSFetchParameters::AddTable(qps_table& table) {
    tables.push_back(&table);
}

// Apart from TakeBinds, so that a caller can take over tables and binds separately.
void SQLRSFetchParameters::TakeTables(SQLRSFetchParameters& other) {
    move_behind(tables, other.tables);
}

void SQLRSFetchParameters::TakeBinds(SQLRSFetchParameters& other) {
    move_behind(paramBinds, other.paramBinds);
    // The other's conditions come along with their variables, which are bound here from now on.
    move_behind(outerRefBinds, other.outerRefBinds);
    move_behind(substrBinds, other.substrBinds);
}

// One set of marks is kept: a second Mark replaces the first, so attempts cannot be nested on the
// same object.
void SQLRSFetchParameters::Mark() {
    marks = {paramBinds.size(), outerRefBinds.size(), tables.size(), substrBinds.size()};
    marked = true;
}

void SQLRSFetchParameters::Restore() {
    if (!marked) sql_internal_error(__FILE__, __LINE__, "SQLRSFetchParameters::Restore without Mark");
    // The minimum keeps resize from growing a list. If another set has taken the binds since Mark,
    // 3 marked entries may now be 0, and growing back to 3 would add null binds.
    paramBinds.resize(std::min(paramBinds.size(), marks[0]));
    outerRefBinds.resize(std::min(outerRefBinds.size(), marks[1]));
    tables.resize(std::min(tables.size(), marks[2]));
    substrBinds.resize(std::min(substrBinds.size(), marks[3]));
}

void SQLRSFetchParameters::ResolveValueStores(SQLPrepareContext& context) {
    for (SQLOuterCRef2QPSBind& bind : outerRefBinds) {
        // The nesting is negative and counts outwards in the context's stack. A missing store
        // stops the preparation here, since Bind dereferences it without a test.
        bind.value = context.GetStack().Get(bind.nesting, bind.column);
        if (bind.value == nullptr) {
            sql_internal_error(__FILE__, __LINE__, "Outer reference (%d,%d) not found", bind.nesting, bind.column);
        }
    }
    for (size_t number = 0; number < tables.size(); ++number) {
        qps_table& table = *tables[number];
        // Numbers start at 1 while aliases count from 0: the first table is number 1 and "a0", the
        // eleventh is number 11 and "b0".
        table.number = static_cast<int>(number) + 1;
        table.alias = {static_cast<char>('a' + number / kTablesPerLetter),
                       static_cast<char>('0' + number % kTablesPerLetter)};
    }
    for (SQLSubstrParams2QPSBinds& bind : substrBinds) {
        // A column operand gets no store; bind_substring makes the same test and does not ask for
        // one.
        if (!reads_column(*bind.string)) bind.stringValue = bind.string->GetValueStore(context);
        bind.startValue = bind.start->GetValueStore(context);
        if (bind.length) bind.lengthValue = bind.length->GetValueStore(context);
    }
}

void SQLRSFetchParameters::AttachSubstrOperands(int32_t session) {
    SQLAttachVisitor visitor(session);
    for (SQLSubstrParams2QPSBinds& bind : substrBinds) {
        for (const auto& operand : {bind.string, bind.start, bind.length}) {
            // The length may be empty, hence the test; the same holds when detaching and
            // resetting.
            if (operand) operand->Accept(visitor);
        }
    }
}

void SQLRSFetchParameters::DetachSubstrOperands() {
    SQLDetachVisitor visitor;
    for (SQLSubstrParams2QPSBinds& bind : substrBinds) {
        for (const auto& operand : {bind.string, bind.start, bind.length}) {
            if (operand) operand->Accept(visitor);
        }
    }
}

void SQLRSFetchParameters::ResetSubstrOperands() {
    for (SQLSubstrParams2QPSBinds& bind : substrBinds) {
        for (const auto& operand : {bind.start, bind.string, bind.length}) {
            if (operand) operand->Reset();
        }
    }
}

void SQLRSFetchParameters::PrepareParamBinds() {
    for (const auto& bind : paramBinds) bind->Reshape();
}

bool SQLRSFetchParameters::HasOuterReferences(int32_t levels) const {
    // With levels 1, nesting -1 gives 0 and counts; with levels 2 it gives 1 and does not, while
    // nesting -2 does.
    return std::ranges::any_of(outerRefBinds,
                               [levels](const SQLOuterCRef2QPSBind& bind) { return bind.nesting + levels <= 0; });
}

bool SQLRSFetchParameters::IsIndependent(int32_t levels) const {
    return paramBinds.empty() && !HasOuterReferences(levels);
}

bool SQLRSFetchParameters::GetBoundStores(std::vector<const SQLValueStore*>& stores) const {
    // Both refusals come before the first append, so on false the caller's list is unchanged.
    if (!substrBinds.empty()) return false;
    if (std::ranges::any_of(outerRefBinds, [](const SQLOuterCRef2QPSBind& bind) { return bind.value == nullptr; }))
        return false;
    for (const auto& bind : paramBinds) stores.push_back(&bind->GetParameter().GetValueStore());
    for (const SQLOuterCRef2QPSBind& bind : outerRefBinds) stores.push_back(bind.value);
    return true;
}

// ResolveValueStores must have run before. Substring operands are evaluated here, so they must be
// attached by then.
void SQLRSFetchParameters::Bind() {
    for (const auto& bind : paramBinds) bind->Copy();
    for (const SQLOuterCRef2QPSBind& bind : outerRefBinds) bind.variable->holder->assign(bound_value(*bind.value));
    for (SQLSubstrParams2QPSBinds& bind : substrBinds) bind_substring(bind);
}

void SQLRSFetchParameters::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "Parameters (" << static_cast<uint32_t>(paramBinds.size()) << "):" << sql_endl << sql_indent;
    for (const auto& bind : paramBinds) {
        bind->GetParameter().Print();
        log << sql_endl;
    }
    log << sql_unindent << "Outer references (" << static_cast<uint32_t>(outerRefBinds.size()) << "):" << sql_endl
        << sql_indent;
    for (const SQLOuterCRef2QPSBind& bind : outerRefBinds) {
        log << "ColumnRef(" << static_cast<uint32_t>(bind.nesting) << "," << static_cast<uint32_t>(bind.column) << ")"
            << sql_endl;
        // Before ResolveValueStores there is no store yet; the reference is then logged without a
        // value.
        if (bind.value == nullptr) continue;
        log << "ValueStore(";
        bind.value->Print();
        log << ")" << sql_endl;
    }
    log << sql_unindent << "Tables (" << static_cast<uint32_t>(tables.size()) << "):" << sql_endl << sql_indent;
    for (const qps_table* table : tables) log << table->name.view() << sql_endl;
    log << sql_unindent;
}

}  // namespace tarv::driver
