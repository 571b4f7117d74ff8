#pragma once

#include <string_view>

namespace tarv::classic {

/// What a name that is reported in where-used mode stands for.
enum class UsedName { kTable = 2, kColumn = 3 };

/// The caller of one statement, as the query processor reaches it. It outlives the statement.
class SqlBinder {
public:
    virtual ~SqlBinder() = default;

    /// Hears each error of the statement. `line` is the line of its text while that is parsed, else 0.
    virtual void report_error(int line, std::string_view text) = 0;

    /// Hears the dictionary name of each table and column that a parse in where-used mode resolves.
    virtual void where_used(std::string_view name, UsedName kind);
};

}  // namespace tarv::classic
