// The optimiser hints of one select block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarv {

inline constexpr size_t kMaxHintedIndexes = 4;
inline constexpr size_t kMaxStringHint = 1024;  // a string hint is shorter

enum class HintDirection : uint8_t { kNone = 0, kAscending = 1, kDescending = 2 };
enum class HintRowMode : uint8_t { kFirstRows = 1, kAllRows = 2 };

/// The hints that do not name a table.
struct qp_general_hints {
    std::optional<uint32_t> buffer_size;  // in rows
    std::optional<bool> array_fetching;
    std::optional<uint32_t> array_size;
    std::optional<HintRowMode> row_mode;
    std::optional<std::string> text;
    bool ordered = false;
    bool no_hints = false;

    bool operator==(const qp_general_hints&) const = default;
};

/// `Table` is whatever identifies a table to the holder of the hints.
template <class Table>
struct qp_index_hint {
    Table table;
    std::vector<uint8_t> indexes;  // in the order written, at most kMaxHintedIndexes
    HintDirection direction = HintDirection::kNone;

    bool operator==(const qp_index_hint&) const = default;
};

template <class Table>
struct qp_hints : qp_general_hints {
    std::vector<qp_index_hint<Table>> index_hints;  // newest first

    bool operator==(const qp_hints&) const = default;
};

template <class Table>
void qp_hints_add_index(qp_hints<Table>& hints, qp_index_hint<Table> hint) {
    hints.index_hints.insert(hints.index_hints.begin(), std::move(hint));
}

/// Whether there is a hint for the database's own optimiser.
template <class Table>
bool qp_hints_any(const qp_hints<Table>& hints) {
    return !hints.index_hints.empty() || hints.row_mode || hints.text || hints.ordered;
}

}  // namespace tarv
