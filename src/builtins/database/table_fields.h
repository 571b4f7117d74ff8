#pragma once

#include <vector>

#include "db/dictionary/table.h"
#include "vm/process/process.h"
#include "vm/values/record_buffer.h"

namespace tarv::builtins {

/// Where the fields of a process's tables get their new symbols: blocks of 32 in its pool, so that no symbol is an
/// allocation of its own. They last as long as the process.
class FieldSymbolBlocks {
public:
    static constexpr size_t kSymbolsPerBlock = 32;

    mir_symbol& take(mir_process& process);

private:
    mir_symbol* next_ = nullptr;
    size_t left_ = 0;
};

/// The global variables by which a process knows a table: one for each column, and the record buffer
/// "rcd.t<table>", for which this stands. They and their row lie in the process's pool, and last as long as the
/// process, since its code is bound to them. The values of the strings and arrays, the row and the lists of fields lie
/// in one allocation.
class TableFields final : public RecordBuffer {
public:
    struct Field {
        const qpd_column* column;
        mir_symbol* symbol;
    };

    /// Makes them, with the table's defaults. A variable that the program has declared under such a name is taken
    /// over; one of the wrong type is a fatal error.
    TableFields(mir_process& process, const qpd_table& table, FieldSymbolBlocks& symbols);
    TableFields(const TableFields&) = delete;
    TableFields& operator=(const TableFields&) = delete;
    ~TableFields() override {
        if (record_symbol_->record == this) record_symbol_->record = nullptr;
    }

    /// The row and every field take the table's defaults again, up to the first field that cannot.
    void start_from_defaults();

    std::string_view table_code() const override { return table_.name; }
    Row row() const override { return row_; }
    bool has_multi_language_fields() const override { return table_.has_multi_language; }
    void record_to_columns() override { store(row_); }
    void columns_to_record() override { load(row_); }
    std::optional<BrokenField> find_broken_field() const override;

    /// In the order of the dictionary.
    std::span<const Field> fields() const { return fields_; }
    /// Null for a combined column, and for one of another table.
    mir_symbol* symbol_of(const qpd_column& column) const;
    mir_symbol& company() const { return *company_; }
    mir_symbol& dlock() const { return *dlock_; }

    // Between the variables and any row of the table.
    void store(Row row) const;
    void load(ConstRow row) const;

private:
    void create_symbols(mir_process& process, FieldSymbolBlocks& symbols);

    const qpd_table& table_;
    Row row_;
    std::span<Field> fields_;
    /// A field that goes between row and symbol. A single value, no array and no languages, needs no look at its
    /// column's other rules on the way: a number is converted, a text in the row's form is its bytes. An integer
    /// goes by the bytes that it takes in the row; the "own" ways go straight to the value of a number that the fields
    /// made themselves.
    struct Transfer {
        enum class Way : uint8_t {
            kByte,
            kShort,
            kLong,
            kReal,
            kSingle,
            kElements,
            kOwnByte,
            kOwnShort,
            kOwnLong,
            kOwnReal,
        };
        const qpd_column* column;
        mir_symbol* symbol;
        Way way;
    };
    static Transfer::Way way_of(const qpd_column& column, const mir_symbol& symbol, bool made);
    std::span<Transfer> transferred_;
    mir_symbol* company_ = nullptr;
    mir_symbol* dlock_ = nullptr;
    mir_symbol* record_symbol_ = nullptr;
};

inline constexpr std::string_view kRecordSymbolPrefix = "rcd.t";

/// The first multi-language column of the row whose value mlv_check refuses.
std::optional<RecordBuffer::BrokenField> first_broken_field(const qpd_table& table, ConstRow row);

/// A form's field is also found with a '$' too many or too few at the end of its name.
mir_symbol* find_form_field_symbol(const SymbolsByName& fields, std::string_view name);

}  // namespace tarv::builtins
