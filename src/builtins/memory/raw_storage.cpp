/*
 * Copies, fills and compares the bytes behind variables. A variable is treated as a single number,
 * as one text, or as a run of elements; is_run and limit_in_bytes decide this for all three
 * operations, so a change to either reaches each of them. Checks for storage come before the spans
 * are formed, and pending change marks are cleaned before texts are written. After text is written
 * in place, the change is propagated to the symbol.
 */
#include "builtins/memory/raw_storage.h"

#include <algorithm>
#include <cstring>

#include "vm/fatal.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

// Only the presence of a limit counts here, not its value. Without one, an element of a number
// array is a single number.
bool is_run(const mir_symbol& symbol, Limit limit) {
    return symbol.has(sym::ARRAY) || (symbol.has(sym::POINTER) && limit);
}

/// The bytes that a copy may touch: a string, also an element of an array, is its own field; the headers between the
/// texts of multi-language elements are never touched.
std::span<char> area_of(const mir_symbol& symbol) {
    const bool is_one_text = symbol.has(sym::STRING) && (!symbol.has(sym::ARRAY) || mir_is_ml_symbol(symbol));
    return is_one_text ? mir_symbol_text(symbol) : storage_from(symbol);
}

size_t limit_in_bytes(const mir_symbol& symbol, Limit limit) {
    // No limit becomes the largest size, so that in the callers' minimum the sizes of the areas
    // decide.
    if (!limit) return SIZE_MAX;
    // A limit of 5 is 20 bytes for longs and 5 for a string. A negative one becomes 0, as it would
    // turn into a huge unsigned size.
    return std::max(*limit, 0) * (symbol.has(sym::STRING) ? 1 : element_size(symbol));
}

// The result is false so that callers can raise the error and return in one statement.
bool refuse_flags(const char* operation, const mir_symbol& symbol) {
    mir_fatal("%s: unsupported flags (%s)\n", operation, mir_symbol_flag_names(symbol.flags).c_str());
    return false;
}

bool copy_elements(mir_symbol& destination, const mir_symbol& source, Limit limit) {
    if (mir_is_ml_symbol(destination) && mir_is_ml_symbol(source)) {
        if (destination.length != source.length) {
            mir_fatal("copy.mem: unsupported operation: copy of multi-byte data of unequal length");
            return false;
        }
        // The limit counts bytes of text here, so it has to end between elements: with a length of
        // 30, 60 is accepted and 40 refused.
        if (limit && *limit % source.length != 0) {
            mir_fatal("copy.mem: unsupported operation: the limit (%d) should be a multiple of an element length (%d)",
                      *limit, source.length);
            return false;
        }
    }
    mir_copy_ml_symbol(destination, source, limit_in_bytes(source, limit));
    return true;
}

/// Writes whole copies only, at most `copies`; returns how many.
size_t repeat_into(std::span<char> area, std::string_view pattern, size_t copies) {
    // The division drops a partial copy: 10 bytes take a pattern of 3 three times, and the last
    // byte keeps its value. The pattern must not be empty.
    copies = std::min(copies, area.size() / pattern.size());
    if (pattern.size() == 1) {
        std::fill_n(area.begin(), copies, pattern.front());
    } else {
        for (size_t copy = 0; copy < copies; ++copy) pattern.copy(&area[copy * pattern.size()], pattern.size());
    }
    return copies;
}

void fill_strings(mir_symbol& destination, std::string_view pattern, Limit limit) {
    // fill_storage has already returned for a limit below 1, so the conversion to an unsigned
    // count is exact.
    size_t copies = limit ? *limit : SIZE_MAX;
    if (!destination.has(sym::ARRAY | sym::POINTER)) {
        repeat_into(mir_symbol_text(destination), pattern, copies);
        return mlsym_propagate_write(destination);
    }
    const std::span<char> storage = storage_from(destination);
    if (!is_run(destination, limit) && !mir_is_ml_symbol(destination)) {
        repeat_into(storage, pattern, copies);
        return;
    }
    // A string length of 0 gives no elements instead of a division by zero.
    const size_t count = destination.length == 0 ? 0 : storage.size() / destination.length;
    for (size_t index = 0; index < count && copies > 0; ++index) {
        mir_symbol element;
        point_at_string(element, destination, index * destination.length);
        // The pattern starts afresh in each element, while the copies are counted over all of
        // them: a pattern of 3 with 5 copies goes three times into a first text of 10 bytes and
        // twice into the second.
        copies -= repeat_into(mir_symbol_text(element), pattern, copies);
        mlsym_propagate_write(element);
    }
}

template <class Number>
void fill_numbers(const mir_symbol& destination, Number value, Limit limit) {
    // The smaller of storage and limit wins; a limit of 3 on doubles is 24 bytes, hence 3 numbers.
    const size_t size = std::min(storage_from(destination).size(), limit_in_bytes(destination, limit));
    std::fill_n(reinterpret_cast<Number*>(destination.contents), size / sizeof(Number), value);
}

int compare_bytes(std::span<const char> a, std::span<const char> b, size_t limit) {
    // Only the common length is compared, so "abc" and "abcd" count as equal.
    return std::char_traits<char>::compare(a.data(), b.data(), std::min({a.size(), b.size(), limit}));
}

}  // namespace

bool copy_storage(mir_symbol& destination, mir_symbol& source, Limit limit) {
    if ((destination.flags & sym::kType) != (source.flags & sym::kType)) {
        mir_fatal("copy.mem type mismatch - src 0%o != dst 0%o", source.flags & sym::kType,
                  destination.flags & sym::kType);
        return false;
    }
    // Nothing to copy is a success, but only after the type check, so a mismatch fails even with a
    // limit of 0.
    if (limit && *limit < 1) return true;
    // A single number is assigned, which has its own failure where either side lacks storage.
    if (destination.has(sym::kNumber) && !is_run(destination, limit)) return mir_assign_symbol(destination, source);
    if (!require_storage(destination, "copy.mem") || !require_storage(source, "copy.mem")) return false;
    if (!source.has(sym::STRING | sym::ARRAY | sym::POINTER)) return refuse_flags("copy.mem", source);

    mir_clean_dirty(destination);
    mir_clean_dirty(source);
    const bool has_languages = mir_is_ml_symbol(destination) || mir_is_ml_symbol(source);
    // Both sides have to be runs for the copy by elements; otherwise one text or one area is
    // copied below.
    if (has_languages && is_run(destination, limit) && is_run(source, limit)) {
        return copy_elements(destination, source, limit);
    }
    const std::span<char> to = area_of(destination);
    const std::span<char> from = area_of(source);
    // The two may overlap, for instance after at.base laid one on the other, which memcpy would
    // not allow.
    std::memmove(to.data(), from.data(), std::min({to.size(), from.size(), limit_in_bytes(source, limit)}));
    mlsym_propagate_write(destination);
    return true;
}

bool fill_storage(mir_symbol& destination, mir_symbol& value, Limit limit) {
    mir_clean_dirty(destination);
    mir_clean_dirty(value);
    if (limit && *limit < 1) return true;
    // As in copy.mem, a single number is assigned.
    if (destination.has(sym::kNumber) && !is_run(destination, limit)) return mir_assign_symbol(destination, value);
    if (!require_storage(destination, "set.mem")) return false;
    if (!destination.has(sym::kType)) return refuse_flags("set.mem", destination);

    if (destination.has(sym::STRING)) {
        const std::string_view text = get_terminated_text(value);
        // An empty value still fills, with blanks for a FIXED string and zero bytes for others.
        // This also gives repeat_into the non-empty pattern it needs.
        const char nothing = destination.has(sym::FIXED) ? ' ' : '\0';
        fill_strings(destination, text.empty() ? std::string_view(&nothing, 1) : text, limit);
    } else if (destination.has(sym::LONG)) {
        // Filling requires no equal types: the value is read as the kind of number that the
        // destination holds.
        fill_numbers(destination, get_lval(value), limit);
    } else {
        fill_numbers(destination, get_dval(value), limit);
    }
    return true;
}

int compare_storage(mir_symbol& a, mir_symbol& b, Limit limit) {
    constexpr int kDifferent = 1;
    const auto is_ml_array = [](const mir_symbol& symbol) {
        return mir_is_ml_symbol(symbol) && symbol.has(sym::ARRAY);
    };
    if (is_ml_array(a) || is_ml_array(b)) {
        mir_fatal("cmp.mem does not support comparing an array of multi-byte strings (MLE environment)");
        return -1;
    }
    if (!require_storage(a, "cmp.mem") || !require_storage(b, "cmp.mem")) return kDifferent;
    if ((a.flags & sym::kType) != (b.flags & sym::kType) || !a.has(sym::kType)) {
        refuse_flags("cmp.mem", b);
        return kDifferent;
    }
    // An array against a single value is a difference, not an error.
    if (a.has(sym::ARRAY) != b.has(sym::ARRAY)) return kDifferent;

    const size_t most = limit_in_bytes(a, limit);
    if (a.has(sym::ARRAY)) return compare_bytes(symbol_bytes(a), symbol_bytes(b), most);
    if (a.has(sym::STRING)) {
        mir_clean_dirty(a);
        mir_clean_dirty(b);
        return compare_bytes(mir_symbol_text(a), mir_symbol_text(b), most);
    }
    if (is_run(a, limit) && is_run(b, limit)) return compare_bytes(storage_from(a), storage_from(b), most);
    // Both sides are read as doubles, which hold every 32-bit long exactly. The result says only
    // whether they differ, not which is larger.
    return get_dval(a) == get_dval(b) ? 0 : kDifferent;
}

}  // namespace tarv::builtins
