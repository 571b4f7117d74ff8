/*
 * Builds typed values and in-memory leaves for tests, drives a row-source tree through its calls
 * and turns what it delivers into text. A tree goes through prepare_tree first and then run_tree,
 * which executes it and collects copies of its rows until Fetch answers 0. The text functions work
 * from row to value to array element, so that two result sets can be compared as strings.
 */
#include "sql/support/rows.h"

#include "sql/base/exceptions.h"

#include <cstdio>

#include "sql/exec/prepare_info.h"

namespace tarv::test {

SQLValueStore sql_integer(int32_t value) {
    SQLValueStore store;
    store.SetInteger(value);
    return store;
}

SQLValueStore sql_real(double value) {
    SQLValueStore store;
    store.SetReal(value);
    return store;
}

SQLValueStore sql_string(std::string_view text) {
    SQLValueStore store;
    store.SetString(text);
    return store;
}

SQLValueStore sql_date(int32_t day_number) {
    SQLValueStore store;
    store.SetDate(day_number);
    return store;
}

SQLValueStore sql_timestamp(int64_t seconds) {
    SQLValueStore store;
    store.SetTimestamp(seconds);
    return store;
}

// The type goes in before the null flag, so the NULL still has a type.
SQLValueStore sql_null(int32_t type) {
    SQLValueStore store;
    store.ChangeType(type);
    store.SetNull();
    return store;
}

ColumnDescriptor sql_column(std::string name, int32_t type, int32_t length) {
    return ColumnDescriptor(std::move(name), type, length, false, type == QUARL_STRING ? kLengthVariable : kLengthFixed,
                            kColumnNullable, 1);
}

std::unique_ptr<SQLRSMemoryFetch> memory_table(std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows) {
    return std::make_unique<SQLRSMemoryFetch>(std::move(columns), std::move(rows));
}

SQLRow current_row(SQLRowSource& tree) {
    SQLRow row;
    const int32_t columns = tree.NumResultCols();
    for (int32_t i = 0; i < columns; ++i) row.push_back(*tree.GetValueStoreAddr(i));
    return row;
}

std::vector<SQLRow> fetch_rows(SQLRowSource& tree) {
    std::vector<SQLRow> rows;
    while (tree.Fetch() != 0) rows.push_back(current_row(tree));
    return rows;
}

void prepare_tree(SQLRowSource& tree) {
    SQLPrepareContext context(0, 1);
    tree.Prepare(context);
    tree.Attach(1);
}

// Does not call Break, so a caller that wants the execution ended does that itself.
std::vector<SQLRow> run_tree(SQLRowSource& tree) {
    tree.Exec();
    return fetch_rows(tree);
}

size_t outer_column_refs(SQLRowSource& tree) {
    pSQLRSSCColumnRefList read;
    tree.GetColumnRefs(0, kOuterColumnRefs, read);
    return read.size();
}

void bind_outer_column(SQLRowSource& tree, SQLIntegerParameter& parameter, int32_t value) {
    SQLParameter::AssignChecked(parameter, value);
    // The tree gets the parameter's address and not the number, so the parameter must outlive the
    // tree's use of it.
    tree.CRefs2ParameterRefs(1, {0}, {&parameter});
}

std::string value_text(const SQLValueStore& value) {
    // Comes before the switch because a NULL has a type too and would otherwise print as a value.
    if (value.IsNullValue()) return "NULL";
    char number[64];
    switch (value.GetType()) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: return std::to_string(value.GetInteger());
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return std::to_string(value.GetTimestamp());
        // 17 significant digits keep different doubles apart: 0.1 prints as 0.10000000000000001.
        case QUARL_REAL: std::snprintf(number, sizeof number, "%.17g", value.GetReal()); return number;
        case QUARL_STRING:
        case QUARL_ML_STRING:
        case QUARL_RAW:
        // The quotes keep the string 'NULL' apart from a NULL and '5' from the number 5.
        case QUARL_BLOB: return "'" + std::string(value.GetBytes()) + "'";
        case QUARL_ARRAY: {
            std::string text = "[";
            // Elements go through this function again, so an array of 1 and a NULL gives [1,NULL].
            for (int32_t i = 0; i < value.GetCount(); ++i) text += (i ? "," : "") + value_text(value.GetElement(i));
            return text + "]";
        }
        default: return "?";
    }
}

std::string rows_text(const std::vector<SQLRow>& rows) {
    std::string text;
    for (const SQLRow& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + value_text(row[i]);
        // Each row ends its line, so an empty set gives an empty text.
        text += "\n";
    }
    return text;
}

// Other exception types pass through to the caller.
std::string refusal_of(const std::function<void()>& message) {
    try {
        message();
    } catch (const SQLExInvalidExecTree& error) {
        return error.GetMessage();
    }
    return "no refusal";
}

}  // namespace tarv::test
