#include "builtins/database/table_fields.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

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

/// Room behind the row that nothing reads.
constexpr size_t kRowSpare = 14;

/// `name` must last as long as the process.
mir_symbol& new_global(mir_process& process, FieldSymbolBlocks& symbols, const char* name) {
    mir_symbol& symbol = symbols.take(process);
    symbol.name = name;
    process.globals.bind(name, &symbol);
    return symbol;
}

/// Gives a string or an array its length and its dimensions, these in `dimensions` until its storage is known.
/// Returns the bytes of its value.
size_t give_shape(mir_symbol& symbol, const qpd_column& column, DimensionTable& dimensions) {
    if (symbol.has(sym::STRING)) {
        const uint32_t length = column.element_size() - (column.multi_language() ? 1U : 0U);
        symbol.flags |= sym::BASED | sym::FIXED;
        symbol.dims = 1;
        symbol.length = symbol.has(sym::TSS_STRING) ? ml_length(length) : length;
    }
    if (symbol.has(sym::ARRAY)) {
        const int32_t counts[] = {column.dept, static_cast<int32_t>(symbol.length)};
        symbol.dimensions = &dimensions;
        build_dimension_table(symbol, std::span(counts).first(symbol.has(sym::STRING) ? 2 : 1));
    }
    return mir_symbol_size(symbol);
}

bool is_plain_number(uint32_t flags) {
    return (flags & (sym::STRING | sym::ARRAY)) == 0;
}

struct FieldSymbol {
    mir_symbol* symbol;
    bool made;           // the fields' own, not one that the program declared
    bool needs_storage;  // a string or an array of the fields
};

FieldSymbol field_symbol(mir_process& process, FieldSymbolBlocks& symbols, const qpd_column& column) {
    const uint32_t flags = column_symbol_flags(column.type, column.flags, column.domain->clen == column.domain->p);
    mir_symbol* declared = process.find_global(column.name);
    if (declared && ((declared->flags ^ flags) & sym::STRING)) {
        mir_fatal(mr_text(MR_FIELDDIF), column.name.c_str(), static_cast<unsigned long>(declared->flags),
                  static_cast<unsigned long>(flags));
        declared = nullptr;
    }
    if (declared && is_plain_number(flags)) {
        declared->flags |= sym::DD_NAME;  // it keeps its type, to which values are converted
        return {declared, false, false};
    }
    mir_symbol& symbol = declared ? *declared : new_global(process, symbols, column.name.c_str());
    // A declared text takes the column's flags beside its own, such as being an array.
    symbol.flags = declared && (flags & sym::STRING) ? symbol.flags | flags : flags | (symbol.flags & sym::EXTERN);
    if (is_plain_number(flags)) symbol.use_own_value();
    return {&symbol, declared == nullptr, !is_plain_number(flags)};
}

/// A string or an array field on its way to its storage.
struct Unplaced {
    mir_symbol* symbol;
    size_t size;
    DimensionTable dimensions;
};

/// Hands out the parts of one allocation in turn, each aligned as the allocation is.
class Area {
public:
    explicit Area(char* start) : next_(start) {}

    /// What the pool's allocations are aligned to, enough for any part.
    static constexpr size_t kAlignment = 8;
    static_assert(alignof(mir_symbol) <= kAlignment && alignof(DimensionTable) <= kAlignment);

    static size_t rounded(size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

    char* take(size_t size) { return std::exchange(next_, next_ + rounded(size)); }
    template <class T>
    std::span<T> take_array(size_t count) {
        T* const first = reinterpret_cast<T*>(take(count * sizeof(T)));
        for (size_t k = 0; k < count; ++k) std::construct_at(first + k);
        return {first, count};
    }

private:
    char* next_;
};

}  // namespace

mir_symbol& FieldSymbolBlocks::take(mir_process& process) {
    if (left_ == 0) {
        next_ = static_cast<mir_symbol*>(
            process.mir_alloc(kSymbolsPerBlock * sizeof(mir_symbol), PoolColour::kTableFields));
        left_ = kSymbolsPerBlock;
    }
    --left_;
    return *std::construct_at(next_++);
}

TableFields::TableFields(mir_process& process, const qpd_table& table, FieldSymbolBlocks& symbols) : table_(table) {
    create_symbols(process, symbols);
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

// The allocation holds, in this order: the lists of fields, the elements of the arrays of doubles, those of the other
// arrays each followed by its dimensions, the row with its spare bytes, the texts of the strings, and the name of the
// record buffer when the program has not declared it.
void TableFields::create_symbols(mir_process& process, FieldSymbolBlocks& symbols) {
    std::vector<Field> fields;
    std::vector<bool> made;
    std::vector<Unplaced> unplaced;
    unplaced.reserve(table_.columns.size());  // a symbol points at its dimensions there for a while
    for (const qpd_column& column : table_.columns) {
        if (column.combined()) continue;
        const FieldSymbol field = field_symbol(process, symbols, column);
        fields.push_back({&column, field.symbol});
        made.push_back(field.made);
        if (!field.needs_storage) continue;
        Unplaced& waiting = unplaced.emplace_back(Unplaced{field.symbol, 0, {}});
        waiting.size = give_shape(*field.symbol, column, waiting.dimensions);
    }

    const std::string record_name = std::string(kRecordSymbolPrefix) + table_.name.c_str();
    record_symbol_ = process.find_global(record_name);
    const auto is_double_array = [](const Unplaced& field) { return field.symbol->has_all(sym::ARRAY | sym::DOUBLE); };
    size_t size = Area::rounded(fields.size() * sizeof(Field)) + Area::rounded(fields.size() * sizeof(Transfer)) +
                  Area::rounded(table_.int_len + kRowSpare) + (record_symbol_ ? 0 : record_name.size() + 1);
    for (const Unplaced& field : unplaced) {
        size += field.symbol->has(sym::ARRAY) ? Area::rounded(sizeof(DimensionTable)) : 0;
        size += field.symbol->has(sym::STRING) ? field.size : Area::rounded(field.size);
    }
    Area area(static_cast<char*>(process.mir_alloc(size, PoolColour::kTableFields)));
    fields_ = area.take_array<Field>(fields.size());
    std::ranges::copy(fields, fields_.begin());
    const std::span<Transfer> transfers = area.take_array<Transfer>(fields.size());

    const auto place = [&](Unplaced& field, char* contents) {
        mir_symbol& symbol = *field.symbol;
        symbol.contents = contents;
        symbol.after = contents + field.size;
        symbol.malloc_id = process.pool.id();
    };
    for (Unplaced& field : unplaced) {
        if (is_double_array(field)) place(field, area.take(field.size));
    }
    for (Unplaced& field : unplaced) {
        if (!field.symbol->has(sym::ARRAY)) continue;
        if (!is_double_array(field) && !field.symbol->has(sym::STRING)) place(field, area.take(field.size));
        field.symbol->dimensions =
            std::construct_at(reinterpret_cast<DimensionTable*>(area.take(sizeof(DimensionTable))), field.dimensions);
    }
    row_ = {area.take(table_.int_len + kRowSpare), table_.int_len};
    std::ranges::copy(table_.default_row.first(table_.int_len), row_.begin());
    // Texts need no alignment, so they are packed.
    char* text = area.take(0);
    for (Unplaced& field : unplaced) {
        if (!field.symbol->has(sym::STRING)) continue;
        place(field, std::exchange(text, text + field.size));
        mlsym_init_headers(*field.symbol);
    }
    if (!record_symbol_) {
        record_name.copy(text, record_name.size());
        record_symbol_ = &new_global(process, symbols, text);
    }
    record_symbol_->become_string(row_, process.pool.id(), sym::FIXED | sym::DD_NAME | sym::BASED | sym::COMBINED);
    record_symbol_->record = this;

    company_ = symbol_of(*qpd_find_column(table_, "_compnr"));
    dlock_ = symbol_of(*qpd_find_column(table_, "_dlock"));

    // The defaults are copied up to the first column that cannot take its own; the places are listed for all.
    bool copying = true;
    size_t transferred = 0;
    for (size_t number = 0; number < fields_.size(); ++number) {
        const Field& field = fields_[number];
        copying = copying && column_to_symbol(table_.default_row, *field.column, *field.symbol);
        // An inactive column behind the record has no place of its own: the trailer lies there.
        if (field.column->offset < table_.real_len || field.symbol == company_ || field.symbol == dlock_) {
            transfers[transferred++] = {field.column, field.symbol, way_of(*field.column, *field.symbol, made[number])};
        }
    }
    transferred_ = transfers.first(transferred);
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
