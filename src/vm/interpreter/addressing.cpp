/*
 * Turns the subscripts on the symbol stack into a temporary symbol that addresses an array
 * element, a string or a part of one, and lays based variables over the storage of others.
 * address_element and address_substring first check the variable, then consume the subscripts and
 * leave the result on the stack. base_symbol_at works apart from the stack and changes the based
 * symbol itself. Errors are raised through vm/fatal.h, after which these functions return without
 * a result, so a caller must not count on one.
 */
#include "vm/interpreter/addressing.h"

#include "text/encoding.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/objects/instance.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv {
namespace {

/// From here on a based string takes the length of what it is laid on.
constexpr uint32_t kRevisionOfWholeBase = 1202;

void report_index(const mir_symbol& variable, int32_t index, int dimension, size_t count) {
    mir_fatal(mr_text(MR_INDEXOUT), variable.name, index, dimension, static_cast<int>(count));
}

/// The variable may have been bound to one of another shape than the verifier saw.
mir_symbol* subscripted_variable(const mir_interp_state& cpu, uint16_t number, uint32_t kinds) {
    mir_symbol& variable = *cpu.instance->symbols[number];
    // Missing storage is tested before the shape, so an unbound variable raises the null pointer
    // error and not the "not an array" one.
    if (!variable.contents) {
        raise_null_pointer();
    } else if (!variable.has(kinds) || variable.dims != cpu.instance->object->subscript_counts[number]) {
        mir_fatal("%s", mr_text(MR_NOTARRAY));
    } else {
        return &variable;
    }
    return nullptr;
}

/// Pops the subscripts of an array's outermost dimensions, and gives the element's offset in the array's own units.
std::optional<size_t> pop_subscripts(SymbolStack& stack, const mir_symbol& array, int count) {
    size_t offset = 0;
    int32_t subscript = 0;
    // The subscript of the innermost dimension wanted is on top, while the dimensions are stored
    // innermost first. With strides 3 and 1, [2][3] pops 3 for offset 2, then 2 for 3 more, giving
    // 5. A string array leaves out dimension 0, its characters.
    for (int number = count; number >= 1; --number) {
        subscript = get_lval(stack.pop());
        const Dimension dimension = (*array.dimensions)[array.dims - number];
        if (subscript < 1 || subscript > dimension.count) {
            report_index(array, subscript, number, dimension.count);
            return std::nullopt;
        }
        offset += static_cast<size_t>(subscript - 1) * dimension.stride;
    }
    const size_t start = array.has(sym::STRING) ? offset : offset * element_size(array);
    // The storage may be smaller than the dimensions promise, since lay_on asks for one element
    // only. Element 5 of 4-byte numbers starts at 20 and needs 24 bytes. String offsets are in
    // bytes already.
    if (start + element_size(array) <= storage_from(array).size()) return offset;
    mir_fatal(mr_text(MR_OUTDIMS), subscript, array.name);
    return std::nullopt;
}

/// The bytes that so many characters take at the start of a field; -1 when it is shorter.
int32_t character_offset(const mir_symbol& string, std::string_view field, int32_t characters) {
    return string.has(sym::TSS_STRING) ? TSSmbs_char_offset(field, characters) : characters;
}

struct Part {
    int32_t position;             // of its first character, from 1
    std::optional<int32_t> size;  // in characters; nothing for the rest of the string
    // Goes into the index message only; it has no effect on the view.
    int reported_dimension;
};

/// `string` is the variable, or one of its elements.
void view_part(mir_symbol& view, const mir_symbol& string, const mir_symbol& variable, Part part) {
    const std::string_view field = get_sval(string);
    // The size in bytes is a first bound, as a character takes at least one. In a multibyte string
    // character_offset can still find too few characters and give -1.
    const int32_t start = part.position < 1 || static_cast<size_t>(part.position) > field.size()
                              ? -1
                              : character_offset(string, field, part.position - 1);
    if (start < 0) {
        report_index(variable, part.position, part.reported_dimension, field.size());
        return;
    }
    const std::string_view rest = field.substr(start);
    // A bad position is fatal, but a size that is too long is cut. From position 3 of 10
    // single-byte characters, size 20 gives the 8 that remain. A negative value stands for the
    // rest of the string.
    const int32_t size = part.size ? character_offset(string, rest, *part.size) : -1;
    make_view(view, string, start, size < 0 ? rest.size() : std::min<size_t>(size, rest.size()));
}

void address_string(SymbolStack& stack, mir_symbol& variable, std::optional<int32_t> size) {
    if (variable.dims == 1) {
        // The position is read before the temporary takes over its stack slot, so the result
        // replaces the subscript.
        const int32_t position = get_lval(stack.top_symbol());
        mir_clean_dirty(variable);
        view_part(stack.temporary_at(stack.top()), variable, variable, {position, size, size ? 1 : 0});
        return;
    }
    // The position lies below the element subscripts, so these are popped first and it is then on
    // top.
    const std::optional<size_t> offset = pop_subscripts(stack, variable, variable.dims - 1);
    if (!offset) return;
    const int32_t position = get_lval(stack.top_symbol());
    mir_symbol& element = stack.temporary_at(stack.top());
    point_at_string(element, variable, *offset);
    // Position 1 without a size means the whole element, which needs no view.
    if (size || position != 1) view_part(element, element, variable, {position, size, 0});
}

void take_whole_string(mir_symbol& based, const mir_symbol& storage) {
    // The declared length is given up for that of the storage, so there is no cut length to
    // remember.
    based.flags &= ~sym::POINTER;
    based.take_flags(sym::EXPR | sym::TSS_STRING, storage);
    based.contents = storage.contents;
    based.after = storage.after;
    based.begin = storage.begin;
    based.basic_version = storage.basic_version;
    based.length = storage.length;
    based.uncut_length = 0;
}

/// Keeps the symbol's own shape. False when there is not even room for one element.
bool lay_on(mir_symbol& based, std::span<char> storage) {
    if (storage.data() && (based.flags & (sym::STRING | sym::ARRAY)) == sym::STRING) {
        // The declared length survives a cut. A string of 20 laid on 8 bytes gets length 8 and
        // uncut length 20; laid on 50 bytes later, it is 20 again.
        const uint32_t own_length = std::max(based.length, based.uncut_length);
        based.length = static_cast<uint32_t>(std::min<size_t>(own_length, storage.size()));
        based.uncut_length = based.length < own_length ? own_length : 0;
    } else if (storage.data() && storage.size() < element_size(based)) {
        return false;
    }
    based.flags = (based.flags & ~sym::EXPR) | sym::POINTER;
    // Null storage passes both tests above and leaves the symbol without contents, which
    // subscripted_variable reports on use.
    based.contents = storage.data();
    based.after = storage.data() + storage.size();
    return true;
}

/// A multi-language array can only lie on elements like its own.
bool has_same_elements(const mir_symbol& based, const mir_symbol& storage) {
    return mir_is_ml_symbol(storage) && based.length == storage.length;
}

}  // namespace

void address_element(mir_interp_state& cpu, uint16_t symbol_number) {
    mir_symbol* const variable = subscripted_variable(cpu, symbol_number, sym::STRING | sym::ARRAY);
    if (!variable) return;
    if (variable->has(sym::STRING)) {
        address_string(cpu.stack, *variable, std::nullopt);
    } else if (const std::optional<size_t> index = pop_subscripts(cpu.stack, *variable, variable->dims)) {
        // All subscripts are popped by now, so the result is pushed; a string result takes over
        // the position's slot instead.
        point_at_number(cpu.stack.push_temporary(), *variable, *index);
    }
}

void address_substring(mir_interp_state& cpu, uint16_t symbol_number) {
    mir_symbol* const variable = subscripted_variable(cpu, symbol_number, sym::STRING);
    if (!variable) return;
    const int32_t size = get_lval(cpu.stack.pop());
    // view_part would take a negative size for the rest of the string. Zero is allowed and gives
    // an empty part.
    if (size < 0) {
        mir_fatal(mr_text(MR_ARRY_ERR), size, variable->name);
        return;
    }
    address_string(cpu.stack, *variable, size);
}

void base_symbol_at(mir_symbol& based, mir_symbol& storage, uint32_t object_revision) {
    if ((based.flags & sym::kType) != (storage.flags & sym::kType)) {
        mir_fatal("%s", mr_text(MR_TYPEMIS));
        return;
    }
    mir_clean_dirty(storage);
    const bool takes_whole = storage.has(sym::STRING) && object_revision >= kRevisionOfWholeBase;
    if (takes_whole && !based.has(sym::ARRAY)) {
        // A multi-language array passes the next test only if the storage is a string of equal
        // element length and the object is recent enough.
        take_whole_string(based, storage);
    } else if (mir_is_ml_symbol(based) && !(takes_whole && has_same_elements(based, storage))) {
        mir_fatal("BASE instruction not supported on expanded symbol (%p %#o '%s')", &based, based.flags, based.name);
        return;
    } else {
        // An ordinary symbol is laid on the text that mir_symbol_text picks, not on the whole
        // multi-language storage.
        const bool onto_one_language = mir_is_ml_symbol(storage) && !mir_is_ml_symbol(based);
        if (!lay_on(based, onto_one_language ? mir_symbol_text(storage) : storage_from(storage))) {
            mir_fatal(mr_text(MR_OUTDIMS), 1, based.name);
            return;
        }
        if (takes_whole && !data_languages_active()) based.take_flags(sym::TSS_STRING, storage);
    }
    // Reached only when the base has succeeded; the error paths leave the old id in place.
    based.malloc_id = storage.malloc_id;
}

}  // namespace tarv
