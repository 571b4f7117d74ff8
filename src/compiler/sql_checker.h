#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/scanner/scanner_client.h"

// What the compiler asks of an SQL engine.

namespace tarv::compiler {

struct HostVariable {
    std::string name;  // without the colon
    bool is_target;    // it receives a selected value
};

enum class ParameterType { kLong, kDouble, kString };

/// A statement that an engine has accepted.
class CheckedStatement {
public:
    virtual ~CheckedStatement() = default;

    /// Those with a name, in the order in which they are to be bound.
    virtual std::vector<HostVariable> host_variables() const = 0;

    /// For an engine that checks the types of a statement's inputs. `name` may be a position in digits.
    virtual void sql_bind_input(const std::string& /*name*/, ParameterType /*type*/) {}
};

/// Hears what an engine finds, for as long as the statement lives.
class SqlListener {
public:
    /// `line` counts from 1 in the statement's text; 0 when it is not known.
    virtual void sql_error(int line, std::string_view text) = 0;
    virtual void sql_name_used(std::string_view name, WhereUsedKind kind) = 0;

protected:
    ~SqlListener() = default;
};

class SqlChecker {
public:
    virtual ~SqlChecker() = default;

    /// Starts the database session unless it is there already; false when it cannot be had.
    virtual bool compile_sql_start() = 0;

    /// Null when the statement has errors.
    virtual std::unique_ptr<CheckedStatement> sql_parse(const std::string& text, SqlListener& listener) = 0;
};

/// A statement in a dialect that has no engine is a compile error.
struct SqlCheckers {
    SqlChecker* dialect_5 = nullptr;
    SqlChecker* dialect_6 = nullptr;
};

}  // namespace tarv::compiler
