// console/actions.h
#pragma once

#include "console/host.h"

/// What a node asks every view to do: it is handed to `Console::update_all_views` as the data of
/// `Notification::view_change`, which the host delivers to each view at once, so it may live on the poster's stack.
namespace tarv::console {

class Node;
class TarvManComponent;

class ViewAction {
public:
    virtual ~ViewAction() = default;
    /// Whether this view is meant: one whose result pane shows the action's node.
    virtual bool is_for_view(const TarvManComponent& component) const;
    virtual void execute(TarvManComponent& component) = 0;

    /// Sends it for `shown` to every view of the console.
    void post(Console& console, const Node& shown);

protected:
    explicit ViewAction(const Node& shown) : shown_(shown) {}
    const Node& shown_;
};

/// Reselects the node's scope item, so that the view builds its result pane anew.
class SelectScopeItemAction final : public ViewAction {
public:
    explicit SelectScopeItemAction(const Node& node) : ViewAction(node) {}
    void execute(TarvManComponent& component) override;
};

/// Redraws one row of the shown node's list.
class UpdateItemAction final : public ViewAction {
public:
    UpdateItemAction(const Node& shown, Node& row) : ViewAction(shown), row_(row) {}
    void execute(TarvManComponent& component) override;

private:
    Node& row_;
};

}  // namespace tarv::console
