// The stack on which the parser keeps every object that no larger object owns yet, so that a parse that ends with
// an exception deletes them all, and none twice.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "sql/plan/object.h"

namespace tarv {

class StackException : public std::exception {};
/// A push onto a full stack; the object is not pushed.
class StackExOverflow : public StackException {
public:
    const char* what() const noexcept override { return "object stack overflow"; }
};
/// A pop or a look at the top of an empty stack.
class StackExUnderflow : public StackException {
public:
    const char* what() const noexcept override { return "object stack underflow"; }
};

/// A stack of plan objects with a fixed capacity, which owns none of them.
class pSQLVTObjectStack {
public:
    /// The capacity of a parse's stack: more objects alive and unowned at once fail the statement.
    static constexpr int32_t kParseCapacity = 100;

    explicit pSQLVTObjectStack(int32_t capacity = kParseCapacity) : capacity(capacity) { items.reserve(capacity); }
    pSQLVTObjectStack(const pSQLVTObjectStack&) = delete;
    pSQLVTObjectStack& operator=(const pSQLVTObjectStack&) = delete;
    virtual ~pSQLVTObjectStack() = default;

    /// Throws StackExOverflow when the stack is full.
    void Push(SQLVTObject* object);
    /// Throws StackExUnderflow when the stack is empty.
    SQLVTObject* Pop();
    SQLVTObject* Top() const;
    int32_t Count() const { return static_cast<int32_t>(items.size()); }
    int32_t Capacity() const { return capacity; }

protected:
    std::vector<SQLVTObject*> items;
    int32_t capacity;
};

/// The parse's stack: it owns the objects on it and deletes those still there when it ends, from the top down.
/// An object leaves it when a larger object takes it over.
class pSQLVTObjectDelStack : public pSQLVTObjectStack {
public:
    using pSQLVTObjectStack::pSQLVTObjectStack;
    ~pSQLVTObjectDelStack() override;

    /// Takes `object` over; on overflow it is deleted and StackExOverflow thrown.
    void Push(std::unique_ptr<SQLVTObject> object);
    /// Hands the top object over as what it is; StackExUnderflow when the stack is empty.
    template <class T>
    std::unique_ptr<T> PopAs() {
        SQLVTObject* top = pSQLVTObjectStack::Pop();
        return std::unique_ptr<T>(static_cast<T*>(top));
    }
};

/// The stack that the running parse installed, or null outside a parse.
pSQLVTObjectDelStack* sql_current_object_stack();
/// Installs `stack` as the current one (null when the parse ends) and answers the one it replaces.
pSQLVTObjectDelStack* sql_set_current_object_stack(pSQLVTObjectDelStack* stack);

}  // namespace tarv
