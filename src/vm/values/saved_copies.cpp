/*
 * Tells whether variables have changed by comparing their present bytes with copies taken earlier,
 * held in a map under the address of the storage. A copy has to be made by saved_copy_set first.
 * The check and the restore then go through with_copy, which refuses a value whose length differs
 * from its copy's.
 */
#include "vm/values/saved_copies.h"

#include <utility>

#include "vm/values/multi_language.h"

namespace tarv {

template <class Use>
SavedCopies::Result SavedCopies::with_copy(const mir_symbol& variable, Use use) {
    // Stays false until the first saved_copy_set and is not reset, so after a removal the answer
    // is kNotSaved.
    if (!ever_used_) return kNothingSaved;
    if (!variable.contents) return kNoStorage;
    const auto found = copies_.find(variable.contents);
    if (found == copies_.end()) return kNotSaved;
    std::string current = mlsym_to_buffer(variable);
    return current.size() == found->second.saved.size() ? use(found->second, current) : kOtherLength;
}

SavedCopies::Result SavedCopies::saved_copy_set(const mir_symbol& variable) {
    ever_used_ = true;
    if (!variable.contents) return kNoStorage;
    const std::string current = mlsym_to_buffer(variable);
    const auto [place, is_new] = copies_.try_emplace(variable.contents);
    if (!is_new && place->second.saved.size() != current.size()) return kOtherLength;
    // Both texts start equal, so a restore before any noticed change puts back the value saved
    // here.
    place->second = {current, current};
    return kDone;
}

SavedCopies::Result SavedCopies::saved_copy_remove(const mir_symbol& variable) {
    if (!ever_used_) return kNothingSaved;
    if (!variable.contents) return kNoStorage;
    return copies_.erase(variable.contents) > 0 ? kDone : kNotSaved;
}

SavedCopies::Result SavedCopies::saved_copy_changed(const mir_symbol& variable, bool keep) {
    return with_copy(variable, [&](Copy& copy, std::string& current) {
        if (current == copy.saved) return kUnchanged;
        // With `keep` both texts stay, and the next check tells the same change again.
        if (!keep) copy.previous = std::exchange(copy.saved, std::move(current));
        return kChanged;
    });
}

SavedCopies::Result SavedCopies::saved_copy_restore_previous(mir_symbol& variable) {
    return with_copy(variable, [&](Copy& copy, std::string& current) {
        // The present value takes the place of the restored one, so a second call undoes the
        // first. `saved` is left alone.
        mlsym_from_buffer(variable, std::exchange(copy.previous, std::move(current)));
        return kRestored;
    });
}

}  // namespace tarv
