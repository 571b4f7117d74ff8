/*
 * Reads rows out of an engine tree into plain cells, and runs the same tree several times more to
 * check that it repeats itself. Each rerun starts with Break and Exec and is held against the rows
 * of the first run, in their order, with a random limit, a random skip or both. An empty string
 * means agreement, and the first run that differs ends the check. The tree must have been run once
 * already, with its rows given as `first`.
 */
#include "sql/exec/differential/engine_run.h"

#include <algorithm>

#include "sql/exec/differential/compare.h"
#include "sql/wire/value_store.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

Row current(SQLRowSource& tree) {
    Row row;
    for (int32_t i = 0; i < tree.NumResultCols(); ++i) row.push_back(cell_of(*tree.GetValueStoreAddr(i)));
    return row;
}

std::vector<Row> rest(SQLRowSource& tree) {
    // Reads on from where the tree stands, so after SkipRows it gives only the rows that are left.
    std::vector<Row> rows;
    while (tree.Fetch() != 0) rows.push_back(current(tree));
    return rows;
}

/// The same rows in the same order: an execution of one tree is repeatable.
std::string unequal(const char* run, const std::vector<Row>& found, const std::vector<Row>& expected) {
    bool same = found.size() == expected.size();
    for (size_t i = 0; same && i < found.size(); ++i) {
        same = found[i].size() == expected[i].size();
        for (size_t c = 0; same && c < found[i].size(); ++c)
            same = found[i][c] == expected[i][c] || same_value(found[i][c], expected[i][c]);
    }
    if (same) return {};
    return std::string(run) + ": " + std::to_string(found.size()) + " rows\n" + printed(found) +
           "where the first run gave " + std::to_string(expected.size()) + "\n" + printed(expected);
}

}  // namespace

Cell cell_of(const SQLValueStore& value) {
    if (value.IsNullValue()) return {};
    switch (value.GetType()) {
        case QUARL_INTEGER: return int64_t{value.GetInteger()};
        case QUARL_DATE: return int64_t{value.GetDate()};
        case QUARL_INTERVAL_DAYS: return int64_t{value.GetIntervalDays()};
        case QUARL_TIMESTAMP: return value.GetTimestamp();
        case QUARL_INTERVAL_SECONDS: return value.GetIntervalSeconds();
        case QUARL_REAL: return value.GetReal();
        case QUARL_STRING: return std::string(value.GetBytes());
        // A type without a case becomes a text that names its code, so that it can be seen in the
        // printed rows.
        default: return formatted("<value of type %d>", value.GetType());
    }
}

std::vector<Row> execute(SQLRowSource& tree) {
    tree.Exec();
    return rest(tree);
}

std::string rerun_difference(SQLRowSource& tree, const std::vector<Row>& first, std::mt19937& random) {
    const auto count = static_cast<int32_t>(first.size());
    tree.Break();
    if (std::string fault = unequal("again after Break", execute(tree), first); !fault.empty()) return fault;

    // Ranges from 0 to one past the row count: with 5 rows, % 7 gives 0 to 6, which takes in no
    // rows, all of them and a limit that is never reached.
    const auto limit = static_cast<int32_t>(random() % static_cast<uint32_t>(count + 2));
    tree.Break();
    tree.SetMaxRows(limit);
    const std::vector<Row> limited = execute(tree);
    // Lifted before the comparison can return, since the next run expects all rows.
    tree.SetMaxRows(-1);
    const std::vector<Row> expected_limited(first.begin(), first.begin() + std::min(limit, count));
    if (std::string fault = unequal(formatted("with %d rows at most", limit).c_str(), limited, expected_limited);
        !fault.empty())
        return fault;

    const auto skip = static_cast<int32_t>(random() % static_cast<uint32_t>(count + 2));
    tree.Break();
    tree.Exec();
    const int32_t skipped = tree.SkipRows(skip);
    // Checked before `skipped` serves as an offset into `first`, where too large a count would run
    // past the end.
    if (skipped != std::min(skip, count)) return formatted("SkipRows(%d) skipped %d of %d rows", skip, skipped, count);
    const std::vector<Row> expected_rest(first.begin() + skipped, first.end());
    if (std::string fault = unequal(formatted("after skipping %d rows", skip).c_str(), rest(tree), expected_rest);
        !fault.empty())
        return fault;

    // Skipped rows count towards the limit.
    tree.Break();
    tree.SetMaxRows(limit);
    tree.Exec();
    // With 10 rows, a limit of 6 and a skip of 4, 4 rows are skipped and rows 4 and 5 remain; a
    // skip of 8 stops at 6 and leaves none.
    const int32_t within = std::min({skip, limit, count});
    const int32_t skipped_within = tree.SkipRows(skip);
    const std::vector<Row> after_skip = rest(tree);
    tree.SetMaxRows(-1);
    if (skipped_within != within)
        return formatted("SkipRows(%d) with %d rows at most skipped %d of %d rows", skip, limit, skipped_within, count);
    const std::vector<Row> expected_window(first.begin() + within, first.begin() + std::min(limit, count));
    return unequal(formatted("after skipping %d rows with %d rows at most", skip, limit).c_str(), after_skip,
                   expected_window);
}

}  // namespace tarv::test
