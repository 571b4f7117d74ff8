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

/// `made`, entered to be put back to a fresh `T` when the process's state is forgotten:
/// `static Cache& instance = forgettable(*new Cache);`
template <class T>
T& forgettable(T& made) {
    on_forget_process_state([&made] { made = T(); });
    return made;
}

}  // namespace tarv
