/*
 * Attaches an object to the current process and answers questions about the instances that are
 * attached. oic_new_instance sizes the tables, then read_object_from_core binds the externals,
 * allocates what was made, and only then reads the functions. The first instance of a process is
 * its main object and also sets up the processor to run the start code. If binding fails, the
 * instance stays attached but has no functions.
 */
#include "vm/objects/instance.h"

#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/objects/binding.h"
#include "vm/objects/predefined.h"
#include "vm/objects/quick_access.h"
#include "vm/objects/symbol_storage.h"

namespace tarv {
namespace {

void read_function_table(oic_instance& instance) {
    const oic_object& object = *instance.object;
    instance.functions.reserve(object.file.functions.size());
    for (size_t index = 0; const object::Function& function : object.file.functions) {
        FunctionEntry& entry = instance.functions.emplace_back();
        // Points into the object, which the instance keeps alive through its shared pointer.
        entry.name = function.name.c_str();
        // Counted before the test for an extension, so that a skipped function still uses up its
        // number. The first function gets 1 and its routine is at 0, hence `index - 1` below.
        entry.number = static_cast<int32_t>(++index);
        if (function.extension) {
            // The entry's data is skipped; the object's code never calls it.
            mir_fatal("read_function_from_core(): Extended Symbol with %d bytes not supported \n",
                      static_cast<int>(function.extension->size()));
            continue;
        }
        entry.external = function.external;
        entry.hint = function.dll;
        // An external function keeps null code until link_function finds it.
        if (!function.external) {
            entry.code = instance.code_start + function.offset;
            entry.instance = &instance;
            entry.routine = &object.map.functions[index - 1];
        }
    }
}

void begin_start_code(mir_interp_state& cpu, oic_instance& main) {
    cpu.instance = &main;
    cpu.pc = main.code_start;
    // The frame copies `cpu.pc`, which must therefore be set first.
    cpu.frames.push_back({.mark = cpu.strings.mark(), .return_pc = cpu.pc, .routine_pc = cpu.pc, .instance = &main});
}

void read_object_from_core(mir_process& process, oic_instance& instance) {
    if (debug_on(dbg::kObjects)) {
        trace_print("new object for session %s, object %s, pid %d\n", process.session_name.c_str(), instance.name(),
                    process.pid);
    }
    // oic_new_instance has already added this instance, so a count of one means that it is the
    // first.
    const bool is_main = process.instances.size() == 1;
    std::vector<mir_symbol*> fresh;
    const bool bound = bind_externals(instance, fresh);
    if (is_main) init_extern_ptr(fresh);
    // Done even when binding failed: the new symbols are already among the process's globals,
    // where other objects can find them.
    alloc_symbols(fresh, instance.name());
    // Without its functions, an instance that lacks some of its symbols, or whose code would use a global as another
    // type or shape, can never be entered.
    if (!bound) return;

    if (is_main) {
        // Has to wait for alloc_symbols, which gives the main object's new symbols their storage.
        set_predefined_values();
        begin_start_code(process.cpu, instance);
    }
    link_quick_access(instance.name());
    read_function_table(instance);
    const bool has_lines =
        instance.object->file.header.has(object::object_flag::kDebug | object::object_flag::kProfile);
    if (has_lines || (process.cpu.flags & CPU_PROFILE)) oic_profile_counters(instance);
    oic_create_call_sites(instance, (process.cpu.flags & CPU_PROFILE) != 0);
}

}  // namespace

const FunctionEntry* oic_instance::function_at(const uint8_t* pc) const {
    const FunctionEntry* nearest = nullptr;
    for (const FunctionEntry& function : functions) {
        // The nearest start at or before `pc` wins, whatever the order of the table. With
        // functions at offsets 16 and 64, offset 80 gives the second, 20 the first, and 8 none. An
        // external's code may lie in another instance, so it is left out.
        if (!function.external && function.code <= pc && (!nearest || function.code > nearest->code))
            nearest = &function;
    }
    return nearest;
}

LoadedDll* oic_instance::find_dll(int32_t number) {
    const auto found =
        std::ranges::find(dlls, number, [](const LoadedDll& dll) { return dll.instance->instance_number; });
    // Points into the vector, so it holds only until `dlls` is changed.
    return found == dlls.end() ? nullptr : &*found;
}

oic_instance& oic_new_instance(std::shared_ptr<oic_object> object) {
    mir_process& process = *current_process();
    // Added before it is filled, because read_object_from_core counts the instances to recognise
    // the main object.
    oic_instance& instance = *process.instances.emplace_back(std::make_unique<oic_instance>());
    ++object->references;
    instance.instance_number = static_cast<int32_t>(process.instances.size());
    instance.code_start = object->file.code.data();
    instance.symbols.resize(object->file.symbols.size());
    // Slot 0 is the instance itself and slot n stands for used_dlls[n - 1], so a function's hint
    // can serve directly as a slot.
    instance.used_instances.resize(1 + object->file.used_dlls.size());
    instance.used_instances.front() = &instance;
    // Leaves the parameter null, so it follows the last use of it, yet precedes
    // read_object_from_core, which needs `instance.object`.
    instance.object = std::move(object);
    read_object_from_core(process, instance);
    return instance;
}

oic_instance* oic_find_attached(const mir_process& process, std::string_view name) {
    for (const std::unique_ptr<oic_instance>& instance : process.instances) {
        const std::string_view own = instance->object->name;
        if (!own.starts_with(name)) continue;
        const std::string_view suffix = own.substr(name.size());
        // For the name "abc", the object "abc" matches, "abc.dbg" only with the flag, and "abcd"
        // not at all.
        if (suffix.empty() || (suffix == ".dbg" && (process.load_flags & kLoadDebugVersions))) return instance.get();
    }
    return nullptr;
}

void oic_profile_counters(oic_instance& instance) {
    if (!instance.counters.empty()) return;
    const object::Code code = instance.object->file.code;
    instance.counters.resize(code.size());
    instance.line_count = 0;
    // Steps by whole instructions, since an operand byte may happen to equal LINE. A length of 0
    // ends the walk.
    for (uint32_t position = 0, length; (length = object::instruction_length(code, position)) > 0; position += length) {
        if (code[position] == static_cast<uint8_t>(object::Opcode::LINE)) ++instance.line_count;
    }
}

void oic_create_call_sites(oic_instance& instance, bool profiled) {
    const bool has_lines =
        instance.object->file.header.has(object::object_flag::kDebug | object::object_flag::kProfile);
    // One element for each byte of code, so a code position serves as the index.
    if (instance.call_sites.empty() && (has_lines || profiled))
        instance.call_sites.resize(instance.object->file.code.size());
}

}  // namespace tarv
