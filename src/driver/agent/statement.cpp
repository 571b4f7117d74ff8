#include "driver/agent/statement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "driver/agent/set_update.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/row_source.h"
#include "sql/wire/parameter.h"

namespace tarv::driver {
namespace {

/// The source that the internal errors of the row packing name.
constexpr const char* kRowSetSource = "\\db\\lib\\sql\\network\\sqlnetworkrowset";

void trace_tree(const char* title, SQLExecTree& tree) {
    SQLLogger& log = SQLLogger::Instance();
    if (!log.Traces(kSQLTraceExecTrees)) return;
    log << title << sql_endl;
    tree.PrintColumnDescriptors();
}

std::unique_ptr<SQLExecTree> make_tree(SQLAgentTree built) {
    switch (built.kind) {
        case SQLAgentTree::kQuery: return std::move(built.query);
        case SQLAgentTree::kDelete:
            return std::make_unique<SQLETQDBDelete>(built.table, built.compnr, std::move(built.condition));
        case SQLAgentTree::kUpdate:
            return std::make_unique<SQLETQDBUpdate>(built.table, built.compnr, std::move(built.columns),
                                                    std::move(built.values), std::move(built.condition));
    }
    throw SQLExUnknownNetWorkToken("Unexpected tree kind");
}

// The payload of one value, without a type token: the reader knows the column's type.
void add_payload(SQLTokenString& out, const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: out.AddBs4(value.GetInteger()); return;
        case QUARL_REAL: out.AddDouble(value.GetReal()); return;
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: out.AddBs8(value.GetTimestamp()); return;
        case QUARL_STRING:
        case QUARL_RAW:
        case QUARL_BLOB: out.AddMemory(value.GetData(), value.GetLength()); return;
        case QUARL_ML_STRING:
            out.AddMemory(value.GetLanguage());
            out.AddMemory(value.GetData(), value.GetLength());
            return;
        case QUARL_ARRAY:
            for (int32_t i = 0; i < value.GetCount(); ++i) add_payload(out, value.GetElement(i));
            return;
        default: sql_internal_error(kRowSetSource, __LINE__, "Unexpected type %d", value.GetType());
    }
}

/// The two-bit codes of a packed row.
enum ChangeCode : uint8_t { kNull = 1, kNewValue = 2, kSameAsBefore = 3 };

bool is_null(const SQLValueStore& value) {
    if (value.GetType() != QUARL_ARRAY) return value.IsNull();
    return value.GetCount() > 0 && value.GetElement(0).GetType() != QUARL_ARRAY && value.GetElement(0).IsNull();
}

bool is_whole_number(int32_t type) {
    return type == QUARL_INTEGER || type == QUARL_DATE || type == QUARL_INTERVAL_DAYS;
}

/// Room for `length` more bytes, which the caller writes into the buffer itself before it sets the length.
void make_room(SQLTokenString& bytes, int32_t length) {
    if (int64_t{bytes.GetLength()} + length > bytes.GetCapacity()) bytes.Grow(length);
}

/// Makes `before` hold `value`, as Assign does.
void remember(SQLValueStore& before, const SQLValueStore& value) {
    if (value.IsNull() && value.GetType() != QUARL_ARRAY) {
        before.SetNull();
        return;
    }
    switch (value.GetType()) {
        case QUARL_INTEGER: before.SetInteger(value.GetInteger()); return;
        case QUARL_DATE: before.SetDate(value.GetInteger()); return;
        case QUARL_INTERVAL_DAYS: before.SetIntervalDays(value.GetInteger()); return;
        default: before.Assign(value);
    }
}

}  // namespace

SQLNetAgentStatement::SQLNetAgentStatement(int32_t prepare_value, SQLTokenString& tokens)
    : prepareValue(prepare_value) {
    if (tokens.PeekTag() == SQLNWTtoken) {
        const int16_t first = tokens.PeekToken();
        hasResult = first != SQLNWTETDelete && first != SQLNWTETUpdate;
    }
    tree = make_tree(sql_agent_create_tree(tokens, prepare_value, parameters));
}

SQLNetAgentStatement::~SQLNetAgentStatement() = default;

void SQLNetAgentStatement::Optimize() {
    trace_tree("Execution tree before optimization:", *tree);
    SQLExecTree* root = tree->SimplifyTree();
    if (root != tree.get()) {
        // The old root took itself out of the tree it handed back.
        (void)tree.release();
        tree.reset(root);
    }
    trace_tree("Execution tree after optimization:", *tree);
}

void SQLNetAgentStatement::Prepare(int32_t statement_id) {
    SQLPrepareContext context(prepareValue, statement_id, 1);
    tree->Prepare(context);
}

void SQLNetAgentStatement::BindParam(int32_t id, const SQLValueStore& value) {
    SQLParameter* parameter = parameters.Find(id);
    if (parameter == nullptr) {
        char text[80];
        std::snprintf(text, sizeof text, "Unexpected ParamId %d in SQLNetAgentStatement::BindParam", id);
        throw SQLExUnknownNetWorkToken(text);
    }
    SQLParameter::CheckAssignable(*parameter, value);
}

int32_t SQLNetAgentStatement::Exec() {
    parameters.ForEach([](SQLParameter& parameter) {
        if (parameter.IsValueSet() || parameter.GetValueStore().GetType() != QUARL_UNDEFINED) return;
        parameter.GetValueStore().ChangeType(parameter.GetType());
        parameter.SetNull();
    });
    return tree->Exec();
}

SQLNetworkRowSet::SQLNetworkRowSet(int32_t columns)
    : columnCount(columns),
      heldRows(2 * static_cast<size_t>(columns), {kHeldInStore, 0}),
      held(heldRows.data()),
      next(heldRows.data() + columns),
      previous(static_cast<size_t>(columns)) {}

void SQLNetworkRowSet::Reset() {
    bytes.Reset();
    firstRow = true;
}

void SQLNetworkRowSet::AddRow(std::span<SQLValueStore* const> values) {
    // The change codes lead the row, and are known only once its values are packed behind them: their place is
    // taken first and filled four columns at a time. Most columns are whole numbers, which are compared with the
    // held ones and written here in place, in room made for the whole row at once; any other value goes through the
    // token string and is compared with its previous-row store.
    constexpr int32_t kWholeNumberItem = kTokenItemHead + 4;
    const int32_t start = bytes.GetLength();
    const auto columns = static_cast<uint32_t>(columnCount);
    const uint32_t code_bytes = (columns + 3) / 4;
    // Codes that a memory item cannot hold are refused, as any memory item over its bound is.
    if (code_bytes > kMaxMemoryItem) throw SQLExDEStringDataRightTruncation();
    const uint32_t codes_at = static_cast<uint32_t>(start) + kTokenItemHead + kMemoryLengthSize;
    make_room(bytes,
              static_cast<int32_t>(kTokenItemHead + kMemoryLengthSize + code_bytes + columns * kWholeNumberItem));
    uint8_t* out = bytes.GetBuffer();
    out[start] = SQLNWTmemory;
    store_little_endian(out + start + kTokenItemHead, static_cast<uint16_t>(code_bytes));
    uint32_t at = codes_at + code_bytes;
    bool other_types = false;
    // Kept apart from the members, which every byte written might otherwise change for the compiler.
    const bool first_row = firstRow;
    const Held* const held_row = held;
    Held* const next_row = next;
    try {
        uint32_t codes = 0;
        for (uint32_t i = 0; i < columns; ++i) {
            const SQLValueStore& value = *values[i];
            const int32_t type = value.GetType();
            uint32_t code;
            if (!is_whole_number(type)) {
                bytes.SetLength(static_cast<int32_t>(at));
                code = PackValue(value, i);
                make_room(bytes, static_cast<int32_t>((columns - i - 1) * kWholeNumberItem));
                out = bytes.GetBuffer();
                at = static_cast<uint32_t>(bytes.GetLength());
                next_row[i] = {kHeldInStore, static_cast<int32_t>(code)};
                other_types = true;
            } else if (value.IsNull()) {
                code = kNull;
                next_row[i] = {kHeldNull, 0};
            } else {
                const int32_t number = value.GetInteger();
                if (!first_row && held_row[i].type == type && held_row[i].number == number) {
                    code = kSameAsBefore;
                } else {
                    code = kNewValue;
                    out[at] = SQLNWTbs4;
                    store_little_endian(out + at + kTokenItemHead, number);
                    at += kWholeNumberItem;
                }
                next_row[i] = {type, number};
            }
            codes = codes << 2 | code;
            if (i % 4 == 3) {
                out[codes_at + i / 4] = static_cast<uint8_t>(codes);
                codes = 0;
            }
        }
        // The last byte's unused pairs stay 0.
        if (const uint32_t rest = columns % 4; rest != 0)
            out[codes_at + columns / 4] = static_cast<uint8_t>(codes << (2 * (4 - rest)));
    } catch (...) {
        bytes.SetLength(start);
        throw;
    }
    bytes.SetLength(static_cast<int32_t>(at));
    // Only a packed row becomes the previous one; a value the same as before is in its store already.
    std::swap(held, next);
    if (!other_types) {
        firstRow = false;
        return;
    }
    for (uint32_t i = 0; i < columns; ++i) {
        if (held[i].type == kHeldInStore && held[i].number != kSameAsBefore) remember(previous[i], *values[i]);
    }
    firstRow = false;
}

uint8_t SQLNetworkRowSet::PackValue(const SQLValueStore& value, uint32_t column) {
    if (is_null(value)) return kNull;
    // A value held as a whole number or a NULL is not one of another type.
    if (!firstRow && held[column].type == kHeldInStore && sql_same_value(value, previous[column])) return kSameAsBefore;
    add_payload(bytes, value);
    return kNewValue;
}

bool sql_same_value(const SQLValueStore& left, const SQLValueStore& right) {
    if (left.IsNull() != right.IsNull()) return false;
    if (left.GetType() != right.GetType()) return false;
    switch (left.GetType()) {
        case QUARL_ARRAY:
            if (left.GetCount() != right.GetCount()) return false;
            for (int32_t i = 0; i < left.GetCount(); ++i) {
                if (!sql_same_value(left.GetElement(i), right.GetElement(i))) return false;
            }
            return true;
        default: break;
    }
    if (left.IsNull()) return true;
    switch (left.GetType()) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: return left.GetInteger() == right.GetInteger();
        case QUARL_REAL: {
            const double a = left.GetReal(), b = right.GetReal();
            return std::memcmp(&a, &b, sizeof a) == 0;
        }
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return left.GetTimestamp() == right.GetTimestamp();
        case QUARL_ML_STRING:
            if (left.GetLanguage() != right.GetLanguage()) return false;
            return left.GetBytes() == right.GetBytes();
        case QUARL_STRING:
        case QUARL_RAW:
        case QUARL_BLOB: return left.GetBytes() == right.GetBytes();
        default: return false;
    }
}

}  // namespace tarv::driver
