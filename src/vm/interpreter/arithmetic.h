#pragma once

#include <cmath>
#include <optional>

#include "object/opcodes.h"
#include "vm/values/symbol.h"

namespace tarv {

/// Both in the order of their opcodes.
enum class Operation : uint8_t { kAdd, kSubtract, kMultiply, kDivide, kRemainder };
enum class UnaryOperation : uint8_t { kNegate, kIncrement, kDecrement };

/// The opcodes of a family follow each other in the order of this enumeration.
template <class Member>
constexpr Member member_of(object::Opcode opcode, object::Opcode first) {
    return static_cast<Member>(static_cast<int>(opcode) - static_cast<int>(first));
}

/// Longs wrap around. Nothing for a division by zero, or a quotient that does not fit.
inline std::optional<int32_t> calculate(Operation operation, int32_t a, int32_t b) {
    const auto x = static_cast<uint32_t>(a);
    const auto y = static_cast<uint32_t>(b);
    switch (operation) {
        case Operation::kAdd: return static_cast<int32_t>(x + y);
        case Operation::kSubtract: return static_cast<int32_t>(x - y);
        case Operation::kMultiply: return static_cast<int32_t>(x * y);
        case Operation::kDivide:
            if (b == 0 || (b == -1 && a == INT32_MIN)) return std::nullopt;
            return a / b;
        case Operation::kRemainder:
            if (b == 0) return std::nullopt;
            return b == -1 ? 0 : a % b;
    }
    __builtin_unreachable();
}

/// The remainder of the quotient truncated toward zero, with the sign of `a`. It is not `std::fmod`: 1.0 \ 0.1 is
/// 0 here, since the quotient rounds to 10. A remainder by zero is not a number.
inline double double_remainder(double a, double b) {
    return a - std::trunc(a / b) * b;
}

/// Nothing for a division by zero or an overflow. A remainder by zero is not a number, and no fault.
inline std::optional<double> calculate(Operation operation, double a, double b) {
    double result = 0;
    switch (operation) {
        case Operation::kAdd: result = a + b; break;
        case Operation::kSubtract: result = a - b; break;
        case Operation::kMultiply: result = a * b; break;
        case Operation::kDivide:
            if (b == 0) return std::nullopt;
            result = a / b;
            break;
        case Operation::kRemainder:
            if (b == 0) return std::nan("");
            result = double_remainder(a, b);
            break;
    }
    if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) return std::nullopt;
    return result;
}

// The instructions. An operand that is no number or has no storage, and a fault, are fatal errors.

/// Makes `result`, which may be an operand, a temporary: a long when both operands are, and otherwise a double.
void calculate_into(mir_symbol& result, Operation operation, const mir_symbol& a, const mir_symbol& b);
void calculate_into(mir_symbol& result, UnaryOperation operation, const mir_symbol& a);

/// The variable keeps its type.
void calculate_in_place(mir_symbol& variable, Operation operation, const mir_symbol& b);
void calculate_in_place(mir_symbol& variable, UnaryOperation operation);

}  // namespace tarv
