// Throws the SQL engine's exceptions on request. A shared library hands one to its loader, which checks that it
// catches what the library throws by the exact classes.
#pragma once

#include <cstdint>

namespace tarv {

class SQLExceptionThrower {
public:
    virtual ~SQLExceptionThrower() = default;
    /// std::bad_alloc.
    virtual void ThrowBadAlloc() = 0;
    /// SQLException with the native code kThrownNativeCode.
    virtual void ThrowSQLException() = 0;
    virtual void ThrowDivisionByZero() = 0;
    /// An exception of the class named `name`, as its default constructor makes it.
    virtual void ThrowByName(const char* name) = 0;
    /// An exception of the class named `name` with the native code.
    virtual void ThrowByName(const char* name, int32_t native_code) = 0;
    /// An exception of the class named `name` with the message.
    virtual void ThrowByName(const char* name, const char* message) = 0;

    static constexpr int32_t kThrownNativeCode = 789;
};

/// What the test library "dummy_combo" exports under these names.
using DummyComboFunction = int (*)(void** first, void** second, void** block, int32_t* pool_id);
using ExceptionThrowerFactory = SQLExceptionThrower* (*)();

}  // namespace tarv
