/*
 * Implements the parser's object stack and the process-wide pointer to the stack in use. The
 * owning stack keeps raw pointers like its base and deletes what is left on it.
 */
#include "sql/plan/parse/object_stack.h"

namespace tarv {

namespace {

// Not owned; whoever installs a stack puts the previous one back.
pSQLVTObjectDelStack* current_stack = nullptr;

}  // namespace

void pSQLVTObjectStack::Push(SQLVTObject* object) {
    if (Count() >= capacity) throw StackExOverflow();
    items.push_back(object);
}

SQLVTObject* pSQLVTObjectStack::Pop() {
    if (items.empty()) throw StackExUnderflow();
    SQLVTObject* top = items.back();
    items.pop_back();
    return top;
}

SQLVTObject* pSQLVTObjectStack::Top() const {
    if (items.empty()) throw StackExUnderflow();
    return items.back();
}

pSQLVTObjectDelStack::~pSQLVTObjectDelStack() {
    while (!items.empty()) {
        std::unique_ptr<SQLVTObject> object(items.back());
        items.pop_back();
    }
}

void pSQLVTObjectDelStack::Push(std::unique_ptr<SQLVTObject> object) {
    pSQLVTObjectStack::Push(object.get());
    // Released only after the push succeeded; on overflow the unique_ptr still owns the object and
    // deletes it.
    object.release();
}

pSQLVTObjectDelStack* sql_current_object_stack() {
    return current_stack;
}

pSQLVTObjectDelStack* sql_set_current_object_stack(pSQLVTObjectDelStack* stack) {
    pSQLVTObjectDelStack* previous = current_stack;
    current_stack = stack;
    return previous;
}

}  // namespace tarv
