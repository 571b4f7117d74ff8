/*
 * Finds the value stores that a subquery reads from outside itself and turns their present
 * contents into a byte key. Find walks the tree once and keeps pointers to the stores; Key reads
 * through them at each call, so Find has to come first and the stores must still exist when Key
 * runs.
 */
#include "sql/exec/visitors/subquery_inputs.h"

#include <algorithm>
#include <cstring>

#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/row_source.h"
#include "sql/exec/rowsource/fetch.h"
#include "sql/exec/visitor.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

/// A parameter that the subquery's own joins feed is listed too, which only costs a repeated input its answer. A
/// leaf that reads an outer block itself names the stores it reads, or hides its inputs; a cloner hides them.
class InputsVisitor final : public SQLVisitor {
public:
    bool Hidden() const { return hidden; }

    void Visit(SQLRSFetch& node) override {
        if (node.IsVariable(GetDepth()) != 0) {
            std::vector<const SQLValueStore*> read;
            if (!node.GetOuterInputs(read)) hidden = true;
            for (const SQLValueStore* store : read) Add(store);
        }
        pSQLParameterList parameters;
        node.GetParameters(parameters);
        for (SQLParameter* parameter : parameters) Add(&parameter->GetValueStore());
    }
    void Visit(SQLRSCloner&) override { hidden = true; }
    void Visit(SQLRSSCColumnRef& node) override {
        // Zero is the subquery's own block: level -1 at depth 1 gives 0 and is skipped, while
        // level -1 at depth 0 gives -1, a column from outside.
        if (node.GetNestingLevel() + GetDepth() >= 0) return;
        // An unbound reference has no store to compare, so the whole subquery counts as hidden;
        // Add then ignores the null.
        if (node.GetBound() == nullptr) hidden = true;
        Add(node.GetBound());
    }
    void Visit(SQLRSSCParameterRef& node) override { Add(&node.GetParameter()->GetValueStore()); }
    using SQLVisitor::Visit;

    std::vector<const SQLValueStore*> stores;

private:
    // Keeps the order of first meeting, which fixes the order of the values in the key.
    void Add(const SQLValueStore* store) {
        if (store != nullptr && std::ranges::find(stores, store) == stores.end()) stores.push_back(store);
    }

    bool hidden = false;
};

template <class T>
void append_bytes(std::string& key, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

/// Appends the value's type, its NULL and its exact contents; false for a value that has no such form here.
bool append_value(std::string& key, const SQLValueStore& value) {
    // The type goes first, so an integer and a date holding the same number give different keys.
    append_bytes(key, value.GetType());
    if (value.GetType() == QUARL_ARRAY) {
        append_bytes(key, value.GetCount());
        for (int32_t i = 0; i < value.GetCount(); ++i)
            if (!append_value(key, value.GetElement(i))) return false;
        return true;
    }
    key.push_back(value.IsNull() ? 'N' : 'V');
    if (value.IsNull()) return true;
    switch (value.GetType()) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: append_bytes(key, value.GetInteger()); return true;
        // Compared by bits: 0.0 and -0.0 give different keys, which costs a repeated run but never
        // a wrong answer.
        case QUARL_REAL: append_bytes(key, value.GetReal()); return true;
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: append_bytes(key, value.GetTimestamp()); return true;
        case QUARL_STRING:
        case QUARL_RAW:
        case QUARL_BLOB:
            // The length marks where the contents end, so bytes that look like the next value's
            // type or NULL mark are not mistaken for it. An empty string adds its length alone.
            append_bytes(key, value.GetLength());
            if (value.GetLength() > 0) key.append(value.GetData(), static_cast<size_t>(value.GetLength()));
            return true;
        default: return false;
    }
}

}  // namespace

bool SQLSubqueryInputs::Find(SQLRowSource& subquery) {
    InputsVisitor inputs;
    subquery.Accept(inputs);
    // The list is replaced even when the result is false; it may then lack inputs, and a key made
    // from it could be alike for different inputs.
    stores_ = std::move(inputs.stores);
    return !inputs.Hidden();
}

// Stops at the first value without a form, leaving a partial key that must not be used. With no
// inputs the key is empty and the result true, so every run shares one key.
bool SQLSubqueryInputs::Key(std::string& key) const {
    key.clear();
    return std::ranges::all_of(stores_, [&](const SQLValueStore* input) { return append_value(key, *input); });
}

bool SQLSubqueryInputs::RunsAreTraced() {
    return SQLLogger::Instance().Traces(kSQLTraceCalls | kSQLTracePackets);
}

}  // namespace tarv
