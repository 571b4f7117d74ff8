#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vm/objects/object.h"
#include "vm/process/process.h"

namespace tarv {

namespace fast {
class TraceCache;
}

/// A function that an instance defines or calls.
struct FunctionEntry {
    const char* name = "";
    const uint8_t* code = nullptr;             // its SUB_TEXT; null until an external function is linked
    oic_instance* instance = nullptr;          // that defines it
    const object::Routine* routine = nullptr;  // of a function that is not external
    int32_t number = 0;                        // its position in the table, from 1
    int32_t active_calls = 0;
    uint16_t hint = 0;  // external: the used object that is expected to have it, from 1; or 0
    bool external = false;
    bool has_symbols = false;  // call_function_args has run
};

/// A library that an instance has loaded with load_dll.
struct LoadedDll {
    oic_instance* instance;
    bool search_first;
};

/// What one process needs of its own to run an object. It lasts as long as the process.
struct oic_instance {
    const char* name() const { return object->name.c_str(); }

    /// The function that this code belongs to; null for the start code.
    const FunctionEntry* function_at(const uint8_t* pc) const;

    /// The entry in `dlls` of the library with this instance number; null when it was not loaded from here.
    LoadedDll* find_dll(int32_t instance_number);

    std::shared_ptr<oic_object> object;
    const uint8_t* code_start = nullptr;
    /// Null until the first function that uses it is entered. From then on a symbol stays where it is.
    std::vector<mir_symbol*> symbols;
    std::vector<FunctionEntry> functions;
    int32_t instance_number = 0;

    std::vector<LoadedDll> dlls;                // in the order in which they are searched
    std::vector<oic_instance*> used_instances;  // itself, then one for each of the object's used_dlls, or null
    SymbolsByName local_names;                  // only of an object that was compiled for debugging
    std::vector<uint32_t> counters;             // how often each line ran, at its LINE's last byte; or empty
    int32_t line_count = -1;                    // with the counters: the number of LINE instructions
    std::vector<uint32_t> call_sites;           // the profiler's first arc at each byte of the code; or empty
    std::shared_ptr<fast::TraceCache> traces;
};

/// Attaches an object to the current process: binds its externals, and makes its function table. The first is the
/// main object, which also brings the predefined variables and the first frame. Problems are fatal errors.
oic_instance& oic_new_instance(std::shared_ptr<oic_object> object);

/// The process's instance of an object, or of its debug version if the process prefers those; or null.
oic_instance* oic_find_attached(const mir_process& process, std::string_view name);

/// Gives an instance its coverage counters, unless it has them.
void oic_profile_counters(oic_instance& instance);
/// Gives an instance its table of call sites, unless it has one, when it has lines or its process is profiled.
void oic_create_call_sites(oic_instance& instance, bool profiled);

}  // namespace tarv
