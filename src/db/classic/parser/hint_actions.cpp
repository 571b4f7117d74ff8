// The parse actions for hints.

#include <algorithm>

#include "db/classic/parser/literals.h"
#include "db/classic/parser/name_resolution.h"
#include "db/classic/parser/parse_actions.h"

namespace tarv::classic {
namespace {

// Sets a size hint once: after either error the hint keeps what it had. Zero is refused before
// repetition is looked at, and a number too big for 32 bits arrives from count_literal as
// 2147483647 and passes the lower limit.
void hint_size(std::optional<uint32_t>& hint, const std::string& digits, const char* too_small, const char* repeated) {
    const int32_t size = count_literal(digits);
    if (size < 1) {
        qp_error("%s", too_small);
    } else if (hint) {
        qp_error("%s", repeated);
    } else {
        hint = size;
    }
}

}  // namespace

void ParseActions::add_hinted_index(const std::string& number) {
    // The test comes before the insert, so an index past the limit is reported and dropped and the
    // list stops growing at kMaxHintedIndexes.
    if (hinted_indexes_.size() == kMaxHintedIndexes) {
        qp_error("Only %zu index hints allowed per table", kMaxHintedIndexes);
    } else {
        // Only the low byte counts, on purpose: "use index 257" is index 1, for the queries already written so.
        hinted_indexes_.push_back(static_cast<uint8_t>(count_literal(number)));
    }
}

void ParseActions::hint_indexes(const std::string& table_name, HintDirection direction) {
    // The list is taken out before any check, so that an early return cannot leave its indexes
    // behind for the next table's hint.
    std::vector<uint8_t> indexes = std::exchange(hinted_indexes_, {});
    qp_table* table = qc_find_table(*block_, table_name);
    if (!table) return qp_error("Table '%s' not in query.", table_name.c_str());
    for (const uint8_t index : indexes) {
        if (!qpd_find_index(table->dd, index)) qp_error("No index %d on table '%s'", index, table_name.c_str());
    }
    auto& hints = *block_->hints;
    // Table references are compared, not dictionary tables, so two aliases of one table can each
    // have a hint.
    if (std::ranges::any_of(hints.index_hints, [&](const auto& hint) { return hint.table == table; })) {
        return qp_error("Multiple index hints specified on table %s", table_name.c_str());
    }
    qp_hints_add_index(hints, {table, std::move(indexes), direction});
}

void ParseActions::hint_row_mode(HintRowMode mode) {
    // The exchange stores the new mode and tests the old one, so a repeated hint is reported but
    // its later value stays. This relies on an unset mode counting as false.
    if (std::exchange(block_->hints->row_mode, mode)) qp_error("Row mode already specified");
}

void ParseActions::hint_array_fetching(bool on) {
    // An earlier "off" is a setting too, so the test is whether there was a value, not whether it
    // was true.
    if (std::exchange(block_->hints->array_fetching, on).has_value()) qp_error("Array fetch mode already specified");
}

void ParseActions::hint_array_size(const std::string& size) {
    hint_size(block_->hints->array_size, size, "Array size must be at least 1", "Array size already specified");
}

void ParseActions::hint_buffer_size(const std::string& rows) {
    hint_size(block_->hints->buffer_size, rows, "Buffer size must be at least 1", "Buffer size already specified");
}

void ParseActions::hint_text(const std::string& text) {
    if (text.size() >= kMaxStringHint) {
        qp_error("String hint too long, max. %zu", kMaxStringHint);
    } else if (block_->hints->text) {
        // Here the first text stays in place, unlike the hints that are set by an exchange.
        qp_error("String hint already specified");
    } else {
        block_->hints->text = text;
    }
}

void ParseActions::hint_ordered() {
    if (std::exchange(block_->hints->ordered, true)) qp_error("Hint 'ordered' already specified");
}

void ParseActions::hint_no_hints() {
    if (std::exchange(block_->hints->no_hints, true)) qp_error("Hint 'no hints' already specified");
}

}  // namespace tarv::classic
