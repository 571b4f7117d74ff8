#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "object/string_pool.h"
#include "object/symbol_flags.h"

// A compiled 4GL module, decoded. The model is the same for both formats; README.md has their bytes. Texts are in the
// internal encoding, and the position of an entry in its table is the number by which the code names it.

namespace tarv::object {

/// The header's `relno`.
enum class Release : uint32_t { k61 = 61, k72 = 72 };

namespace object_flag {

inline constexpr uint32_t kNoTransactions = 1;
inline constexpr uint32_t kDebug = 2;  // every symbol and function has its name
inline constexpr uint32_t kProfile = 4;
inline constexpr uint32_t kDll = 8;
inline constexpr uint32_t kSticky = 16;

}  // namespace object_flag

inline constexpr std::string_view kObjectMagic = "[_zuv_obj_]";
inline constexpr std::string_view kDllMagic = "[_zuv_dll_]";
inline constexpr uint32_t kHeaderSize = 182;
inline constexpr size_t kMaxSymbols = 32768;
inline constexpr size_t kMaxDimensions = 4;

/// The sections, in file order.
enum class Section : uint8_t {
    kPrototypes,
    kUsedDlls,
    kCode,
    kCompnrCheck1,
    kSymbols,
    kCompnrCheck2,
    kFunctions,
    kBuiltins,
    kStrings,
    kCompnrCheck3,
    kDoubles,
    kDomains,
    kIdents,
};
inline constexpr size_t kSectionCount = static_cast<size_t>(Section::kIdents) + 1;

struct SectionExtent {
    uint32_t start = 0;
    uint32_t size = 0;
    uint16_t count = 0;
};

/// Follows the header in the 7.2 format.
struct ExtendedHeader {
    static constexpr uint32_t kVersionWithTiv = 2;  // the latest

    uint32_t version = 1;
    uint32_t length = 0;  // of its data; version 1's are skipped
    uint32_t tiv = 0;
};

struct Header {
    Release relno = Release::k72;
    uint32_t startdate = 0;      // day number of the compilation
    uint32_t enddate = 3651695;  // 1 January 9999
    uint32_t options = 1;
    uint32_t object_flags = 0;
    uint32_t obj_revision = 1;
    uint32_t fsm = 0;
    ExtendedHeader extension;  // means nothing in 6.1

    // As found in a file. The writer works these out by itself.
    std::string magic;
    uint32_t bytesheader = kHeaderSize;
    uint32_t count_extern = 0;
    std::array<SectionExtent, kSectionCount> sections;
    uint32_t checksum = 0;

    /// Stores the tools interface version, 0 for none, where the format wants it.
    void set_tiv(int32_t tiv);
    /// The extended header's version number when it has one, else `obj_revision`.
    uint32_t tiv() const;

    bool has(uint32_t flag) const { return (object_flags & flag) != 0; }
    const SectionExtent& section(Section which) const { return sections[static_cast<size_t>(which)]; }
};

/// The tools interface version of an object, or -1 for one too old to have any: from an extended header with one,
/// at least 1000; else `obj_revision` where it counts as such, from 1000 behind a 7.2 header and from 900 in 6.1.
int32_t object_tiv(const Header& header);

/// What the compiler knows of a declaration besides its flags. Only 6.1 prototypes store it, and never `used`.
struct StateWords {
    bool used = false;
    bool ref_to_dll = false;
    bool optional = false;
    bool declared = false;

    bool operator==(const StateWords&) const = default;
};

/// The result or an argument of an exported function.
struct Declaration {
    std::string name;
    std::string domain;  // the full name; empty for none
    uint32_t flags = 0;
    StateWords state;
    std::string extension;  // the type's name, with flag::kExtended

    bool operator==(const Declaration&) const = default;
};

struct Argument : Declaration {
    uint16_t where_used = 0;      // the level, with flag::kWhereUsed
    std::vector<uint32_t> sizes;  // as for a Symbol

    bool operator==(const Argument&) const = default;
};

/// A function that a DLL object exports.
struct Prototype : Declaration {
    static constexpr uint8_t kOpenEnded = 255;

    uint16_t function = 0;  // its number in the function table
    uint8_t min_arguments = 0;
    uint8_t max_arguments = 0;
    std::vector<Argument> arguments;  // as many as the maximum, or as the minimum when that is kOpenEnded
    std::optional<std::string> description;

    bool operator==(const Prototype&) const = default;
};

/// A variable or an argument.
struct Symbol {
    uint32_t flags = 0;  // without the bits that tell the width of the sizes
    /// In the order of the declaration: a string's length first, then the array's dimensions from the outermost in.
    /// Empty for a plain number and with flag::kDdName; 0 where a reference argument takes its caller's size.
    std::vector<uint32_t> sizes;
    /// Stored only for external symbols and in debug objects; "function.name" for one that belongs to a function.
    std::string name;
    uint16_t domain = 0;    // of a string: its number in `domains`, from 1; 0 for none
    std::string extension;  // the type's name, with flag::kExtended

    /// How many subscripts POFF takes from the stack. For a table field the flags tell, and the machine must make
    /// sure, as for any symbol that it binds to another, that the real one has this many dimensions.
    uint32_t subscript_count() const;

    bool operator==(const Symbol&) const = default;
};

struct Function {
    /// In 6.1 stored only for external functions and in debug and profiling objects.
    std::string name;
    bool external = false;
    uint32_t offset = 0;  // of its SUB_TEXT, unless it is external
    uint16_t dll = 0;     // external: the number in `used_dlls`, from 1, of the object expected to have it; or 0
    /// With flag::kExtended: the entry's data, which stands where the offset or DLL number would. Such an entry has
    /// no code; the machine reports it and reads on.
    std::optional<std::string> extension;

    bool operator==(const Function&) const = default;
};

struct ObjectFile {
    Header header;
    std::vector<Prototype> prototypes;  // in ascending byte order of their names
    std::vector<std::string> used_dlls;
    /// The start code, then for each function SUB_TEXT, its body and SUB_LINK.
    std::vector<uint8_t> code;
    std::vector<Symbol> symbols;
    std::vector<Function> functions;
    std::vector<std::string> builtins;
    StringPool strings;
    std::vector<std::string> doubles;  // as the source spelled them
    std::vector<std::string> domains;
    std::vector<std::string> idents;
    std::array<uint32_t, 3> compnr_checks{};  // carried, never interpreted
    std::optional<std::string> usage;         // the DLL's description
};

/// Whether a prototype, an argument or a symbol has flag::kExtended, which the format carries but nothing can run.
bool has_extended_symbols(const ObjectFile& object);

}  // namespace tarv::object
