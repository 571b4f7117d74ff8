// Random trees of filters, projections, groupings, joins, unions and correlated EXISTS over three tables of two
// integer columns, whose leaves answer native subqueries; the choices come from the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/exec/row_source.h"

namespace tarv::test {

class DirectConnection;

/// A tree and the number of its result columns, all integers.
struct NativeTree {
    std::unique_ptr<SQLRowSource> tree;
    int32_t columns = 0;
};

class NativeTreeGenerator {
public:
    /// `pick(n)` answers a choice from 0 to n - 1. The leaves name their tables after `owner`, such as "dbo.".
    explicit NativeTreeGenerator(std::function<int32_t(int32_t)> pick, std::string owner = "")
        : pick_(std::move(pick)), owner_(std::move(owner)) {}

    /// A tree of at most `depth` operators above each leaf.
    NativeTree Node(int32_t depth);

private:
    int32_t Pick(int32_t n) { return pick_(n); }
    NativeTree Leaf();
    NativeTree Filtered(int32_t depth);
    NativeTree Projected(int32_t depth);
    NativeTree Grouped(int32_t depth);
    NativeTree Joined(int32_t depth);
    NativeTree OneColumn(int32_t depth);
    NativeTree United(int32_t depth);
    NativeTree Exists(int32_t depth);
    std::unique_ptr<SQLRSSCSearchCond> Condition(int32_t columns);

    std::function<int32_t(int32_t)> pick_;
    std::string owner_;
};

/// The leaves' tables r1, r2 and r3 with their rows, as temporary tables of the connection.
void create_native_tree_tables(const DirectConnection& database);

/// The native statement that the factory in force writes for the tree that the bytes choose (the first byte its
/// depth, each further one a choice), or nothing when the tree has none or the factory cannot write it. A text with
/// parameters aborts: a tree of constants has none.
std::optional<std::string> native_tree_text(const uint8_t* data, size_t size, std::string owner = "");

/// Prepares a stand-in's translation `sql` of the native statement `text` on the connection, and aborts with both
/// texts and the server's message when it fails.
void prepare_native_translation(const DirectConnection& database, const std::string& text, const std::string& sql);

}  // namespace tarv::test
