/*
 * Wraps one table handle of the database client. Callers put key values into the handle's row, run
 * a read command and take column values out of that same row, so the row serves as key buffer and
 * as result. Access by column name goes through column(), which ends the program when the
 * dictionary lacks the name. Setting, reading and taking values dereference the handle, so open()
 * must have succeeded first.
 */
#include "programs/ravlen/definition_table.h"

#include "db/client/client.h"
#include "db/common/row.h"
#include "db/dictionary/table.h"
#include "util/strings.h"

namespace tarv::ravlen {

bool DefinitionTable::open(int32_t session) {
    handle_ = qdm_open(name_, 0, Row(), session);
    return handle_ != nullptr;
}

bool DefinitionTable::change_order(int32_t index) {
    return c_check_compnr(*handle_, T_CHORD, index) == 0;
}

void DefinitionTable::close() {
    // The member is cleared as the handle is passed on, so a second close() does nothing and
    // is_open() turns false.
    if (handle_) c_close_cursor_list(*std::exchange(handle_, nullptr));
}

const qpd_column& DefinitionTable::column(std::string_view name) const {
    const qpd_column* const found = qpd_find_column(*handle_->table, name);
    if (!found) {
        // The tables' dictionary is the system's own; a column it lacks is a fault of the installation.
        std::fprintf(stderr, "Column %s.%.*s not in the dictionary\n", name_.c_str(), static_cast<int>(name.size()),
                     name.data());
        std::exit(1);
    }
    return *found;
}

void DefinitionTable::set(std::string_view name, std::string_view text) {
    const qpd_column& found = column(name);
    // Of an array column just the first element is written.
    put_text(found.place(handle_->row).first(found.element_size()), text);
}

void DefinitionTable::set(std::string_view name, int32_t number) {
    const qpd_column& found = column(name);
    put_integer(found.type, found.place(handle_->row), number);
}

std::string DefinitionTable::text(std::string_view name, int element) const {
    const qpd_column& found = column(name);
    const size_t size = found.element_size();
    // An index outside the column's depth gives an empty string, not blanks.
    if (element < 0 || element >= found.dept) return {};
    // Elements lie one after another: with size 4, element 2 starts at byte 8.
    return std::string(found.value(handle_->row).substr(static_cast<size_t>(element) * size, size));
}

std::string DefinitionTable::trimmed(std::string_view name, int element) const {
    return std::string(without_trailing_blanks(text(name, element)));
}

int32_t DefinitionTable::number(std::string_view name) const {
    const qpd_column& found = column(name);
    return get_integer(found.type, found.place(handle_->row));
}

bool DefinitionTable::read(RowCommand command) {
    return c_check_command(*handle_, command, 0) == 0;
}

void DefinitionTable::begin_range(std::initializer_list<std::string_view> columns) {
    // The values come from the row as it stands, so the key must be set before this call and the
    // read must follow it.
    range_.clear();
    for (std::string_view name : columns) range_.emplace_back(name, text(name));
}

bool DefinitionTable::in_range() const {
    // Values are compared at full stored width. With no remembered columns any row matches.
    for (const auto& [name, value] : range_) {
        if (text(name) != value) return false;
    }
    return true;
}

}  // namespace tarv::ravlen
