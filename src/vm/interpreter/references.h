#pragma once

#include "vm/values/symbol.h"

// Parameters that are passed by reference. A number is copied in and out; any other uses its argument's storage.

namespace tarv {

/// An argument and its parameter must agree in these.
inline constexpr uint32_t kParameterType = sym::kType | sym::ARRAY;

inline bool shares_storage(const mir_symbol& parameter) {
    return parameter.has(sym::STRING | sym::ARRAY);
}

inline void share_storage(mir_symbol& to, const mir_symbol& from, uint32_t flags) {
    to.take_flags(flags, from);
    to.contents = from.contents;
    to.after = from.after;
    to.begin = from.begin;
    to.basic_version = from.basic_version;
    to.malloc_id = from.malloc_id;
    to.length = from.length;
    to.uncut_length = from.uncut_length;
    if (to.has(sym::ARRAY)) to.dimensions = from.dimensions;
}

inline void lend_storage(mir_symbol& parameter, const mir_symbol& argument) {
    share_storage(parameter, argument,
                  sym::FIXED | sym::TSS_STRING | sym::EXPR | sym::POINTER | sym::DIRTY_SYM | sym::TSS_BYTE_LEN);
}

inline bool can_take_back_storage(const mir_symbol& argument, const mir_symbol& parameter) {
    return parameter.has(sym::TSS_STRING) == argument.has(sym::TSS_STRING);
}

/// The function may have given the parameter other storage.
inline void take_back_storage(mir_symbol& argument, const mir_symbol& parameter) {
    share_storage(argument, parameter, sym::POINTER | sym::EXPR | sym::DIRTY_SYM);
}

}  // namespace tarv
