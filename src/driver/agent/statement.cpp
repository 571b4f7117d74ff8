#include "driver/agent/statement.h"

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
    : columnCount(columns),
      changeCodes(static_cast<size_t>((columns + 3) / 4)),
      columnCodes(static_cast<size_t>(columns)),
      previous(static_cast<size_t>(columns)) {}

void SQLNetworkRowSet::Reset() {
    bytes.Reset();
    firstRow = true;
}

void SQLNetworkRowSet::AddRow(std::span<SQLValueStore* const> values) {
    // The change codes lead the row, and are known only once its values are packed behind them: their place is
    // taken first and filled last.
    std::fill(changeCodes.begin(), changeCodes.end(), uint8_t{0});
    const int32_t start = bytes.GetLength();
    try {
        const int32_t codes_at = AddCodesPlace();
        for (size_t i = 0; i < columnCodes.size(); ++i) {
            const uint8_t code = PackValue(*values[i], previous[i]);
            columnCodes[i] = code;
            changeCodes[i / 4] |= static_cast<uint8_t>(code << (6 - 2 * (i % 4)));
        }
        uint8_t* codes = bytes.GetBuffer() + codes_at;
        for (size_t k = 0; k < changeCodes.size(); ++k) codes[k] = changeCodes[k];
    } catch (...) {
        bytes.SetLength(start);
        throw;
    }
    // Only a packed row becomes the previous one; a value the same as before is there already.
    for (size_t i = 0; i < columnCodes.size(); ++i) {
        if (columnCodes[i] != kSameAsBefore) remember(previous[i], *values[i]);
    }
    firstRow = false;
}

int32_t SQLNetworkRowSet::AddCodesPlace() {
    const auto size = static_cast<int32_t>(changeCodes.size());
    if (size <= UINT8_MAX) return bytes.AddZeroMemory(static_cast<uint8_t>(size));
    bytes.AddMemory(changeCodes.data(), size);
    return bytes.GetLength() - size;
}

uint8_t SQLNetworkRowSet::PackValue(const SQLValueStore& value, const SQLValueStore& before) {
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
