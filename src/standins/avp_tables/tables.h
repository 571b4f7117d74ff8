#pragma once

// The tables of the Taxware stand-ins: comma-separated files whose first line names the columns, in the directories
// that the product's profile files name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::avp {

class Table {
public:
    /// Nothing when the file cannot be read or has no head line. Blanks around a value do not count; a line with
    /// fewer values than the head has the rest empty.
    static std::optional<Table> read(const std::string& path);
    static std::optional<Table> parse(std::string_view contents);

    /// The column's index; nothing when the head does not name it.
    std::optional<size_t> column(std::string_view name) const;
    const std::vector<std::vector<std::string>>& rows() const { return rows_; }
    /// The value of a row in the named column; empty when the head does not name it.
    std::string value(const std::vector<std::string>& row, std::string_view name) const;

private:
    std::vector<std::string> head_;
    std::vector<std::vector<std::string>> rows_;
};

/// A value of the product's profile file `file` in $QRV/lib, whatever the case of its name.
std::string product_setting(std::string_view file, std::string_view section, std::string_view key);

/// A number of a table, 0 when it is none.
double table_number(std::string_view text);

}  // namespace tarv::avp
