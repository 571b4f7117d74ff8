#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "object/object_file.h"
#include "object/verifier.h"

namespace tarv {

struct builtin_entry;

/// An exported function. Overloads follow each other.
using oic_function = object::Prototype;

/// The objects whose use of alloc.mem is reported apart, numbered as the colours of a process's pool.
enum class ObjectKind { kOrdinary = 1, kDal = 11, kCalendars = 12, kBoosters = 13, kStandardProgram = 14 };

/// A loaded and verified object. All processes share it, and none changes it; what is theirs is in an oic_instance.
struct oic_object {
    static constexpr uint32_t kResident = 0x20;  // of cache_flags: it stays when nobody uses it

    /// The version of the tools that it was compiled for.
    uint32_t oic_object_revision() const;
    /// The room that it would take in shared memory.
    int64_t size_estimate() const;

    std::string name;
    std::string full_path;  // empty when it came from shared memory
    int64_t file_time = 0;
    ObjectKind kind = ObjectKind::kOrdinary;
    uint32_t cache_flags = 0;
    int32_t references = 0;
    bool not_cached = false;

    object::ObjectFile file;  // its string sizes are those of today's dictionary
    object::CodeMap map;

    // Worked out once for the interpreter, by the numbers that the code uses.
    std::vector<double> doubles;
    std::vector<const builtin_entry*> builtins;                  // null for a name that this program does not have
    std::vector<uint8_t> subscript_counts;                       // what the verifier took each symbol to have
    std::unordered_map<uint32_t, object::SwitchTable> switches;  // by their position
    std::unordered_map<uint32_t, object::Concatenation> concatenations;
};

/// The first export of this name; null when there is none.
const oic_function* dll_search_function(const oic_object& object, std::string_view name);

}  // namespace tarv
