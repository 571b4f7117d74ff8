#include "vm/interpreter/arithmetic.h"

#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/values/access.h"

namespace tarv {
namespace {

bool is_operand(const mir_symbol& symbol) {
    if (!symbol.contents) {
        raise_null_pointer();
    } else if (!symbol.has(sym::kNumber)) {
        mir_fatal("%s", mr_text(MR_TYPEMIS));
    } else {
        return true;
    }
    return false;
}

double value_of(const mir_symbol& number) {
    return number.has(sym::LONG) ? number.as_long() : number.as_double();
}

/// Hands the result to `store`, as an int32_t or a double.
template <class Store>
void apply(Operation operation, const mir_symbol& a, const mir_symbol& b, Store store) {
    if (!is_operand(a) || !is_operand(b)) return;
    const auto finish = [&](auto result) { result ? store(*result) : raise_float_exception(); };
    if (a.flags & b.flags & sym::LONG) {
        finish(calculate(operation, a.as_long(), b.as_long()));
    } else {
        finish(calculate(operation, value_of(a), value_of(b)));
    }
}

template <class Store>
void apply(UnaryOperation operation, const mir_symbol& a, Store store) {
    if (!is_operand(a)) return;
    const int32_t step = operation == UnaryOperation::kIncrement ? 1 : -1;
    if (a.has(sym::LONG)) {
        const Operation how = operation == UnaryOperation::kNegate ? Operation::kMultiply : Operation::kAdd;
        store(*calculate(how, a.as_long(), step));
    } else {
        store(operation == UnaryOperation::kNegate ? -a.as_double() : a.as_double() + step);
    }
}

struct AsTemporary {
    void operator()(int32_t number) const { symbol.become_long(number); }
    void operator()(double number) const { symbol.become_double(number); }

    mir_symbol& symbol;
};

/// A long result comes only from a long variable.
struct InVariable {
    void operator()(int32_t number) const { symbol.as_long() = number; }
    void operator()(double number) const { put_dval(symbol, number); }

    mir_symbol& symbol;
};

}  // namespace

void calculate_into(mir_symbol& result, Operation operation, const mir_symbol& a, const mir_symbol& b) {
    apply(operation, a, b, AsTemporary{result});
}

void calculate_into(mir_symbol& result, UnaryOperation operation, const mir_symbol& a) {
    apply(operation, a, AsTemporary{result});
}

void calculate_in_place(mir_symbol& variable, Operation operation, const mir_symbol& b) {
    apply(operation, variable, b, InVariable{variable});
}

void calculate_in_place(mir_symbol& variable, UnaryOperation operation) {
    apply(operation, variable, InVariable{variable});
}

}  // namespace tarv
