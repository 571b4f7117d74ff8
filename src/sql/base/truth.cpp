/*
 * Evaluates three-valued AND, OR and NOT on single values, and lifts them to sets by applying the
 * single-value operator to the members and collecting the results as bits.
 */
#include "sql/base/truth.h"

#include <array>

namespace tarv {

SQLTruthValue sql_truth_and(SQLTruthValue a, SQLTruthValue b) {
    // One FALSE decides the result even when the other operand is UNKNOWN; the OR below treats
    // TRUE likewise.
    if (a == kTruthFalse || b == kTruthFalse) return kTruthFalse;
    if (a == kTruthTrue && b == kTruthTrue) return kTruthTrue;
    return kTruthUnknown;
}

SQLTruthValue sql_truth_or(SQLTruthValue a, SQLTruthValue b) {
    if (a == kTruthTrue || b == kTruthTrue) return kTruthTrue;
    if (a == kTruthFalse && b == kTruthFalse) return kTruthFalse;
    return kTruthUnknown;
}

SQLTruthValue sql_truth_not(SQLTruthValue a) {
    switch (a) {
        case kTruthFalse: return kTruthTrue;
        case kTruthTrue: return kTruthFalse;
        default: return kTruthUnknown;
    }
}

namespace {

constexpr std::array kTruthValues{kTruthFalse, kTruthTrue, kTruthUnknown};

template <class Operator>
SQLTruthSet combine(SQLTruthSet a, SQLTruthSet b, Operator op) {
    // An empty operand leaves the result empty. With AND, {FALSE, UNKNOWN} (5) and {TRUE} (2) give
    // FALSE and UNKNOWN, so 5 again.
    SQLTruthSet result = kTruthSetEmpty;
    for (SQLTruthValue x : kTruthValues) {
        if (!sql_truth_set_contains(a, x)) continue;
        for (SQLTruthValue y : kTruthValues)
            if (sql_truth_set_contains(b, y)) sql_truth_set_add(result, op(x, y));
    }
    return result;
}

}  // namespace

SQLTruthSet sql_truth_set_and(SQLTruthSet a, SQLTruthSet b) {
    return combine(a, b, sql_truth_and);
}

SQLTruthSet sql_truth_set_or(SQLTruthSet a, SQLTruthSet b) {
    return combine(a, b, sql_truth_or);
}

SQLTruthSet sql_truth_set_not(SQLTruthSet a) {
    SQLTruthSet result = kTruthSetEmpty;
    // UNKNOWN maps to itself: {TRUE, UNKNOWN} (6) becomes {FALSE, UNKNOWN} (5).
    for (SQLTruthValue x : kTruthValues)
        if (sql_truth_set_contains(a, x)) sql_truth_set_add(result, sql_truth_not(x));
    return result;
}

}  // namespace tarv
