// How a statement reaches the variables of its caller.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "db/common/column_type.h"
#include "db/common/row.h"
#include "util/bytes.h"

namespace tarv {

/// The value of a parameter. A text is copied when it is bound, and ends at a NUL if it holds one.
using SqlInput = std::variant<int32_t, double, std::string_view>;

/// A fetched value. It is valid during the call that delivers it.
struct SqlOutput {
    ColumnType type = QDM_NO_TYPE;
    ConstRow bytes;  // of all elements, encoded as in a row
    uint16_t elements = 1;
    uint8_t decimals = 0;  // these two come from the domain of a real column
    uint8_t rounding = 0;
};

/// A place in a row that a caller aims: `row` is read anew for each value, since the caller may aim it elsewhere.
struct SqlBytesPlace {
    const Row* row = nullptr;  // none: there is no such place
    size_t offset = 0;
    size_t size = 0;

    /// Copies the first bytes of `value` into the place, unless the value is shorter or the row lacks the place.
    bool take(ConstRow value) const {
        if (value.size() < size || offset + size > row->size()) return false;
        move_bytes(row->data() + offset, value.data(), size);
        return true;
    }
};

/// Where a variable keeps one number that the caller may lay elsewhere or take away between values: `storage` is read
/// anew for each value. A place that counts only while something is active has that count in `active`.
struct SqlNumberPlace {
    char* const* storage = nullptr;  // none: the number has more to do than be stored
    const int32_t* active = nullptr;

    /// Where the number goes now, or null when it has no storage or the place does not count.
    template <class Number>
    Number* cell() const {
        if (!storage || (active && *active <= 0)) return nullptr;
        return reinterpret_cast<Number*>(*storage);
    }
};

/// A variable that gives a parameter its value, or receives a selected one.
class SqlVariable {
public:
    virtual ~SqlVariable() = default;

    /// Nothing when it has no value that a statement can use, which is the default.
    virtual std::optional<SqlInput> get();
    virtual void put(const SqlOutput& value) = 0;
    /// One number of an integer type, as put() takes it encoded in the type's bytes; a variable that can take the
    /// number straight need not decode it.
    virtual void put_integer(ColumnType type, int32_t value);
    /// Where put_integer() would write a number of four bytes with nothing else to do, or none (the default) when it
    /// has more to do. It stays valid while the variable is bound.
    virtual SqlNumberPlace whole_number_place() { return {}; }
    /// One QDM_DOUBLE, likewise.
    virtual void put_double(double value);
    /// Where put_double() would write the number with nothing else to do, or none (the default) when it has more to
    /// do. It stays valid while the variable is bound.
    virtual SqlNumberPlace real_place() { return {}; }
    /// One text of QDM_STRING or QDM_MBSTRING, likewise, in the bytes that put() would be given.
    virtual void put_text(ColumnType type, std::string_view text);
    /// Where put_text() would only copy a text up to its first NUL, as much of it as fits, and fill the rest with
    /// blanks, or an empty span (the default) when it has more to do. It holds for one value only: the program may
    /// move the variable's storage, or change its kind, before the next.
    virtual std::span<char> padded_text_field() { return {}; }
    /// Where put() of a value of `type` only copies the value's first bytes into a place of a row, whenever the value
    /// has that many and the row holds the place, or none (the default) when it has more to do. It stays valid while
    /// the variable is bound.
    virtual SqlBytesPlace bytes_place(ColumnType type);
};

enum class SqlRowLock { kDelayed = 1, kDelayedInNewSet = 2 };

/// What receives the row of a table that is selected as a whole. Each column has gone to its own variable before.
class SqlRecord {
public:
    virtual ~SqlRecord() = default;

    virtual void put_row(ConstRow row) = 0;
    /// False for a record that takes no row: put_row() is not called for it, so that no row need be put together.
    virtual bool takes_row() const { return true; }
    /// In place of put_row() for an engine that hands over no row: the record takes what its columns' variables
    /// received. A record without variables of its own has nothing to take.
    virtual void put_columns() {}
    /// Follows put_row() when the table is selected FOR UPDATE.
    virtual void lock_row(SqlRowLock mode) = 0;
};

/// What a name that is reported in where-used mode stands for.
enum class UsedName { kTable = 2, kColumn = 3 };

/// A place in a statement's text that names a variable of the caller.
struct SqlHostName {
    enum class Use { kReceives = 1, kGives = 2 };

    Use use;
    std::string name;  // without the colon

    bool operator==(const SqlHostName&) const = default;
};

/// The engines that call a binder. Each has hooks of its own, whose defaults say in their own words, and in their own
/// place, that the caller has not defined them.
enum class SqlEngine {
    kQueryProcessor,   // to the query processor's log
    kStatementEngine,  // to the standard error stream
};

/// While it lives, the defaults of the binders and variables that this thread calls speak for `engine`; without one,
/// for the query processor.
class SqlHooksOf {
public:
    explicit SqlHooksOf(SqlEngine engine);
    SqlHooksOf(const SqlHooksOf&) = delete;
    SqlHooksOf& operator=(const SqlHooksOf&) = delete;
    ~SqlHooksOf();

private:
    SqlEngine outer_;
};

/// The caller of one statement. It outlives the statement. The defaults only say that they are not defined.
class SqlBinder {
public:
    virtual ~SqlBinder() = default;

    /// Hears each error of the statement. `line` is the line of its text while that is parsed, else 0.
    virtual void report_error(int line, std::string_view text);

    /// Asked once for each name that was not bound explicitly, at the first execution: a parameter's, a select
    /// target's, a column's ("table.column", also under an alias). Null when there is no such variable.
    virtual std::shared_ptr<SqlVariable> create_variable(std::string_view name);

    /// The same for a table that is selected as a whole, by its name or alias.
    virtual std::shared_ptr<SqlRecord> create_record(std::string_view name);

    /// Asked in place of create_variable() for a column of a table that is selected FOR UPDATE, a name used for
    /// update; by default the same question.
    virtual std::shared_ptr<SqlVariable> create_variable_for_update(std::string_view name);

    /// Asked in place of create_record() for a table that is selected FOR UPDATE, whose record will also lock its
    /// rows; by default the same question.
    virtual std::shared_ptr<SqlRecord> create_record_for_update(std::string_view name);

    /// Hears the dictionary name of each table and column that a parse in where-used mode resolves.
    virtual void where_used(std::string_view name, UsedName kind);
};

}  // namespace tarv
