#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarv::driver {

/// Optimiser hints in a database's own words. An empty text is not written.
struct qdb_hints {
    static constexpr int kEveryTable = -1;

    std::string leading;                              // after the statement's first word
    std::string trailing;                             // at its end
    std::string join;                                 // between LEFT and JOIN
    std::vector<std::pair<int, std::string>> tables;  // by the table's number

    std::string of_table(int number) const {
        for (const auto& [table, text] : tables) {
            if (table == number) return text;
        }
        return !tables.empty() && tables.front().first == kEveryTable ? tables.front().second : "";
    }

    bool operator==(const qdb_hints&) const = default;
};

}  // namespace tarv::driver
