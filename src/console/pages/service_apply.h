// console/pages/service_apply.h
#pragma once

#include <functional>
#include <string>

#include "console/property_change.h"
#include "console/service_node.h"

/// How the pages of one service's sheet agree on what an Apply means, and the change that carries it to the main
/// thread, where the service is reconfigured, reinstalled or restarted.
namespace tarv::console {

/// The codes of a query that a page sends to its siblings.
namespace sibling_query {
constexpr intptr_t kCollectChanges = 1;  // data: an int, which the pages OR their change flags into
constexpr intptr_t kNewAccount = 2;      // data: a `const NewAccount*`, which an account page sets
constexpr intptr_t kChangeApplied = 3;   // data: none
}  // namespace sibling_query

/// The change flags that the pages collect; -1 when a page found an error, and nothing is applied.
namespace change_flag {
constexpr int kRestart = 1;
constexpr int kAccount = 2;
constexpr int kRefused = -1;
}  // namespace change_flag

/// What an account page hands out to `sibling_query::kNewAccount`.
struct NewAccount {
    std::string user;
    std::string password;
};

/// The change of a service's sheet, applied on the main thread: with kAccount the service is reconfigured for the
/// node's account (or installed with it when it is not installed), with kRestart it is stopped and started again.
class ServicePropertyChange final : public PropertyChange {
public:
    ServicePropertyChange(ServiceNode& node, int flags, std::string account, std::string password);

    void apply(TarvManSnapIn& snap_in) override;
    /// 0 when the change was applied whole; else that of the step that failed, after it was reported.
    int result() const { return result_; }
    int flags() const { return flags_; }
    const std::string& account() const { return account_; }

private:
    ServiceNode& node_;
    int flags_;
    std::string account_;
    std::string password_;
    int result_ = 0;
};

/// Gives the service of `node` the node's account: 0, or 1 after the failure was reported and the node's previous
/// account taken back.
int change_service_account(ServiceNode& node, TarvManSnapIn& snap_in);

/// What the page that runs the Apply does of its own once the change is confirmed: `run` before the change is posted,
/// `take_back` when the console refuses the post (its handle was freed, or it is closing), so that nothing stays
/// half-done and a later Apply finds the change again.
struct SheetStep {
    std::function<void()> run;
    std::function<void()> take_back;
};

/// The Apply of a service's sheet, run by the page of `window` that owns it: collects the pages' changes, asks the
/// user to confirm a restart or reinstallation, runs the page's step, posts the change and tells the pages that it
/// was applied. False keeps the sheet open.
bool apply_service_sheet(PageWindow& window, ServiceNode& node, TarvManSnapIn& snap_in, const NotifyHandle& handle,
                         const SheetStep& page_step = {});

}  // namespace tarv::console
