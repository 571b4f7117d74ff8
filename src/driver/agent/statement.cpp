#include "driver/agent/statement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/agent/set_update.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/row_source.h"
#include "sql/wire/parameter.h"

namespace tarv::driver {
namespace {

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
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", value.GetType());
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
    : columnCount(columns), columnCodes(static_cast<size_t>(columns)), previous(static_cast<size_t>(columns)) {}

void SQLNetworkRowSet::Reset() {
    bytes.Reset();
    firstRow = true;
}

inline uint8_t SQLNetworkRowSet::PackValue(const SQLValueStore& value, const SQLValueStore& before) {
    const int32_t type = value.GetType();
    if (is_whole_number(type)) {
        // Most columns are numbers: they are packed here without the general comparison.
        if (value.IsNull()) return kNull;
        if (!firstRow && before.GetType() == type && !before.IsNull() && before.GetInteger() == value.GetInteger()) {
            return kSameAsBefore;
        }
        bytes.AddBs4(value.GetInteger());
        return kNewValue;
    }
    if (is_null(value)) return kNull;
    if (!firstRow && sql_same_value(value, before)) return kSameAsBefore;
    add_payload(bytes, value);
    return kNewValue;
}

void SQLNetworkRowSet::AddRow(std::span<SQLValueStore* const> values) {
    // The change codes lead the row, and are known only once its values are packed behind them: their place is
    // taken first and filled four columns at a time.
    const int32_t start = bytes.GetLength();
    const size_t columns = columnCodes.size();
    try {
        const int32_t codes_at = bytes.AddZeroMemory(static_cast<int32_t>((columns + 3) / 4));
        for (size_t first = 0; first < columns; first += 4) {
            uint8_t codes = 0;
            const size_t end = std::min(first + 4, columns);
            for (size_t i = first; i < end; ++i) {
                const uint8_t code = PackValue(*values[i], previous[i]);
                columnCodes[i] = code;
                codes |= static_cast<uint8_t>(code << (6 - 2 * (i - first)));
            }
            bytes.GetBuffer()[codes_at + static_cast<int32_t>(first / 4)] = codes;
        }
    } catch (...) {
        bytes.SetLength(start);
        throw;
    }
    // Only a packed row becomes the previous one; a value the same as before is there already.
    for (size_t i = 0; i < columns; ++i) {
        if (columnCodes[i] != kSameAsBefore) remember(previous[i], *values[i]);
    }
    firstRow = false;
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
