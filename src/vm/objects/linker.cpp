/*
 * Finds the code for a function that an object calls but does not define, and attaches libraries
 * when the search needs them. link_function runs a Search from the instance that is executing, and
 * stores the code and its owner in the function's entry, so later calls need no search. Libraries
 * that the object names are loaded through link_load_hint when their turn comes, so a search can
 * change the process and even raise a fatal error.
 */
#include "vm/objects/linker.h"

#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

bool traces_search() {
    return tracing(dbg::kLinking, 2);
}

/// The search for one external function. Each step answers whether it has linked it.
class Search {
public:
    Search(mir_process& process, FunctionEntry& function)
        : process_(process), caller_(*process.cpu.instance), function_(function) {}

    // Stops at the first step that succeeds, so this order decides which library wins when several
    // export the name.
    bool run() { return in_loaded_dlls(true) || in_all_objects() || in_hinted() || in_used() || in_loaded_dlls(false); }

private:
    bool in_loaded_dlls(bool search_first) {
        return std::ranges::any_of(caller_.dlls, [&](const LoadedDll& dll) {
            // The same list is walked twice: entries with `search_first` in step 1, the others in
            // step 4, after the object's own libraries.
            return dll.search_first == search_first && in(dll.instance) && found_in_step(search_first ? 1 : 4);
        });
    }

    bool in_all_objects() {
        // Looks only at what is attached already. Nothing is loaded here, so the list does not
        // change during the walk.
        return process_.search_all_objects &&
               std::ranges::any_of(process_.instances, [&](const auto& instance) { return in(instance.get()); });
    }

    bool in_hinted() {
        if (function_.hint == 0 || !in(used(function_.hint))) return false;
        if (traces_search()) {
            trace_print("             : find STEP 2 in oip=%s HINT=%d %s\n", function_.instance->name(), function_.hint,
                        function_.name);
        }
        return true;
    }

    bool in_used() {
        for (size_t slot = 0; slot < caller_.used_instances.size() && !process_.cpu.is_interrupted(); ++slot) {
            // in_hinted has already tried the hinted slot. A hint of 0 means that there is none,
            // so slot 0, the caller itself, is still searched.
            const bool was_tried = slot != 0 && slot == function_.hint;
            if (!was_tried && in(used(slot))) return found_in_step(3);
        }
        return false;
    }

    oic_instance* used(size_t slot) {
        oic_instance*& instance = caller_.used_instances[slot];
        // Loaded on first need and kept in the slot; after a failed load the slot stays null and
        // the next search tries again. oic_new_instance has filled slot 0, so `slot - 1` cannot
        // wrap around.
        if (!instance) instance = link_load_hint(caller_.object->file.used_dlls[slot - 1], Quiet::kNo);
        return instance;
    }

    bool in(oic_instance* library) {
        const oic_function* const exported = library ? dll_search_function(*library->object, function_.name) : nullptr;
        // An instance whose externals could not be bound has an empty function table, though its
        // object still exports names. The range test rejects it.
        if (!exported || exported->function >= library->functions.size()) return false;
        function_.code = library->functions[exported->function].code;
        function_.instance = library;
        return true;
    }

    bool found_in_step(int step) const {
        if (traces_search()) {
            trace_print("             : find STEP %d in oip=%s %s\n", step, function_.instance->name(), function_.name);
        }
        return true;
    }

    mir_process& process_;
    oic_instance& caller_;
    FunctionEntry& function_;
};

}  // namespace

bool link_function(FunctionEntry& function) {
    mir_process& process = *current_process();
    if (traces_search()) trace_print("link_function: looking for %s \n", function.name);
    const bool found = function.code || Search(process, function).run();
    // Loading a library may have raised a fatal error or ended the process, so finding the
    // function is not enough. This also holds for one that was linked before.
    if (!found || (process.cpu.flags & CPU_FATAL) || process.state == ProcessState::kTerm) {
        mir_fatal("Dynamic Link failure function '%s'", function.name);
        return false;
    }
    if (debug_on(dbg::kLinking)) {
        trace_print("link_function: %s%s in object %s\n", trace_level() > 1 ? "found function " : "", function.name,
                    function.instance->name());
    }
    return true;
}

oic_instance* link_load_hint(std::string_view name, Quiet quiet) {
    mir_process& process = *current_process();
    // A library that is already attached is returned without another permission check.
    if (oic_instance* const attached = oic_find_attached(process, name)) return attached;
    // Without a permissions port every library that is not yet attached is refused.
    if (!ports().permissions || !ports().permissions->lib_permission(name)) {
        if (quiet == Quiet::kNo) tell_user(MessageKind::kError, mr_text(MR_NO_PERMS), std::string(name).c_str());
        return nullptr;
    }
    LoadResult loaded = machine().objects.oic_find_or_load(name, {.quiet = quiet});
    if (!loaded.object) return nullptr;
    // Returned even when its externals could not be bound; a search then finds no functions in it.
    oic_instance& instance = oic_new_instance(std::move(loaded.object));
    if (process.debugger) process.debugger->object_attached(instance);
    return &instance;
}

}  // namespace tarv
