// The record that Prepare hands down a row-source tree.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/base/buffer_stack.h"

namespace tarv {

class SQLRowSource;
class SQLValueStore;

/// Made by the statement for one preparation of its tree: `flags` is 16 when the statement was prepared with its
/// mode bit 0x10, else 0 (a network fetch hands it to the SQL agent); `value` is the number of the statement; the
/// scopes start empty. An operator that evaluates expressions over its child's rows pushes a scope of the child's
/// result value stores with the child (`SQLRSPrepareLevel`), binds the expressions and pops both again.
class SQLPrepareContext {
public:
    using Stack = BufferStack<SQLValueStore, SQLRowSource>;

    SQLPrepareContext(int32_t flags, int32_t value, int8_t mark = 0) : flags(flags), value(value), mark(mark) {}

    /// A new context with the same values and a copy of every scope, as the cloner keeps one.
    std::unique_ptr<SQLPrepareContext> Clone() const { return std::make_unique<SQLPrepareContext>(*this); }

    int32_t GetFlags() const { return flags; }
    int32_t GetValue() const { return value; }
    int8_t GetMark() const { return mark; }
    Stack& GetStack() { return stack; }
    const Stack& GetStack() const { return stack; }

private:
    int32_t flags;
    int32_t value;
    int8_t mark;
    Stack stack;
};

/// The row sources' name of the same record.
using SQLRSPrepareInfo = SQLPrepareContext;

}  // namespace tarv
