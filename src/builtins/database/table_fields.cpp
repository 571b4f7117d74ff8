#include "builtins/database/table_fields.h"

#include <algorithm>
#include <cstring>

#include "builtins/database/column_flags.h"
#include "builtins/database/column_values.h"
#include "util/bytes.h"
#include "util/multi_language.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

template <class Record>
Record* make_record(mir_process& process) {
    return new (process.mir_alloc(sizeof(Record), PoolColour::kTableFields)) Record();
}

/// `name` must last as long as the process.
mir_symbol& new_global(mir_process& process, const char* name) {
    mir_symbol* const symbol = make_record<mir_symbol>(process);
    symbol->name = name;
    process.globals.bind(name, symbol);
    return *symbol;
}

void give_storage(mir_process& process, mir_symbol& symbol, const qpd_column& column) {
    if (symbol.has(sym::STRING)) {
        const uint32_t length = column.element_size() - (column.multi_language() ? 1U : 0U);
        symbol.flags |= sym::BASED | sym::FIXED;
        symbol.dims = 1;
        symbol.length = symbol.has(sym::TSS_STRING) ? ml_length(length) : length;
    }
    if (symbol.has(sym::ARRAY)) {
        const int32_t counts[] = {column.dept, static_cast<int32_t>(symbol.length)};
        symbol.dimensions = make_record<DimensionTable>(process);
        build_dimension_table(symbol, std::span(counts).first(symbol.has(sym::STRING) ? 2 : 1));
    }
    const size_t size = mir_symbol_size(symbol);
    symbol.contents = static_cast<char*>(process.mir_alloc(size, PoolColour::kTableFields));
    symbol.after = symbol.contents + size;
    symbol.malloc_id = process.pool.id();
    if (symbol.has(sym::STRING)) mlsym_init_headers(symbol);
}

bool is_plain_number(uint32_t flags) {
    return (flags & (sym::STRING | sym::ARRAY)) == 0;
}

/// `made` tells whether the symbol is the fields' own, not one that the program declared.
mir_symbol& field_symbol(mir_process& process, const qpd_column& column, bool& made) {
    const uint32_t flags = column_symbol_flags(column.type, column.flags, column.domain->clen == column.domain->p);
    mir_symbol* declared = process.find_global(column.name);
    if (declared && ((declared->flags ^ flags) & sym::STRING)) {
        mir_fatal(mr_text(MR_FIELDDIF), column.name.c_str(), static_cast<unsigned long>(declared->flags),
                  static_cast<unsigned long>(flags));
        declared = nullptr;
    }
    made = false;
    if (declared && is_plain_number(flags)) {
        declared->flags |= sym::DD_NAME;  // it keeps its type, to which values are converted
        return *declared;
    }
    made = declared == nullptr;
    mir_symbol& symbol = declared ? *declared : new_global(process, column.name.c_str());
    symbol.flags = flags | (symbol.flags & sym::EXTERN);
    if (is_plain_number(flags)) {
        symbol.use_own_value();
    } else {
        give_storage(process, symbol, column);
    }
    return symbol;
}

}  // namespace

TableFields::TableFields(mir_process& process, const qpd_table& table) : table_(table) {
    row_ = {static_cast<char*>(process.mir_alloc(table.int_len, PoolColour::kTableFields)), table.int_len};
    std::ranges::copy(table.default_row.first(table.int_len), row_.begin());
    create_symbols(process);
    create_record_symbol(process);
}

void TableFields::start_from_defaults() {
    std::ranges::copy(table_.default_row.first(table_.int_len), row_.begin());
    for (const Field& field : fields_) {
        if (!column_to_symbol(table_.default_row, *field.column, *field.symbol)) return;
    }
}

std::optional<RecordBuffer::BrokenField> TableFields::find_broken_field() const {
    return first_broken_field(table_, row_);
}

std::optional<RecordBuffer::BrokenField> first_broken_field(const qpd_table& table, ConstRow row) {
    for (const qpd_column* column : table.stored_columns) {
        if (!column->multi_language()) continue;
        const MlvStatus status = mlv_check_loose(column->value(row), column->element_size() - 1U, column->dept);
        if (status != kMlvOk) return RecordBuffer::BrokenField{column->name.str(), status};
    }
    return std::nullopt;
}

TableFields::Transfer::Way TableFields::way_of(const qpd_column& column, const mir_symbol& symbol, bool made) {
    using enum Transfer::Way;
    if (column.multi_language() || column.has(kColumnArray)) return kElements;
    // A number that the fields made hold their value themselves, with the column's type, for as long as the process
    // lives: no built-in lays such a symbol elsewhere or gives it storage, as it is neither based, nor a pointer, nor
    // a string or an array. One that the program declared may be any of these, and is looked at each time.
    const bool own = made && symbol.has_own_value();
    switch (storage_type(column.type)) {
        case QDM_CHAR: return own && symbol.has(sym::LONG) ? kOwnByte : kByte;
        case QDM_SHORT: return own && symbol.has(sym::LONG) ? kOwnShort : kShort;
        case QDM_LONG: return own && symbol.has(sym::LONG) ? kOwnLong : kLong;
        case QDM_FLOAT:
        case QDM_DOUBLE: return own && symbol.has(sym::DOUBLE) ? kOwnReal : kReal;
        default: return kSingle;
    }
}

void TableFields::create_symbols(mir_process& process) {
    std::vector<bool> made;
    for (const qpd_column& column : table_.columns) {
        if (column.combined()) continue;
        bool made_here = false;
        fields_.push_back({&column, &field_symbol(process, column, made_here)});
        made.push_back(made_here);
    }
    company_ = symbol_of(*qpd_find_column(table_, "_compnr"));
    dlock_ = symbol_of(*qpd_find_column(table_, "_dlock"));

    // The defaults are copied up to the first column that cannot take its own; the places are listed for all.
    bool copying = true;
    for (size_t number = 0; number < fields_.size(); ++number) {
        const Field& field = fields_[number];
        copying = copying && column_to_symbol(table_.default_row, *field.column, *field.symbol);
        // An inactive column behind the record has no place of its own: the trailer lies there.
        if (field.column->offset < table_.real_len || field.symbol == company_ || field.symbol == dlock_) {
            transferred_.push_back({field.column, field.symbol, way_of(*field.column, *field.symbol, made[number])});
        }
    }
}

void TableFields::create_record_symbol(mir_process& process) {
    const std::string name = std::string(kRecordSymbolPrefix) + table_.name.c_str();
    record_symbol_ = process.find_global(name);
    if (!record_symbol_) {
        char* const kept_name = static_cast<char*>(process.mir_alloc(name.size() + 1, PoolColour::kTableFields));
        name.copy(kept_name, name.size());
        record_symbol_ = &new_global(process, kept_name);
    }
    record_symbol_->become_string(row_, process.pool.id(), sym::FIXED | sym::DD_NAME | sym::BASED | sym::COMBINED);
    record_symbol_->record = this;
}

mir_symbol* TableFields::symbol_of(const qpd_column& column) const {
    const auto found = std::ranges::lower_bound(fields_, &column, {}, &Field::column);
    return found != fields_.end() && found->column == &column ? found->symbol : nullptr;
}

// A row goes to and from its fields for each action on the table, most of its columns single numbers and texts.
void TableFields::store(Row row) const {
    using enum Transfer::Way;
    for (const auto& [column, symbol, way] : transferred_) {
        const Row place = column->place(row);
        switch (way) {
            case kByte: place.front() = static_cast<char>(get_lval(*symbol)); continue;
            case kShort: store_big_endian(place.data(), static_cast<int16_t>(get_lval(*symbol))); continue;
            case kLong: store_big_endian(place.data(), get_lval(*symbol)); continue;
            case kReal: put_real(column->type, place, get_dval(*symbol)); continue;
            case kOwnByte: place.front() = static_cast<char>(symbol->value.as_long); continue;
            case kOwnShort: store_big_endian(place.data(), static_cast<int16_t>(symbol->value.as_long)); continue;
            case kOwnLong: store_big_endian(place.data(), symbol->value.as_long); continue;
            case kOwnReal: put_real(column->type, place, symbol->value.as_double); continue;
            case kSingle:
                if (!has_row_form(*symbol, place.size())) break;
                std::memmove(place.data(), symbol->contents, place.size());
                continue;
            case kElements: break;
        }
        symbol_to_column(row, *column, *symbol);
    }
}

void TableFields::load(ConstRow row) const {
    using enum Transfer::Way;
    for (const auto& [column, symbol, way] : transferred_) {
        const std::string_view value = column->value(row);
        switch (way) {
            case kByte: put_lval(*symbol, static_cast<uint8_t>(value.front())); continue;
            case kShort: put_lval(*symbol, load_big_endian<int16_t>(value.data())); continue;
            case kLong: put_lval(*symbol, load_big_endian<int32_t>(value.data())); continue;
            case kReal: put_dval(*symbol, real_of(column->type, value)); continue;
            case kOwnByte: symbol->value.as_long = static_cast<uint8_t>(value.front()); continue;
            case kOwnShort: symbol->value.as_long = load_big_endian<int16_t>(value.data()); continue;
            case kOwnLong: symbol->value.as_long = load_big_endian<int32_t>(value.data()); continue;
            case kOwnReal: symbol->value.as_double = real_of(column->type, value); continue;
            case kSingle:
                if (!has_row_form(*symbol, value.size())) break;
                std::memmove(symbol->contents, value.data(), value.size());
                continue;
            case kElements: break;
        }
        if (!column_to_symbol(row, *column, *symbol)) return;
    }
}

mir_symbol* find_form_field_symbol(const SymbolsByName& fields, std::string_view name) {
    auto found = fields.find(name);
    if (found == fields.end()) {
        found =
            name.ends_with('$') ? fields.find(name.substr(0, name.size() - 1)) : fields.find(std::string(name) + '$');
    }
    return found == fields.end() ? nullptr : found->second;
}

}  // namespace tarv::builtins
