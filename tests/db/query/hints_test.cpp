/*
 * Checks which hints make qp_hints_any answer yes: buffer size, array size, array fetching and
 * no_hints together do not, whereas ordering, a row mode, a text or an index does so alone.
 */
#include "db/query/hints.h"

#include <gmock/gmock.h>

namespace tarv {
namespace {

TEST(Hints, OnlyThoseForTheDatabasesOptimiserCount) {
    qp_hints<int> hints;
    EXPECT_FALSE(qp_hints_any(hints));
    hints.buffer_size = 9;
    hints.array_size = 2;
    hints.array_fetching = false;
    hints.no_hints = true;
    EXPECT_FALSE(qp_hints_any(hints));
    for (const auto& give : std::initializer_list<void (*)(qp_hints<int>&)>{
             [](qp_hints<int>& some) { some.ordered = true; },
             [](qp_hints<int>& some) { some.row_mode = HintRowMode::kAllRows; },
             [](qp_hints<int>& some) { some.text = "x"; },
             [](qp_hints<int>& some) {
                 qp_hints_add_index(some, {1, {2}, HintDirection::kNone});
             },
         }) {
        // A fresh object for each hint, so that none passes on the strength of the one before.
        qp_hints<int> one;
        give(one);
        EXPECT_TRUE(qp_hints_any(one));
    }
}

}  // namespace
}  // namespace tarv
