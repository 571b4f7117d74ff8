/*
 * Opens the conversion library, fills the function slots and empties them again. A slot called
 * while empty starts this through CirvantInitialize, which either leaves all slots filled or ends
 * the process.
 */
#include "text/cirvant.h"

#include <cstdlib>

#include "env/log/log.h"
#include "env/system/libraries.h"
#include "platform/library.h"
#include "text/store_mode.h"

namespace tarv {

namespace {

struct Binding {
    CirvantState state = CirvantState::kNotLoaded;
    platform::Library library;
};

constinit Binding binding;

void empty_all_slots() {
#define TARV_EMPTY_SLOT(name, ...) name.function = nullptr;
    TARV_CIRVANT_FUNCTIONS(TARV_EMPTY_SLOT)
#undef TARV_EMPTY_SLOT
}

}  // namespace

bool cirvant_try_initialize() {
    if (binding.state == CirvantState::kResolved) return true;
    cirvant_load();
    if (binding.library) cirvant_resolve_symbols();
    return binding.state == CirvantState::kResolved;
}

void CirvantInitialize() {
    if (cirvant_try_initialize()) return;
    log_mesg("Cirvant", 0, "Fatal error: CirvantInitialize failed.");
    std::exit(EXIT_FAILURE);
}

void cirvant_load() {
    // A library that is already open is kept, so a retry after a failed resolve only repeats the
    // symbol lookup.
    if (binding.library) return;
    binding.state = CirvantState::kLoadAttempted;
    binding.library = quimb_open("Cirvant");
}

void cirvant_resolve_symbols() {
    bool complete = true;
// The &= does not short-circuit, so the lookup goes on after a missing function.
#define TARV_RESOLVE_SLOT(name, ...) complete &= quimb_fun_sym(binding.library, #name, name.function);
    TARV_CIRVANT_FUNCTIONS(TARV_RESOLVE_SLOT)
#undef TARV_RESOLVE_SLOT

    if (!complete) {
        // A partly filled set would let some calls through without initialisation.
        empty_all_slots();
        return;
    }
    // Set before the handler call below, which itself goes through one of the slots just filled.
    binding.state = CirvantState::kResolved;
    // Not left to TSSinitialize: even the first conversion must know the store mode.
    TssSetUtftModeHandler([]() -> int32_t { return TSSis_utft(); });
}

void cirvant_unload() {
    // Emptied before the library closes, so no slot is left pointing into unloaded code.
    empty_all_slots();
    if (binding.library) binding.library.close();
    binding = {};
}

CirvantState cirvant_state() {
    return binding.state;
}

}  // namespace tarv
