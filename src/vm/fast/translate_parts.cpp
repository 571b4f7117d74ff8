/*
 * Translates the parts of strings and arrays, and the joining of texts. The shape of an array is
 * remembered in shapes_ after its check, so later subscripts reuse it until a call lends the
 * symbol other storage. Outer subscripts are folded into an offset, while the last one stays with
 * the element. A text is a list of pointers to its pieces, which a join only lengthens; CAT_N
 * stores such a list with one op.
 */
#include "vm/fast/texts.h"
#include "vm/fast/translation.h"
#include "vm/interpreter/references.h"
#include "vm/objects/quick_access.h"

namespace tarv::fast {
namespace {

using object::ValueKind;
using enum object::Opcode;

bool are_numbers(std::span<const Operand> operands) {
    return std::ranges::all_of(operands, is_number, &Operand::type);
}

}  // namespace

Outcome Translation::address(const Instruction& instruction) {
    // The reference is to the slot in the instance, since part_of() puts the slot's address into
    // an op. The address of a local copy would be of no use once this member has returned.
    mir_symbol* const& symbol = instance_->symbols[instruction.operand];
    const size_t count = object().subscript_counts[instruction.operand];
    const size_t taken = count + (instruction.opcode == POES);
    const std::span<const Operand> subscripts = stack_.upper(taken);
    if (count == 0 || symbol->dims != std::ssize(subscripts.first(count)) || !are_numbers(subscripts) ||
        is_quick_access_alias(*symbol) || (count > 1 && !symbol->has(sym::ARRAY))) {
        return Outcome::kNeedsStep;
    }
    // With one subscript the symbol must be a single string. With more it must be an array of
    // strings, and the first subscript is then the position in the text.
    if (is_plain_text(symbol->flags & ~sym::ARRAY) && symbol->has(sym::ARRAY) == (count > 1)) {
        return replace(taken, part_of(symbol, subscripts.first(count), subscripts.subspan(count)));
    }
    const uint32_t kind = symbol->flags & (sym::kType | sym::ARRAY);
    if (taken != count || (kind != (sym::LONG | sym::ARRAY) && kind != (sym::DOUBLE | sym::ARRAY))) {
        return Outcome::kNeedsStep;
    }
    return replace(taken, element_of(*symbol, subscripts));
}

// Only a call that lends an array other storage can change its symbol within a trace, so the check of one that no
// call has been lent to is made where the trace begins, and a loop that the trace closes on itself goes on after it.
Address Translation::shape_of(mir_symbol& array) {
    for (const auto& [symbol, shape] : shapes_) {
        if (symbol == &array) return shape;
    }
    const uint32_t type = array.flags & sym::kType;
    Code code = Code::kCheckArray;
    if (array.dims == 1 && type == sym::LONG) code = Code::kCheckLongList;
    if (array.dims == 1 && type == sym::DOUBLE) code = Code::kCheckDoubleList;
    const Op check{.code = code,
                   .level = static_cast<uint8_t>(type),
                   .count = array.dims,
                   .x = out_.keep(ArrayShape()),
                   .y = &array};
    if (std::ranges::find(lent_, &array) == lent_.end()) {
        out_.emit_first(check);
        // run() compares this list with lent_ at the end, because an array may be lent to after
        // its check was emitted.
        checked_first_.push_back(&array);
    } else {
        out_.emit(check);
    }
    shapes_.emplace_back(&array, check.x);
    return check.x;
}

std::vector<Translation::LentShape> Translation::lent_shapes(const FunctionEntry& function, size_t argc) {
    std::vector<LentShape> lent;
    const std::vector<object::SubLink::Argument>& parameters = function.routine->link.arguments;
    for (size_t index = 0; index < parameters.size(); ++index) {
        mir_symbol* const parameter = function.instance->symbols[parameters[index].symbol];
        if (!parameters[index].by_reference || !shares_storage(*parameter)) continue;
        // The index goes straight into the arguments, so argc must be no less than the number of
        // parameters.
        const Operand& argument = stack_.upper(argc)[index];
        const uint32_t type = parameter->flags & sym::kType;
        const bool takes_shape = argument.kind == Kind::kVariable && parameter->has(sym::ARRAY) &&
                                 argument.symbol->dims == parameter->dims &&
                                 is_regular_array(*argument.symbol, type, parameter->dims);
        // shape_of() may emit a check, which therefore lies before the call. An empty Address says
        // that storage is lent but no shape is known for it.
        lent.push_back({parameter, takes_shape ? shape_of(*argument.symbol) : Address()});
    }
    return lent;
}

void Translation::lend_shapes(std::span<const LentShape> lent) {
    for (const auto [parameter, shape] : lent) {
        // The old shape is of storage that the parameter no longer has. Where no new one is given,
        // the next use of the parameter emits a fresh check.
        std::erase_if(shapes_, [&](const auto& known) { return known.first == parameter; });
        lent_.push_back(parameter);
        if (shape) shapes_.emplace_back(parameter, shape);
    }
}

Address Translation::offset_of(mir_symbol& array, Address shape, std::span<const Operand> subscripts) {
    Address offset = out_.keep(size_t{0});
    // The levels fall from dims - 1. With three dimensions the two outer subscripts get levels 2
    // and 1, and level 0 is left for the last one. With one dimension the offset stays 0.
    for (auto level = static_cast<uint8_t>(array.dims); const Operand& subscript : subscripts) {
        const Address index = operands_.read(subscript, Type::kLong);
        offset =
            out_.compute<size_t>({.code = Code::kSubscript, .level = --level, .y = shape, .z = index, .w = offset});
    }
    return offset;
}

Operand Translation::element_of(mir_symbol& array, std::span<const Operand> subscripts) {
    // The check has to be emitted before the ops of offset_of(), which use the shape.
    const Address shape = shape_of(array);
    return {.kind = Kind::kElement,
            .type = array.has(sym::LONG) ? Type::kLong : Type::kDouble,
            .symbol = &array,
            .subscript = operands_.read(subscripts.back(), Type::kLong),
            .offset = offset_of(array, shape, subscripts.first(subscripts.size() - 1)),
            .shape = shape,
            .dimensions = array.dims,
            .builtin_calls = out_.builtin_calls()};
}

Operand Translation::part_of(mir_symbol* const& string, std::span<const Operand> subscripts,
                             std::span<const Operand> size) {
    // This is a lambda so that a single string, which takes the other way, emits no array check.
    const auto element = [&] {
        const Address shape = shape_of(*string);
        return Op{.code = Code::kLoadStringElement, .y = shape, .w = offset_of(*string, shape, subscripts.subspan(1))};
    };
    const Op load =
        subscripts.size() == 1 ? Op{.code = Code::kLoadCleanText, .y = &string, .z = noted_texts()} : element();
    const Address part = out_.compute<std::string_view>(
        {.code = Code::kSlice,
         .y = out_.compute<std::string_view>(load),
         .z = operands_.read(subscripts.front(), Type::kLong),
         .w = size.empty() ? out_.keep(INT32_MAX) : operands_.read(size.front(), Type::kLong)});
    return {
        .kind = Kind::kText, .type = Type::kText, .pieces = {&part.as<std::string_view>()}, .made_at = out_.ticks()};
}

Address Translation::noted_texts() {
    std::vector<const std::string_view*> pieces;
    for (const Operand& operand : stack_.upper(stack_.size())) {
        if (operand.kind == Kind::kText) pieces.insert(pieces.end(), operand.pieces.begin(), operand.pieces.end());
    }
    return pieces.empty() ? Address() : out_.keep_list(pieces);
}

Outcome Translation::join(const Operand& a, const Operand& b, size_t taken) {
    if (a.type != Type::kText || b.type != Type::kText) return Outcome::kNeedsStep;
    Operand joined{.kind = Kind::kText, .type = Type::kText, .is_joined = true, .made_at = out_.ticks()};
    for (const Operand* const text : {&a, &b}) {
        operands_.append_pieces(joined.pieces, *text);
        // The joined text counts as being as old as its oldest part: texts made at ticks 5 and 9
        // give 5.
        if (text->kind == Kind::kText) joined.made_at = std::min(joined.made_at, text->made_at);
    }
    return replace(taken, std::move(joined));
}

Outcome Translation::join_list(const object::Concatenation& list) {
    // With a stack_count of 3, kNextOnStack takes peek(2), peek(1) and peek(0), the lowest entry
    // first. Below 2, kStack takes entries from the top down.
    const size_t in_order = list.stack_count >= 2 ? list.stack_count : 0;
    size_t taken = in_order;
    size_t next_in_order = in_order;
    const auto operand_of = [&](object::TypedValue value) -> std::optional<Operand> {
        if (value.kind == ValueKind::kStack && in_order == 0) return stack_.peek(taken++);
        if (value.kind == ValueKind::kNextOnStack && next_in_order > 0) return stack_.peek(--next_in_order);
        return named_operand(value);
    };
    const std::optional<Operand> destination = named_operand(list.destination);
    std::vector<Operand> sources;
    for (const object::TypedValue value : list.sources) {
        const std::optional<Operand> source = operand_of(value);
        if (!destination || !source || source->type != Type::kText) return Outcome::kNeedsStep;
        sources.push_back(*source);
    }
    // The test for no sources has to come first: sources.front() needs one, and the destination
    // was tested only within the loop.
    if (sources.empty() || next_in_order > 0 || !Operands::can_assign(*destination, sources.front()) ||
        !stack_.is_real_below(taken)) {
        return Outcome::kNeedsStep;
    }

    std::vector<const std::string_view*> pieces;
    for (const Operand& source : sources) operands_.append_pieces(pieces, source);
    out_.emit({.code = Code::kStoreList, .x = out_.keep_list(pieces), .y = destination->reference});
    stack_.drop(taken);
    // Without this, end_statement() could find the statement clean and emit no kDropTemporaries.
    is_clean_ = false;
    return end_statement();
}

std::optional<Operand> Translation::named_operand(object::TypedValue value) {
    switch (object::value_role(value.kind)) {
        case object::OperandRole::kSymbol: return variable(value.value);
        case object::OperandRole::kString: return operands_.literal(object().file.strings.at(value.value));
        default: return std::nullopt;
    }
}

}  // namespace tarv::fast
