#pragma once

#include <string>
#include <unordered_map>

#include "vm/values/symbol.h"

namespace tarv {

/// Values of variables as they were at some moment, by which a change can be told. A variable is known by its
/// storage, so two symbols on the same storage share one copy.
class SavedCopies {
public:
    /// The numbers are results of the change-check built-ins.
    enum Result {
        kDone = 0,
        kUnchanged = 0,
        kChanged = 1,
        kRestored = 1,
        kNothingSaved = -1,
        kNotSaved = -2,
        kNoStorage = -3,
        kOtherLength = -4,
    };

    Result saved_copy_set(const mir_symbol& variable);
    Result saved_copy_remove(const mir_symbol& variable);

    /// Unless `keep` is set, a changed value becomes the one that the next check compares with.
    Result saved_copy_changed(const mir_symbol& variable, bool keep);

    /// Swaps the variable's value with the one that it had before the last change was noticed.
    Result saved_copy_restore_previous(mir_symbol& variable);

private:
    struct Copy {
        std::string saved;
        std::string previous;
    };

    /// Calls `use(copy, current value)` when the variable has a copy of its present length.
    template <class Use>
    Result with_copy(const mir_symbol& variable, Use use);

    std::unordered_map<const char*, Copy> copies_;
    bool ever_used_ = false;
};

}  // namespace tarv
