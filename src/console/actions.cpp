/*
 * Carries a change to the views of a node: an action is posted through the console as a number,
 * and its `execute` then works on one component.
 */
#include "console/actions.h"

#include "console/snap_in.h"

namespace tarv::console {

// Compares addresses, so only a view showing this very node object matches, not one with equal
// contents.
bool ViewAction::is_for_view(const TarvManComponent& component) const {
    return component.shown_node() == &shown_;
}

// The number is the address of the ViewAction, so whoever receives it must cast back to
// ViewAction* and not to a derived class.
void ViewAction::post(Console& console, const Node& shown) {
    (void)console.update_all_views(
        shown.data_object(const_cast<Node&>(shown).is_scope_item() ? ItemType::scope : ItemType::result),
        reinterpret_cast<intptr_t>(static_cast<ViewAction*>(this)), 0);
}

void SelectScopeItemAction::execute(TarvManComponent& component) {
    // A node that the scope pane does not hold yet has nothing to select.
    const ScopeHandle handle = const_cast<Node&>(shown_).scope_item().handle;
    if (Console* console = component.console(); console && handle != 0) (void)console->select_scope_item(handle);
}

void UpdateItemAction::execute(TarvManComponent& component) {
    ResultData* data = component.console() ? component.console()->result_data() : nullptr;
    ResultId id = 0;
    // An id of 0 counts as not found, even when the call succeeds.
    if (!data || !succeeded(data->find_item_by_param(row_.cookie(), id)) || id == 0) return;
    // The id is stored for scope items too, but only plain result items are redrawn through it.
    row_.result_item().id = id;
    if (!row_.is_scope_item()) (void)data->update_item(id);
}

}  // namespace tarv::console
