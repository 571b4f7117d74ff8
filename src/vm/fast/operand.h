#pragma once

#include <optional>
#include <vector>

#include "vm/fast/trace_builder.h"
#include "vm/values/symbol.h"

namespace tarv::fast {

/// What an operation can do with a value.
enum class Type : uint8_t { kLong, kDouble, kText, kOther };

constexpr bool is_number(Type type) {
    return type == Type::kLong || type == Type::kDouble;
}

/// Of the two forms of an operation, the one for this kind of number.
constexpr Code for_type(Code long_form, Type type) {
    return static_cast<Code>(static_cast<int>(long_form) + (type == Type::kDouble));
}

/// What an instruction works on, as far as the translator knows it.
struct Operand {
    enum class Kind : uint8_t {
        kEntry,     // whatever is in a real stack entry
        kVariable,  // a reference to one
        kNumber,
        kElement,  // of an array of numbers; its last subscript has not been checked yet
        kLiteral,
        kText,  // a part of a string, or several joined; it cannot be put in an entry
    };

    Kind kind;
    Type type;

    mir_symbol* symbol = nullptr;            // the variable or the array; of an entry, what it refers to now
    mir_symbol* const* reference = nullptr;  // kEntry, kVariable: where to find the symbol at run time
    Address value;                           // of a number that stays where it is; of a literal
    std::optional<int32_t> constant;

    Address subscript, offset, shape;  // kElement
    int32_t dimensions = 0;
    int32_t builtin_calls = 0;  // kElement: those that the trace had made when it was addressed

    std::vector<const std::string_view*> pieces;  // kText
    bool is_joined = false;
    int32_t made_at = 0;  // the tick of the first instruction that went into it

    bool is_field() const { return type == Type::kText && !is_joined; }
    bool is_real() const { return kind == Kind::kEntry; }
};

/// In which two numbers are calculated with and compared.
inline Type common_type(const Operand& a, const Operand& b) {
    return a.type == Type::kLong && b.type == Type::kLong ? Type::kLong : Type::kDouble;
}

/// Makes operands, and emits what it takes to read and to write them.
class Operands {
public:
    explicit Operands(TraceBuilder& out) : out_(out) {}

    static Operand entry(mir_symbol* const& reference);
    static Operand variable(mir_symbol* const& reference);
    static Operand number(Type type, Address value) {
        return {.kind = Operand::Kind::kNumber, .type = type, .value = value};
    }
    Operand constant(int32_t number);
    Operand constant(double number) { return Operands::number(Type::kDouble, out_.keep(number)); }
    Operand literal(std::string_view text);

    /// Where the value of a number is, converted to `type`. A variable must be read before anything is stored.
    Address read(const Operand& number, Type type);
    /// A text that is not joined.
    const std::string_view* read_text(const Operand& text, Code load = Code::kLoadText, Address noted = {});
    void append_pieces(std::vector<const std::string_view*>& pieces, const Operand& text);

    Operand compute(Type type, Op op) {
        return number(type, type == Type::kLong ? out_.compute<int32_t>(op) : out_.compute<double>(op));
    }

    static bool can_assign(const Operand& destination, const Operand& source);
    void assign(const Operand& destination, const Operand& source);

    static Op element_access(Code code, const Operand& element);
    /// The same for a check that reads or writes the element.
    Op checked_access(Code code, const Operand& element) const;

private:
    Address read(const Operand& number);
    void assign_number(const Operand& destination, const Operand& source);

    TraceBuilder& out_;
};

}  // namespace tarv::fast
