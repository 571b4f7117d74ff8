// One table of the report definitions, read through the database client into a record of its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/client/client.h"
#include "db/common/commands.h"

namespace tarv::ravlen {

class DefinitionTable {
public:
    explicit DefinitionTable(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    bool is_open() const { return handle_ != nullptr; }

    /// Opens it in company 000 of the session; false with qdm_errno.
    bool open(int32_t session);
    /// Reads in the order of index `index` from now on; false with qdm_errno.
    bool change_order(int32_t index);
    void close();

    /// The key of the next read. A text is cut or padded with blanks to the column.
    void set(std::string_view column, std::string_view text);
    void set(std::string_view column, int32_t number);

    /// The column's value as stored, blank-padded; of element `element` (from 0) of an array.
    std::string text(std::string_view column, int element = 0) const;
    /// The same without trailing blanks.
    std::string trimmed(std::string_view column, int element = 0) const;
    int32_t number(std::string_view column) const;

    /// Runs the command without lock; true when it read a row.
    bool read(RowCommand command);

    /// Remembers the values of `columns`, which later rows must match to belong to the same range.
    void begin_range(std::initializer_list<std::string_view> columns);
    /// Whether the current row has the remembered values.
    bool in_range() const;

private:
    const qpd_column& column(std::string_view name) const;

    std::string name_;
    dbc_table_handle* handle_ = nullptr;
    std::vector<std::pair<std::string, std::string>> range_;  // column and value
};

}  // namespace tarv::ravlen
