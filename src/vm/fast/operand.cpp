#include "vm/fast/operand.h"

#include "vm/fast/texts.h"
#include "vm/objects/quick_access.h"

namespace tarv::fast {
namespace {

using Kind = Operand::Kind;

Type type_of(const mir_symbol& symbol) {
    if (!symbol.contents) return Type::kOther;
    switch (symbol.flags & (sym::kType | sym::ARRAY | sym::COMBINED)) {
        case sym::LONG: return Type::kLong;
        case sym::DOUBLE: return Type::kDouble;
        default: return is_plain_text(symbol.flags) && symbol.dims == 1 ? Type::kText : Type::kOther;
    }
}

/// The data access layers point their variables at whatever is selected.
bool is_dal_variable(const mir_symbol& number) {
    return std::string_view(number.name).starts_with("__dal_");
}

bool stays_in_place(const mir_symbol& number) {
    return number.has_own_value() && !number.has(sym::BASED | sym::DD_NAME) && !is_quick_access_alias(number) &&
           !is_dal_variable(number);
}

}  // namespace

Operand Operands::entry(mir_symbol* const& reference) {
    return {.kind = Kind::kEntry, .type = type_of(*reference), .symbol = reference, .reference = &reference};
}

Operand Operands::variable(mir_symbol* const& reference) {
    Operand operand = entry(reference);
    operand.kind = Kind::kVariable;
    if (is_number(operand.type) && stays_in_place(*reference)) operand.value = reference->contents;
    return operand;
}

Operand Operands::constant(int32_t number) {
    return {.kind = Kind::kNumber, .type = Type::kLong, .value = out_.keep(number), .constant = number};
}

Operand Operands::literal(std::string_view text) {
    return {.kind = Kind::kLiteral, .type = Type::kText, .value = out_.keep(text)};
}

Op Operands::element_access(Code code, const Operand& element) {
    const Address array = code == Code::kPushElement ? Address(element.symbol) : element.shape;
    return {.code = code, .count = element.dimensions, .y = array, .z = element.subscript, .w = element.offset};
}

Op Operands::checked_access(Code code, const Operand& element) const {
    Op access = element_access(code, element);
    if (element.dimensions == 1) {
        access.code = static_cast<Code>(static_cast<int>(code) + (static_cast<int>(Code::kLoadLongOfList) -
                                                                  static_cast<int>(Code::kLoadLongElement)));
        access.w = {};
    }
    access.notes_builtin = out_.builtin_calls() != element.builtin_calls;
    return access;
}

Address Operands::read(const Operand& number) {
    if (number.value) return number.value;
    if (number.kind == Kind::kElement) {
        return compute(number.type, checked_access(for_type(Code::kLoadLongElement, number.type), number)).value;
    }
    return compute(number.type, {.code = for_type(Code::kLoadLong, number.type), .y = number.reference}).value;
}

Address Operands::read(const Operand& number, Type type) {
    if (type == number.type) return read(number);
    if (number.constant) return out_.keep<double>(*number.constant);
    return compute(type, {.code = type == Type::kLong ? Code::kTruncate : Code::kWiden, .y = read(number)}).value;
}

const std::string_view* Operands::read_text(const Operand& text, Code load, Address noted) {
    if (text.kind == Kind::kText) return text.pieces.front();
    const Address field =
        text.value ? text.value : out_.compute<std::string_view>({.code = load, .y = text.reference, .z = noted});
    return &field.as<std::string_view>();
}

void Operands::append_pieces(std::vector<const std::string_view*>& pieces, const Operand& text) {
    if (text.kind == Kind::kText) {
        pieces.insert(pieces.end(), text.pieces.begin(), text.pieces.end());
    } else {
        pieces.push_back(read_text(text));
    }
}

bool Operands::can_assign(const Operand& destination, const Operand& source) {
    if (is_number(destination.type)) return destination.kind != Kind::kNumber && is_number(source.type);
    return destination.reference && destination.symbol->contents && is_plain_destination(destination.symbol->flags) &&
           source.type == Type::kText;
}

void Operands::assign(const Operand& destination, const Operand& source) {
    if (is_number(destination.type)) return assign_number(destination, source);
    if (source.is_joined) {
        out_.emit({.code = Code::kStoreJoined, .x = out_.keep_list(source.pieces), .y = destination.reference});
    } else {
        out_.emit({.code = Code::kStoreText, .x = read_text(source), .y = destination.reference});
    }
}

void Operands::assign_number(const Operand& destination, const Operand& source) {
    const Type type = destination.type;
    const Address value = read(source, type);
    if (destination.kind == Kind::kElement) {
        Op store = checked_access(for_type(Code::kStoreLongElement, type), destination);
        store.x = value;
        out_.emit(store);
    } else if (!destination.value) {
        out_.emit({.code = for_type(Code::kStoreLong, type), .x = value, .y = destination.reference});
    } else if (!out_.redirect(value, destination.value)) {
        out_.emit({.code = for_type(Code::kMoveLong, type), .x = destination.value, .y = value});
    }
}

}  // namespace tarv::fast
