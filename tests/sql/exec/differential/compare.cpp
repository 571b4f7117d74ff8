/*
 * Decides whether two query results agree and, if not, words the mismatch for a test's message.
 * Both results are first put in a settled order, in which rows that may trade places stand alike
 * on both sides, and are then compared position by position. Ordering uses a strict comparison of
 * cells, while equality allows for rounding of reals and for trailing blanks. The results are
 * taken by value, so sorting leaves the caller's rows as they were.
 */
#include "sql/exec/differential/compare.h"

#include <algorithm>
#include <cmath>

#include "util/strings.h"

namespace tarv::test {
namespace {

std::string_view without_trailing_blanks(const std::string& text) {
    // For an empty or all-blank text the search gives npos and the view is empty; for "a  " it
    // gives 0 and the view has length 1. The view points into `text`, which must outlive it.
    const size_t end = text.find_last_not_of(' ');
    return std::string_view(text).substr(0, end == std::string::npos ? 0 : end + 1);
}

bool is_number(const Cell& cell) {
    return std::holds_alternative<int64_t>(cell) || std::holds_alternative<double>(cell);
}

double number(const Cell& cell) {
    if (const auto* integer = std::get_if<int64_t>(&cell)) return static_cast<double>(*integer);
    return std::get<double>(cell);
}

/// A strict order for settling rows: NULL, numbers, texts.
int order(const Cell& a, const Cell& b) {
    const auto rank = [](const Cell& cell) { return is_number(cell) ? 1 : cell.index() == 3 ? 2 : 0; };
    if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
    // Numbers are compared without the tolerance of same_value, which is not transitive and so
    // would break the strict weak ordering that std::sort requires.
    if (is_number(a)) return number(a) < number(b) ? -1 : number(b) < number(a) ? 1 : 0;
    if (rank(a) == 2) {
        const auto x = without_trailing_blanks(std::get<std::string>(a));
        const auto y = without_trailing_blanks(std::get<std::string>(b));
        return x == y ? 0 : x < y ? -1 : 1;
    }
    return 0;
}

bool row_less(const Row& a, const Row& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (const int o = order(a[i], b[i]); o != 0) return o < 0;
    return a.size() < b.size();
}

bool same_row(const Row& a, const Row& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_value(a[i], b[i])) return false;
    return true;
}

bool same_keys(const Row& a, const Row& b, const std::vector<SortKey>& keys) {
    for (const SortKey& key : keys)
        if (!same_value(a[key.column], b[key.column])) return false;
    return true;
}

/// Sorts each run of rows with equal keys, or all rows without keys.
void settle(std::vector<Row>& rows, const std::vector<SortKey>& keys) {
    if (keys.empty()) return std::sort(rows.begin(), rows.end(), row_less);
    for (auto run = rows.begin(); run != rows.end();) {
        // Rows are held against the first of their run, and the runs keep their places, so rows
        // that break the order of the keys still show up as a difference.
        auto end = run + 1;
        while (end != rows.end() && same_keys(*run, *end, keys)) ++end;
        std::sort(run, end, row_less);
        run = end;
    }
}

std::string cell_text(const Cell& cell) {
    if (const auto* integer = std::get_if<int64_t>(&cell)) return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&cell)) return formatted("%.17g", *real);
    if (const auto* text = std::get_if<std::string>(&cell)) return "'" + *text + "'";
    return "NULL";
}

}  // namespace

bool same_value(const Cell& a, const Cell& b) {
    if (is_number(a) && is_number(b)) {
        // Two integers are compared exactly, since a double cannot hold every int64_t beyond 2^53.
        if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b))
            return std::get<int64_t>(a) == std::get<int64_t>(b);
        const double x = number(a);
        const double y = number(b);
        // The first test is needed for equal infinities, whose difference is NaN. The tolerance
        // grows with the values: 1e9 and 1e9 + 0.5 are the same, 0 and 1e-12 are not.
        return x == y || std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
    }
    if (a.index() != b.index()) return false;
    if (const auto* text = std::get_if<std::string>(&a))
        return without_trailing_blanks(*text) == without_trailing_blanks(std::get<std::string>(b));
    return true;
}

std::string printed(const std::vector<Row>& rows, size_t most) {
    std::string text;
    for (size_t r = 0; r < rows.size() && r < most; ++r) {
        std::vector<std::string> cells;
        for (const Cell& cell : rows[r]) cells.push_back(cell_text(cell));
        text += "  (" + join(cells, ", ") + ")\n";
    }
    if (rows.size() > most) text += formatted("  ... %zu rows in all\n", rows.size());
    return text;
}

std::string difference(std::vector<Row> found, std::vector<Row> expected, const std::vector<SortKey>& keys) {
    settle(found, keys);
    settle(expected, keys);
    const bool same =
        found.size() == expected.size() && std::equal(found.begin(), found.end(), expected.begin(), same_row);
    if (same) return {};
    // When one result is the beginning of the other, this ends at the shorter length. It counts
    // from 0 in the settled order, not in the order in which the rows arrived.
    size_t first = 0;
    while (first < found.size() && first < expected.size() && same_row(found[first], expected[first])) ++first;
    return formatted("%zu rows where %zu were expected, the first difference at row %zu\nfound:\n", found.size(),
                     expected.size(), first) +
           printed(found) + "expected:\n" + printed(expected);
}

}  // namespace tarv::test
