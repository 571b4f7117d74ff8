#include "builtins/memory/based_storage.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "builtins/files/stream_table.h"
#include "env/streams/memory_stream.h"
#include "memory/allocator.h"
#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/interpreter/moved_storage.h"
#include "vm/objects/instance.h"
#include "vm/objects/object.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

constexpr uint32_t kLiesOnAnother = sym::POINTER | sym::EXPR;

/// Tells the blocks that may be resized and freed from all else that a variable can point at.
struct Allocations : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kLast;

    bool owns_block(const mir_symbol& variable) const {
        return !variable.has(kLiesOnAnother) && blocks.contains(variable.contents);
    }

    /// Forgets the variable's block; false when it has none of its own.
    bool take(const mir_symbol& variable) { return owns_block(variable) && blocks.erase(variable.contents) > 0; }

    std::unordered_set<const char*> blocks;
};

void report_out_of_memory() {
    mir_fatal("Out of memory");
}

bool reshape(mir_symbol& variable, std::span<const int32_t> counts) {
    if (variable.has(sym::ARRAY)) return build_dimension_table(variable, counts);
    if (counts.empty()) return true;  // a single number, whose size is its type's
    variable.length = counts.front();
    variable.uncut_length = 0;
    return true;
}

/// `block` may be null. The colour tells whose code asked for the memory.
char* obtain(mir_process& process, char* block, size_t size) {
    const auto colour = static_cast<PoolColour>(process.cpu.instance->object->kind);
    const MalHook previous = set_alloc_error_hook(report_out_of_memory);
    void* const storage = block ? mal_realloc(block, static_cast<int64_t>(size)) : process.mir_alloc_temp(size, colour);
    set_alloc_error_hook(previous);
    return static_cast<char*>(storage);
}

void point_at(mir_process& process, mir_symbol& variable, char* storage, size_t size) {
    variable.flags &= ~kLiesOnAnother;
    variable.contents = storage;
    variable.after = storage + size;
    variable.malloc_id = process.pool.id();
    process.extension<Allocations>().blocks.insert(storage);
}

char filler_of(const mir_symbol& variable) {
    return variable.has(sym::STRING) && variable.has(sym::ARRAY | sym::FIXED) ? ' ' : '\0';
}

void move_bytes(mir_process& process, mir_symbol& variable, const mir_symbol& old, size_t size) {
    const std::span<char> kept = symbol_bytes(old).first(std::min(symbol_bytes(old).size(), size));
    const bool owned = process.extension<Allocations>().take(old);
    char* const storage = obtain(process, owned ? old.contents : nullptr, size);
    if (!owned) std::ranges::copy(kept, storage);
    std::fill(storage + kept.size(), storage + size, filler_of(variable));
    point_at(process, variable, storage, size);
}

/// Multi-language elements own their blocks, and so cannot be moved as bytes.
void move_elements(mir_process& process, mir_symbol& variable, mir_symbol old, size_t size) {
    point_at(process, variable, obtain(process, nullptr, size), size);
    mlsym_init_headers(variable);
    mlsym_fill(variable, filler_of(variable));
    if (!old.contents) return;
    mir_copy_ml_symbol(variable, old, std::max(size, mir_symbol_size(old)));
    if (process.extension<Allocations>().take(old)) mlsym_free_values(old);
}

/// A stream that ims.openfba has opened on the old storage cannot follow it, and is closed.
void leave_storage(mir_process& process, const mir_symbol& old, const mir_symbol& variable) {
    follow_moved_storage(process, old, variable);
    if (variable.contents == old.contents && variable.after >= old.after) return;
    for (int32_t handle = 1; handle <= StreamTable::kSlotCount; ++handle) {
        const sio_entry* const slot = sio_table().find(handle, SIO_IMS);
        if (!slot || !smem_is_fixed(*slot->primary)) continue;
        const char* const bytes = smem_contents(*slot->primary)->data();
        if (std::greater_equal<>()(bytes, old.contents) && std::less<>()(bytes, old.after))
            sio_table().stream_close(handle);
    }
}

void trace_allocation(const mir_symbol& variable, const void* old_storage) {
    const std::string earlier = old_storage ? formatted("realloc of %p ", old_storage) : "";
    trace_print("alloc.mem (sym %p):\t%p [size %8zu] %s(%s) in %s\n", &variable, variable.contents,
                mir_symbol_size(variable), earlier.c_str(), variable.name, debug_position_text().c_str());
}

}  // namespace

bool allocate_based(mir_process& process, mir_symbol& variable, std::span<const int32_t> counts) {
    mir_clean_dirty(variable);
    mir_symbol old = variable;
    DimensionTable old_dimensions = variable.has(sym::ARRAY) ? *variable.dimensions : DimensionTable();
    old.dimensions = &old_dimensions;
    if (!reshape(variable, counts)) {
        report_out_of_memory();
        return false;
    }

    const size_t size = mir_symbol_size(variable);
    const bool has_languages = variable.has(sym::TSS_STRING) && data_languages_active();
    const bool owned = process.extension<Allocations>().owns_block(old);
    const bool fits = old.contents && size == symbol_bytes(old).size() && size == storage_from(old).size();
    if (has_languages && (!fits || variable.length != old.length)) {
        move_elements(process, variable, old, size);
    } else if (!fits) {
        move_bytes(process, variable, old, size);
    }
    if (owned) leave_storage(process, old, variable);
    if (debug_on(dbg::kFunctions)) trace_allocation(variable, old.contents);
    return true;
}

std::span<char> mir_based_resize(mir_process& process, mir_symbol& string, size_t length) {
    length += string.has(sym::TSS_STRING) ? ml_length(0) : 0;
    if (length > kMaxValueSize) {
        report_out_of_memory();
        return {};
    }
    const int32_t counts[] = {static_cast<int32_t>(length)};
    return allocate_based(process, string, counts) ? mir_symbol_text(string) : std::span<char>();
}

void free_based(mir_process& process, mir_symbol& variable) {
    if (!variable.contents) return;
    if (debug_on(dbg::kFunctions)) trace_print("free.mem:\t%p (%s)\n", variable.contents, variable.name);
    if (process.extension<Allocations>().take(variable)) {
        const mir_symbol old = variable;
        mlsym_free_values(variable);
        leave_storage(process, old, variable);
    }
    variable.contents = nullptr;
    variable.after = nullptr;
}

}  // namespace tarv::builtins
