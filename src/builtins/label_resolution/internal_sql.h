#pragma once

// The runtime's own SQL: statements that the runtime runs on its own behalf, in a database session of its own, with
// binders that fill the runtime's value holders and answer every other request of a statement with a logged refusal.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/query/binder.h"
#include "statement/statement.h"

namespace tarv {

/// A variable of the runtime that a statement's select item fills. Its types: 1 and 11 one byte, 2 two bytes, 4 a
/// float, 5 a double, 6 a text, others four bytes.
class value_holder : public SqlVariable {
public:
    enum Type : int { kByte = 1, kShort = 2, kFloat = 4, kDouble = 5, kText = 6, kLong = 3, kEnum = 11 };
    value_holder(Type type, size_t element_size, size_t elements = 1);

    std::optional<SqlInput> get() override;
    void put(const SqlOutput& value) override;

    /// Of a text holder: element `index`, with its trailing blanks.
    std::string_view text(size_t index = 0) const;
    /// Of a number holder.
    int32_t integer(size_t index = 0) const;
    double real(size_t index = 0) const;
    size_t elements() const { return elements_; }

private:
    friend void al_sql_put_extvar(value_holder* holder, const SqlOutput& value);

    /// Binds the statement's select item `column` to the holder; 0 when it is bound.
    int al_sql_bind_output(SQLClassicHandle& statement, std::string_view column, std::shared_ptr<value_holder> holder);
    Type type_;
    size_t element_size_;
    size_t elements_;
    std::vector<char> bytes_;
};

/// Stores a fetched value into a holder: texts are copied and padded with blanks over all of the holder; integers
/// go element by element, as far as the holder's type takes them; reals go into float and double holders.
void al_sql_put_extvar(value_holder* holder, const SqlOutput& value);

/// Binds the statement's select item `column` to the holder; 0 when it is bound.
int al_sql_bind_output(SQLClassicHandle& statement, std::string_view column, std::shared_ptr<value_holder> holder);

/// Bracket every use of the runtime's own SQL; they nest. The first entry ever starts the session "main(al_sql)".
void al_sql_enter();
void al_sql_leave();
/// The session of the runtime's own statements; 0 until the first entry.
int32_t al_sql_session();

class AlSqlScope {
public:
    AlSqlScope() { al_sql_enter(); }
    ~AlSqlScope() { al_sql_leave(); }
    AlSqlScope(const AlSqlScope&) = delete;
    AlSqlScope& operator=(const AlSqlScope&) = delete;
};

/// The binder of the runtime's own statements.
class AlSqlBinder : public SqlBinder {
public:
    void report_error(int line, std::string_view text) override;
    std::shared_ptr<SqlVariable> create_variable(std::string_view name) override;
    std::shared_ptr<SqlRecord> create_record(std::string_view name) override;
    void where_used(std::string_view name, UsedName kind) override;
};

/// One statement of the runtime, parsed once in the session of al_sql_enter and kept.
class InternalStatement {
public:
    explicit InternalStatement(std::string_view text) : text_(text) {}

    /// Parses the text at its first use and binds each output to its holder. False when it cannot be parsed.
    bool prepare(std::vector<std::pair<std::string, std::shared_ptr<value_holder>>> outputs);
    bool bind(std::string_view name, const SqlInput& value);
    bool exec();
    /// 1 for a row, 0 at the end, -1 on an error.
    int fetch();
    void close_cursor();

private:
    std::string text_;
    AlSqlBinder binder_;
    SqlHandle handle_;
    bool failed_ = false;
};

}  // namespace tarv
