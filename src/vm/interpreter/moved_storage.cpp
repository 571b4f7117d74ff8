#include "vm/interpreter/moved_storage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vm/objects/instance.h"
#include "vm/values/multi_language.h"

namespace tarv {
namespace {

/// The places of the BASED variables in the symbol tables of a process's instances.
struct BasedVariables : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kLast;

    void catch_up(const mir_process& process) {
        for (; instances < process.instances.size(); ++instances) {
            const oic_instance& instance = *process.instances[instances];
            for (size_t number = 0; number < instance.symbols.size(); ++number) {
                const uint32_t declared = instance.object->file.symbols[number].flags;
                if (declared & object::flag::kBased) places.push_back(&instance.symbols[number]);
            }
        }
    }

    size_t instances = 0;
    std::vector<mir_symbol* const*> places;
    std::vector<mir_symbol*> kept_views;
};

/// As numbers, since the storage is gone. A place before the start is further than any size.
size_t distance(const char* start, const char* place) {
    return reinterpret_cast<uintptr_t>(place) - reinterpret_cast<uintptr_t>(start);
}

void follow_whole(mir_symbol& alias, const mir_symbol& variable) {
    alias.contents = variable.contents;
    alias.after = variable.after;
    alias.malloc_id = variable.malloc_id;
    alias.length = variable.length;
    alias.uncut_length = variable.uncut_length;
}

void follow_part(mir_symbol& part, const mir_symbol& old, const mir_symbol& variable) {
    const size_t size = storage_from(variable).size();
    const size_t offset = distance(old.contents, part.contents);
    if (mir_is_ml_symbol(variable) || offset >= size || element_size(part) > size - offset) {
        part.contents = part.after = nullptr;
        return;
    }
    part.contents = variable.contents + offset;
    part.after = variable.contents + std::min(distance(old.contents, part.after), size);
    if (part.has(sym::EXPR)) part.begin = variable.contents + distance(old.contents, part.begin);
}

void follow(mir_symbol& symbol, const mir_symbol& old, const mir_symbol& variable) {
    const char* const start = symbol.has(sym::EXPR) ? symbol.begin : symbol.contents;
    const size_t offset = distance(old.contents, start);
    if (&symbol == &variable || !symbol.contents || offset >= std::max<size_t>(distance(old.contents, old.after), 1))
        return;
    symbol.has(sym::EXPR | sym::POINTER) ? follow_part(symbol, old, variable) : follow_whole(symbol, variable);
}

}  // namespace

void follow_moved_storage(mir_process& process, const mir_symbol& old, const mir_symbol& variable) {
    BasedVariables& based = process.extension<BasedVariables>();
    based.catch_up(process);
    for (mir_symbol* const* const place : based.places) {
        if (*place) follow(**place, old, variable);
    }
    for (mir_symbol* const view : based.kept_views) follow(*view, old, variable);
    const mir_interp_state& cpu = process.cpu;
    for (int32_t entry = 0; entry <= cpu.stack.top(); ++entry) follow(cpu.stack.symbol(entry), old, variable);
    for (const CallFrame& frame : cpu.frames) {
        if (!frame.function) continue;
        for (const object::SubLink::Argument parameter : frame.function->routine->link.arguments) {
            if (parameter.by_reference) follow(*frame.instance->symbols[parameter.symbol], old, variable);
        }
    }
}

KeptView::KeptView(mir_process& process, const mir_symbol& view)
    : process_(process), symbol_(std::make_unique<mir_symbol>(view)) {
    process.extension<BasedVariables>().kept_views.push_back(symbol_.get());
}

KeptView::~KeptView() {
    BasedVariables* const based = process_.extensions.find<BasedVariables>();
    if (!based) return;
    std::vector<mir_symbol*>& views = based->kept_views;
    if (const auto kept = std::ranges::find(views, symbol_.get()); kept != views.end()) views.erase(kept);
}

}  // namespace tarv
