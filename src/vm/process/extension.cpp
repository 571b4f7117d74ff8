#include "vm/process/extension.h"

namespace tarv {

size_t ExtensionSlots::new_slot() {
    static size_t count = 0;
    return count++;
}

void ExtensionSlots::clean_up_through(CleanUp last) {
    // A destructor may bring another extension into being, so the next one is sought anew each time.
    for (;;) {
        Slot* next = nullptr;
        for (Slot& slot : slots_) {
            if (slot.extension && slot.stage <= last && (!next || slot.stage < next->stage)) next = &slot;
        }
        if (!next) return;
        const std::unique_ptr<ProcessExtension> doomed = std::move(next->extension);
    }
}

}  // namespace tarv
