/*
 * Makes symbols that refer to parts of other symbols without copying the bytes. mir_element_symbol
 * turns subscripts that start at 1 into a POINTER to an element or an EXPR view on a part of a
 * string, and gives nothing when they do not fit. make_view notes the bounds of the underlying
 * string in the view, and mir_base_symbol rebuilds that string from them. The results share the
 * storage of their source, so they are usable only while it lives.
 */
#include "vm/values/views.h"

#include "vm/fatal.h"
#include "vm/values/multi_language.h"

namespace tarv {
namespace {

// These flags speak of the whole symbol's shape, name or record. A new element has an empty name,
// which is_valid_symbol would refuse together with DD_NAME.
constexpr uint32_t kNotInherited = sym::ARRAY | sym::DD_NAME | sym::COMBINED;

/// In the array's own units. `subscripts` are for the outermost dimensions.
std::optional<size_t> offset_of(const mir_symbol& array, std::span<const int32_t> subscripts) {
    size_t offset = 0;
    // There may be no more subscripts than dimensions. In 3 by 5 longs, {2, 4} gives 1 * 5 + 3 * 1
    // = 8; in 3 by 5 strings of 20 bytes it gives 1 * 100 + 3 * 20 = 160, and the string's own
    // level is not reached.
    for (int level = array.dims; const int32_t subscript : subscripts) {
        const Dimension dimension = (*array.dimensions)[--level];
        if (subscript < 1 || subscript > dimension.count) return std::nullopt;
        offset += static_cast<size_t>(subscript - 1) * dimension.stride;
    }
    return offset;
}

std::optional<mir_symbol> number_element(const mir_symbol& array, std::span<const int32_t> subscripts) {
    // Missing subscripts are refused, surplus ones ignored.
    if (!array.has(sym::ARRAY) || std::ssize(subscripts) < array.dims) return std::nullopt;
    const std::optional<size_t> index = offset_of(array, subscripts.first(array.dims));
    // Subscripts within the dimensions are not enough, as the storage may be shorter or null: the
    // whole element has to fit.
    if (!index || (*index + 1) * element_size(array) > storage_from(array).size()) return std::nullopt;
    mir_symbol element;
    point_at_number(element, array, *index);
    return element;
}

std::optional<mir_symbol> string_element(const mir_symbol& string, std::span<const int32_t> indices) {
    // The indices are the position in the string, the array's subscripts, then the wanted length,
    // so dims + 1 are needed: {3, 2, 4, 6} asks for 6 from position 3 of string [2, 4].
    if (std::ssize(indices) <= string.dims || !string.contents) return std::nullopt;
    const int32_t position = indices.front();
    const int32_t wanted = indices[string.dims];
    if (wanted < 0 || position < 1 || static_cast<size_t>(position) > mir_symbol_length(string)) return std::nullopt;
    const size_t start = position - 1;
    // Cuts the part at the end of the string: with a length of 20, position 18 and 6 wanted, 3
    // remain. A wanted length of 0 gives an empty part.
    const size_t length = std::min<size_t>(wanted, mir_symbol_length(string) - start);

    mir_symbol part;
    if (!string.has(sym::ARRAY)) {
        make_view(part, string, start, length);
        return part;
    }
    const std::optional<size_t> offset = offset_of(string, indices.subspan(1, string.dims - 1));
    if (!offset || *offset + string.length > storage_from(string).size()) return std::nullopt;
    point_at_string(part, string, *offset);
    // A part of any other string can be a plain POINTER moved along. In a multi-language element
    // it has to be a view, from which the base can be found again; when asked for whole, the
    // element stays a POINTER to its full value.
    if (!mir_is_ml_symbol(string)) {
        part.contents += start;
        part.length = static_cast<uint32_t>(length);
    } else if (start > 0 || static_cast<uint32_t>(wanted) < string.length) {
        make_view(part, part, start, length);
    }
    return part;
}

bool lies_within(const char* place, std::span<const char> bytes) {
    // The end counts as inside, because an empty view may stand just behind the last byte.
    return place >= bytes.data() && place <= bytes.data() + bytes.size();
}

bool lies_in_base(const mir_symbol& view, const mir_symbol& base) {
    if (view.has(sym::BASED)) return true;
    const std::span<char> block = mlsym_block(base);
    // With a language block the viewed text lies in that block, not between `begin` and `after`.
    return lies_within(view.contents, block.empty() ? std::span(view.begin, view.after) : block);
}

}  // namespace

void point_at_number(mir_symbol& element, const mir_symbol& array, size_t index) {
    element.flags = (array.flags & sym::kNumber) | sym::POINTER;
    element.dims = 0;
    element.contents = array.contents + index * element_size(array);
    element.after = array.after;
    element.malloc_id = array.malloc_id;
    // The elements left from here on: index 4 of 15 gives 11.
    element.length = array.length - static_cast<uint32_t>(index);
}

void point_at_string(mir_symbol& element, const mir_symbol& array, size_t offset) {
    element.flags = (array.flags & ~kNotInherited) | sym::POINTER;
    element.dims = 1;
    element.contents = array.contents + offset;
    element.after = array.after;
    element.malloc_id = array.malloc_id;
    element.length = array.length;
}

mir_symbol array_element(const mir_symbol& array, size_t index) {
    mir_symbol element;
    if (array.has(sym::STRING)) {
        point_at_string(element, array, index * array.length);
    } else {
        point_at_number(element, array, index);
    }
    return element;
}

size_t element_count(const mir_symbol& array) {
    const size_t size = element_size(array);
    // Counts whole elements that have storage. Strings of length 0 count as none, which also
    // avoids a division by zero.
    return size == 0 ? 0 : symbol_bytes(array).size() / size;
}

// `view` and `string` may be the same symbol, as in string_element. The text is therefore fetched
// first, and `contents`, `flags` and `length` are overwritten only when their old values are no
// longer needed.
void make_view(mir_symbol& view, const mir_symbol& string, size_t offset, size_t length) {
    char* const text = mir_symbol_data(string);
    // A view on a view takes over the bounds and version of the first, so views do not form chains
    // and mir_base_symbol gets to the string in one step.
    if (string.has(sym::EXPR)) {
        view.begin = string.begin;
        view.after = string.after;
        view.basic_version = string.basic_version;
    } else {
        view.begin = string.contents;
        view.after = string.contents + string.length;
        view.basic_version = mlsym_version(string);
    }
    view.flags = (string.flags & ~(kNotInherited | sym::POINTER)) | sym::EXPR;
    view.dims = 1;
    view.contents = text + offset;
    view.malloc_id = string.malloc_id;
    view.length = static_cast<uint32_t>(length);
}

std::optional<mir_symbol> mir_element_symbol(const mir_symbol& array, std::span<const int32_t> indices) {
    return array.has(sym::STRING) ? string_element(array, indices) : number_element(array, indices);
}

// A failure goes to mir_fatal and then gives an empty result, which callers have to test.
std::optional<mir_symbol> mir_base_symbol(const mir_symbol& view, LanguageCheck check) {
    mir_symbol base;
    if (view.begin && view.after) {
        // The base spans everything between the bounds, whatever the view's own length. Null
        // bounds leave `base.contents` null, which the next test catches.
        base.become_string({view.begin, view.after}, view.malloc_id, view.flags & ~sym::EXPR);
    }
    if (!base.contents || !lies_in_base(view, base)) {
        mir_fatal("Cannot reconstruct basic symbol from EXPR symbol (begin %p contents %p after %p length %d flags %o)",
                  view.begin, view.contents, view.after, view.length, view.flags);
        return std::nullopt;
    }
    const std::span<char> text = mir_symbol_text(base);
    // Lying somewhere in the base's block is not enough here: a view on the text of another
    // language passes with kNo but fails with kYes.
    if (check == LanguageCheck::kYes && !lies_within(view.contents, text)) {
        mir_fatal(
            "EXPR symbol is not based on the current data language (begin %p contents %p after %p length %d flags %o "
            "sval %p part_len %zu)",
            view.begin, view.contents, view.after, view.length, view.flags, text.data(), text.size());
        return std::nullopt;
    }
    return base;
}

}  // namespace tarv
