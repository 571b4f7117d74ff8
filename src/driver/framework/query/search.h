// The leaf of a plan that reads rows from the database.
#pragma once

#include <array>
#include <deque>
#include <vector>

#include "driver/framework/query/statement.h"
#include "env/texts/data_languages.h"

namespace tarv::driver {

/// Where a fetch leaves the value of a column use: in `count` entries of the output, from `first`.
struct qp_binding {
    qps_column* use;
    size_t first;
    size_t count;
};

/// The referent of a kDbSearch operand.
struct qps_search : qp_referent {
    /// The language that one slot of a multi-language value is in, as the database holds it.
    struct Translation {
        std::array<char, kLanguageCodeLength> code;
        char* indicator;
        int slot;
    };

    qps_search(qps_block& block, std::vector<qps_table*> tables, qp_node* where);

    qps_block& block;
    qps_statement statement;
    qdb_array_spec output;
    std::vector<qp_binding> bindings;
    std::deque<Translation> translations;
    bool delivers_block = false;  // each of its rows is a row of the block, whose limit therefore applies
    bool fetching = false;
};

/// Makes the statement select the uses, each with all its parts, elements and languages.
void qp_make_bindings(qps_search& search, std::span<qps_column* const> uses);

/// The select items of a use that is bound.
std::span<const qps_select_item> qs_items_of(const qps_search& search, const qps_column& use);

/// Loads the next row into the column uses. After kNo the statement is executed anew.
QpResult qs_dexpr_execute(qps_search& search);

/// Abandons the rows that are left.
[[nodiscard]] bool qs_dexpr_break(qps_search& search);

}  // namespace tarv::driver
