#pragma once

// Process-wide state that is read from the environment once and kept. Each holder enters a way to forget it the
// first time it is reached; pointing the process at another environment forgets it all, so that what the old
// environment said is read again from the new one.

#include <functional>

namespace tarv {

/// Enters `forget`, to be called by `forget_process_state`. Call it once for each holder, from its accessor.
void on_forget_process_state(std::function<void()> forget);

/// Calls every entered `forget`, the last entered first.
void forget_process_state();

/// `made`, which `new` made, entered with `forget`, which is given `made` when the process's state is forgotten:
/// `static Cache& instance = forgettable(*new Cache, [](Cache& made) { made.clear(); });`. When it cannot be entered,
/// for want of memory, `made` is deleted and the failure goes on, so that a first use that fails leaves nothing behind
/// and the next one tries again.
template <class T, class Forget>
T& forgettable(T& made, Forget forget) {
    try {
        on_forget_process_state([&made, forget] { forget(made); });
    } catch (...) {
        delete &made;
        throw;
    }
    return made;
}

/// `made`, which `new` made, put back to a fresh `T` when the process's state is forgotten:
/// `static Cache& instance = forgettable(*new Cache);`
template <class T>
T& forgettable(T& made) {
    return forgettable(made, [](T& kept) { kept = T(); });
}

}  // namespace tarv
