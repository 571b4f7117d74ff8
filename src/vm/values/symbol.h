#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace tarv {

class RecordBuffer;

/// The bits of mir_symbol::flags, in octal as every message prints them.
namespace sym {

inline constexpr uint32_t LONG = 01;
inline constexpr uint32_t DOUBLE = 02;
inline constexpr uint32_t STRING = 04;
inline constexpr uint32_t POINTER = 010;  // the value lies in another symbol's storage
inline constexpr uint32_t ARRAY = 020;
inline constexpr uint32_t FIXED = 040;     // a string that is padded with blanks instead of ended by a NUL
inline constexpr uint32_t DD_NAME = 0100;  // a table field or a record buffer
inline constexpr uint32_t FUNCTION = 0200;
inline constexpr uint32_t EXTERN = 0400;
inline constexpr uint32_t BASED = 01000;  // gets its storage at run time
inline constexpr uint32_t COMMON = 02000;
inline constexpr uint32_t COMBINED = 04000;     // a record buffer
inline constexpr uint32_t EXPR = 010000;        // a view on a part of a string
inline constexpr uint32_t NOT_FIXED = 020000;   // a string that gets neither blanks nor a NUL behind its text
inline constexpr uint32_t TSS_STRING = 040000;  // in the internal multibyte encoding
inline constexpr uint32_t TABLE = 0100000;      // a long that holds the handle of a record buffer
inline constexpr uint32_t ALLOCATED = TABLE;
inline constexpr uint32_t BOOLEAN = 0200000;
inline constexpr uint32_t EXT_SYM = 0400000;
inline constexpr uint32_t STRIP_SYM = 01000000;  // its text is assigned without trailing blanks
inline constexpr uint32_t DIRTY_SYM = 02000000;  // old text may follow the NUL
inline constexpr uint32_t GLOBALSCOPE = 04000000;
inline constexpr uint32_t TSS_BYTE_LEN = 010000000;  // a multibyte string whose limit counts bytes

inline constexpr uint32_t kNumber = LONG | DOUBLE;
inline constexpr uint32_t kType = LONG | DOUBLE | STRING;

}  // namespace sym

/// Owners of a value's memory, besides the id of a pool.
inline constexpr int32_t kInDefaultPool = -1;
inline constexpr int32_t kNeverFreed = -2;
inline constexpr int32_t kOnStringStack = -3;

inline constexpr int kMaxDimensions = 4;

struct Dimension {
    int32_t stride = 0;  // in elements; in bytes for a string array
    int32_t count = 0;
};

/// Innermost first; that of a string array begins with the string itself. Unused entries are zero.
using DimensionTable = std::array<Dimension, kMaxDimensions>;

/// The data of a mir_symbol, which adds only the rule for copying it.
struct SymbolFields {
    uint32_t flags = 0;
    int16_t dims = 0;  // 1 for a string; a string array's length counts as a dimension
    int16_t qid = -1;  // its quick-access slot
    const char* name = "";
    char* contents = nullptr;  // the value; null while a BASED symbol has none
    char* after = nullptr;     // the end of the storage that `contents` lies in; not kept for a plain number
    union {
        double as_double = 0;
        int32_t as_long;
    } value;                               // where `contents` points for a plain number
    char* begin = nullptr;                 // EXPR: the start of the string that is viewed
    DimensionTable* dimensions = nullptr;  // ARRAY: never null; reference arguments share it
    RecordBuffer* record = nullptr;        // COMBINED
    uint32_t basic_version = 0;            // EXPR: the version of the multi-language value that is viewed
    int32_t malloc_id = kNeverFreed;
    uint32_t length = 0;        // bytes of a string, or of each in an array; elements from here on for numbers
    uint32_t uncut_length = 0;  // a based string's own length, while it lies on something shorter
};

/// Describes a 4GL value: a variable, a temporary, or a part of either. It owns nothing.
///
/// Whoever points a symbol at storage keeps three rules, on which all access relies: a string has `length` bytes at
/// `contents`, a number has one element there, and an array may be used up to `after`.
struct mir_symbol : SymbolFields {
    mir_symbol() = default;
    mir_symbol(const mir_symbol& other) : SymbolFields() { *this = other; }

    /// The copy of a plain number has a value of its own; any other copy shares the storage.
    mir_symbol& operator=(const mir_symbol& other) {
        const bool had_own_value = other.has_own_value();
        SymbolFields::operator=(other);
        if (had_own_value) use_own_value();
        return *this;
    }

    /// Whether any of the bits is set.
    bool has(uint32_t bits) const { return (flags & bits) != 0; }
    bool has_all(uint32_t bits) const { return (flags & bits) == bits; }
    void set_flags(uint32_t bits, bool on) { flags = on ? flags | bits : flags & ~bits; }
    void take_flags(uint32_t bits, const mir_symbol& from) { flags = (flags & ~bits) | (from.flags & bits); }

    bool has_own_value() const { return contents == reinterpret_cast<const char*>(&value); }
    void use_own_value() { contents = reinterpret_cast<char*>(&value); }

    /// For a symbol that is known to have that type, and storage.
    int32_t& as_long() const { return *reinterpret_cast<int32_t*>(contents); }
    double& as_double() const { return *reinterpret_cast<double*>(contents); }

    /// These three turn the symbol into a temporary of that value. To assign to a variable, see access.h.
    void become_long(int32_t number) {
        flags = sym::LONG;
        dims = 0;
        value.as_long = number;
        use_own_value();
    }
    void become_double(double number) {
        flags = sym::DOUBLE;
        dims = 0;
        value.as_double = number;
        use_own_value();
    }
    void become_string(std::span<char> bytes, int32_t owner, uint32_t extra_flags = 0) {
        flags = sym::STRING | extra_flags;
        dims = 1;
        contents = bytes.data();
        length = static_cast<uint32_t>(bytes.size());
        after = contents + length;
        malloc_id = owner;
    }
};

/// Rounds toward zero. What no long can hold becomes the smallest long.
inline int32_t truncated_to_long(double number) {
    return number > INT32_MIN - 1.0 && number < INT32_MAX + 1.0 ? static_cast<int32_t>(number) : INT32_MIN;
}

/// "LONG|ARRAY"
std::string mir_symbol_flag_names(uint32_t flags);

/// The bytes of one number or one string of the symbol.
inline size_t element_size(const mir_symbol& symbol) {
    if (symbol.has(sym::STRING)) return symbol.length;
    if (symbol.has(sym::LONG)) return sizeof(int32_t);
    return symbol.has(sym::DOUBLE) ? sizeof(double) : 0;
}

/// The bytes that the value takes by its declaration, whether or not it has storage.
size_t mir_symbol_size(const mir_symbol& symbol);

/// All bytes of the value, as far as its storage goes; empty without storage.
std::span<char> symbol_bytes(const mir_symbol& symbol);

/// The bytes from the value to the end of the storage that it lies in: for an element, the rest of its array.
std::span<char> storage_from(const mir_symbol& symbol);

/// The counts of an array's dimensions, outermost first and a string's length last; empty for a plain number.
std::vector<int32_t> symbol_dimensions(const mir_symbol& symbol);

/// Fills an array's dimension table, `dims` and `length` from the counts, given as symbol_dimensions gives them.
/// False, with nothing changed, when there are too many, one is negative, or the value would reach 2 GiB.
bool build_dimension_table(mir_symbol& array, std::span<const int32_t> counts);

/// Calls `visit(Dimension)` from the outermost inward until it answers false, and returns its last answer.
template <class Visitor>
bool visit_dimensions(const mir_symbol& symbol, Visitor visit) {
    if (symbol.has(sym::STRING) && symbol.dims == 1) return visit(Dimension{1, static_cast<int32_t>(symbol.length)});
    const bool shapeless = !symbol.has(sym::ARRAY) || (symbol.has(sym::BASED) && !symbol.contents);
    for (int level = symbol.dims; level-- > 0;) {
        if (!visit(shapeless ? Dimension{} : (*symbol.dimensions)[level])) return false;
    }
    return true;
}

}  // namespace tarv
