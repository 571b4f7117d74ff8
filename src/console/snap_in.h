// console/snap_in.h
#pragma once

#include <memory>

#include "console/module.h"
#include "console/node.h"
#include "console/property_change.h"
#include "console/tried.h"

/// The two objects through which the host reaches the service manager: the snap-in, which owns the tree and answers the
/// scope pane, and one component for each view, which answers that view's result pane and task pad. Both find the
/// node behind a cookie or an item reference and hand the host's call to it.
namespace tarv::console {

class RootNode;

/// The node of a cookie or item reference, if it names one that lives.
Node* find_node(Cookie cookie);
Node* node_of(const ItemRef& item, Result& result);
/// Whether two references name one node (`Result::ok`), two (`Result::no`), or cannot be told.
Result compare_item_refs(const ItemRef& a, const ItemRef& b);

/// Nothing is stored: IsDirty answers `no`, the rest `ok`.
class NoPersistence final : public Persistence {
public:
    Result class_id(Guid& id) override;
    Result is_dirty() override { return Result::no; }
    Result init_new() override { return Result::ok; }
    Result load() override { return Result::ok; }
    Result save(bool) override { return Result::ok; }
    Result save_completed() override { return Result::ok; }
    Result hands_off_storage() override { return Result::ok; }
};

/// Shows a fault's texts in two boxes of a console, or on the plain path while there is none.
class ConsoleFaultReporter final : public FaultReporter {
public:
    void set_console(Console* console) { console_ = console; }
    void report_fault(std::string_view caption, std::string_view first, std::string_view second) override;

private:
    Console* console_ = nullptr;
};

class TarvManSnapIn final : public TriedSnapIn {
public:
    TarvManSnapIn();
    ~TarvManSnapIn() override;

    Console* console() const { return console_; }
    RootNode& root() const { return *root_; }
    /// Null once the snap-in is destroyed.
    RootNode* root_if_alive() const { return root_.get(); }
    PostOffice& post_office() { return post_office_; }
    /// The root's notification handle, which it obtains first when it has none.
    NotifyHandle notify_handle();
    Persistence* persistence() override { return &persistence_; }

protected:
    FaultReporter& fault_reporter() override { return reporter_; }

    Result tried_initialize(Console& console) override;
    Result tried_create_component(std::unique_ptr<Component>& out) override;
    Result tried_notify(const ItemRef* item, Notification event, intptr_t arg, intptr_t param) override;
    Result tried_destroy() override;
    Result tried_query_data_object(Cookie cookie, ItemType type, ItemRef& out) override;
    Result tried_get_display_info(ScopeItem& item) override;
    Result tried_compare_objects(const ItemRef& a, const ItemRef& b) override;
    Result tried_add_menu_items(const ItemRef& item, MenuSink& menu, uint32_t& allowed) override;
    Result tried_command(int32_t command, const ItemRef& item) override;
    Result tried_set_controlbar(ControlBar* bar) override;
    Result tried_controlbar_notify(Notification event, const ItemRef& item, intptr_t arg) override;
    Result tried_create_property_pages(PageSink& sheet, NotifyHandle handle, const ItemRef& item) override;
    Result tried_query_pages_for(const ItemRef& item) override;

private:
    Console* console_ = nullptr;
    ConsoleFaultReporter reporter_;
    NoPersistence persistence_;
    ToolbarSet toolbars_;
    PostOffice post_office_;
    std::unique_ptr<RootNode> root_;
    ModuleLock lock_;
};

class TarvManComponent final : public TriedComponent {
public:
    explicit TarvManComponent(TarvManSnapIn& owner);
    ~TarvManComponent() override;

    Console* console() const { return console_; }
    TarvManSnapIn& owner() const { return owner_; }
    Node* shown_node() const { return shown_node_; }
    Node* selected_node() const { return selected_node_; }
    void set_shown_node(Node* node) { shown_node_ = node; }
    void set_selected_node(Node* node) { selected_node_ = node; }
    /// A node that goes is no longer shown or selected.
    void forget(const Node* node);
    Persistence* persistence() override { return &persistence_; }

protected:
    FaultReporter& fault_reporter() override { return reporter_; }

    Result tried_initialize(Console& console) override;
    Result tried_notify(const ItemRef* item, Notification event, intptr_t arg, intptr_t param) override;
    Result tried_destroy(Cookie cookie) override;
    Result tried_query_data_object(Cookie cookie, ItemType type, ItemRef& out) override;
    Result tried_get_result_view_type(Cookie cookie, std::string& view_type, int32_t& options) override;
    Result tried_get_display_info(ResultItem& item) override;
    Result tried_compare_objects(const ItemRef& a, const ItemRef& b) override;
    Result tried_task_notify(const ItemRef& item, intptr_t arg, intptr_t param) override;
    Result tried_enum_tasks(const ItemRef& item, std::string_view group, std::unique_ptr<TaskEnumerator>& out) override;
    Result tried_get_title(std::string_view group, std::string& title) override;
    Result tried_add_menu_items(const ItemRef& item, MenuSink& menu, uint32_t& allowed) override;
    Result tried_command(int32_t command, const ItemRef& item) override;
    Result tried_set_controlbar(ControlBar* bar) override;
    Result tried_controlbar_notify(Notification event, const ItemRef& item, intptr_t arg) override;
    Result tried_create_property_pages(PageSink& sheet, NotifyHandle handle, const ItemRef& item) override;
    Result tried_query_pages_for(const ItemRef& item) override;

private:
    TarvManSnapIn& owner_;
    Console* console_ = nullptr;
    ConsoleFaultReporter reporter_;
    NoPersistence persistence_;
    ToolbarSet toolbars_;
    Node* shown_node_ = nullptr;
    Node* selected_node_ = nullptr;
    ModuleLock lock_;
};

/// The full path of the host's program, as the last snap-in to start was told.
const std::string& console_program_path();

/// The views of this process, so that a node that goes can be forgotten by each.
void forget_in_views(const Node* node);

}  // namespace tarv::console
