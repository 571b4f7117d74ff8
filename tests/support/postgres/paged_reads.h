#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The ordered reads that a stand-in's dialect reads in pages, as it may go on behind a row of each page, and those
// that it reads whole: the same for every dialect, which writes its tables and markers in its own way.

namespace tarv::test {

/// In `sql`, @t and @u stand for two tables, and ?1, ?2, ... for the markers.
struct PagedReadCase {
    const char* sql;
    bool in_pages;
};

/// Only an ordered read of one table that begins at a key, behind all of its order, comes in pages.
inline constexpr PagedReadCase kPagedReadCases[] = {
    {"SELECT a.k, a.v FROM @t a WHERE a.k > ?1 ORDER BY 1", true},
    {"SELECT a.k FROM @t a WHERE a.k >= ?1 ORDER BY 1", true},
    {"SELECT a.k FROM @t a WHERE a.k <= ?1 ORDER BY 1 DESC", true},
    {"SELECT a.k, a.n FROM @t a WHERE a.n > ?1 OR (a.n = ?2 AND a.k > ?3) ORDER BY 2,1", true},
    {"SELECT a.k, a.n FROM @t a WHERE a.k > ?1 ORDER BY 2,1", false},
    {"SELECT a.k, a.n FROM @t a WHERE a.v < ?1 ORDER BY 2,1", false},
    {"SELECT a.n, a.k, a.v FROM @t a WHERE a.k >= ?1 ORDER BY 1", false},
    {"SELECT a.k FROM @t a ORDER BY 1", false},
    {"SELECT a.n, a.k FROM @t a ORDER BY 1,2", false},
    {"SELECT a.k FROM @t a WHERE a.k < 9000 ORDER BY 1 DESC", false},
    {"SELECT a.k FROM @t a WHERE a.k > ?1", false},
    {"SELECT a.k FROM @t a, @u b WHERE a.k > ?1 ORDER BY 1", false},
};

/// A dialect's way of writing the tables and the markers of a case.
struct PagedReadDialect {
    std::string_view table, other_table;
    std::function<std::string(int number)> marker;
};

/// The case's text in the dialect.
inline std::string in_dialect(std::string_view sql, const PagedReadDialect& dialect) {
    std::string text;
    for (size_t at = 0; at < sql.size(); ++at) {
        if (sql[at] == '?' && at + 1 < sql.size()) {
            text += dialect.marker(sql[++at] - '0');
        } else if (sql.substr(at, 2) == "@t" || sql.substr(at, 2) == "@u") {
            text += sql[++at] == 't' ? dialect.table : dialect.other_table;
        } else {
            text += sql[at];
        }
    }
    return text;
}

/// The shared cases, and then the dialect's `own`, each as the dialect writes it and whether it comes in pages.
inline std::vector<std::pair<std::string, bool>> paged_read_cases(const PagedReadDialect& dialect,
                                                                  std::initializer_list<PagedReadCase> own = {}) {
    std::vector<std::pair<std::string, bool>> cases;
    for (const PagedReadCase& shared : kPagedReadCases)
        cases.emplace_back(in_dialect(shared.sql, dialect), shared.in_pages);
    for (const PagedReadCase& case_of_own : own)
        cases.emplace_back(in_dialect(case_of_own.sql, dialect), case_of_own.in_pages);
    return cases;
}

}  // namespace tarv::test
