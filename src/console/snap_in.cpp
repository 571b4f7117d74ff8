#include "console/snap_in.h"

#include <algorithm>
#include <vector>

#include "console/root_node.h"

namespace tarv::console {
namespace {

std::vector<TarvManComponent*>& views() {
    static std::vector<TarvManComponent*> all;
    return all;
}

std::string& program_path_of_host() {
    static std::string path;
    return path;
}

/// The item of a reference that the snap-in asks about: a cookie of 0 is the root.
Node* item_of(const ItemRef& item, RootNode* root, Result& result) {
    if (item.is_special()) {
        result = Result::not_implemented;
        return nullptr;
    }
    if (item.item == 0 && root) return root;
    return node_of(item, result);
}

}  // namespace

const std::string& console_program_path() {
    return program_path_of_host();
}

void forget_in_views(const Node* node) {
    for (TarvManComponent* view : views()) view->forget(node);
}

Node* node_of(const ItemRef& item, Result& result) {
    if (item.is_special()) {
        result = Result::not_implemented;
        return nullptr;
    }
    Node* node = find_node(item.item);
    result = node ? Result::ok : Result::unexpected;
    return node;
}

Result compare_item_refs(const ItemRef& a, const ItemRef& b) {
    if (a.is_special() || b.is_special()) return Result::not_implemented;
    Result result = Result::ok;
    const Node* first = node_of(a, result);
    const Node* second = node_of(b, result);
    if (!first || !second) return Result::unexpected;
    return first == second ? Result::ok : Result::no;
}

Result NoPersistence::class_id(Guid& id) {
    id = kSnapInClassId;
    return Result::ok;
}

void ConsoleFaultReporter::report_fault(std::string_view caption, std::string_view first, std::string_view second) {
    if (!console_) {
        plain_reporter().report_fault(caption, first, second);
        return;
    }
    BoxAnswer answer = BoxAnswer::none;
    (void)console_->message_box(first, caption, {}, answer);
    (void)console_->message_box(second, caption, {}, answer);
}

TarvManSnapIn::TarvManSnapIn() : root_(std::make_unique<RootNode>(*this)) {}

TarvManSnapIn::~TarvManSnapIn() {
    root_.reset();
}

NotifyHandle TarvManSnapIn::notify_handle() {
    return root_ ? root_->notify_handle() : nullptr;
}

Result TarvManSnapIn::tried_initialize(Console& console) {
    if (!root_) return Result::unexpected;
    console_ = &console;
    reporter_.set_console(&console);
    program_path_of_host() = console.program_path();
    // The first scan ran before there was a console to tell of an empty computer.
    root_->computer().warn_if_empty(&console);
    ImageList* images = console.scope_images();
    if (!images) return Result::unexpected;
    (void)root_->on_add_images(images);
    return Result::ok;
}

Result TarvManSnapIn::tried_create_component(std::unique_ptr<Component>& out) {
    out = std::make_unique<TarvManComponent>(*this);
    return Result::ok;
}

Result TarvManSnapIn::tried_notify(const ItemRef* item, Notification event, intptr_t arg, intptr_t param) {
    if (!item) {
        if (event != Notification::property_change) return Result::not_implemented;
        if (std::shared_ptr<PropertyChange> change = post_office_.take(param)) {
            change->apply(*this);
            change->complete();
        }
        return Result::ok;
    }
    Result result = Result::ok;
    Node* node = item_of(*item, root_.get(), result);
    return node ? node->notify(event, arg, param, *this, nullptr) : result;
}

Result TarvManSnapIn::tried_destroy() {
    for (auto& [id, toolbar] : toolbars_.toolbars) {
        if (toolbars_.bar) (void)toolbars_.bar->detach(*toolbar);
    }
    toolbars_ = {};
    root_.reset();
    console_ = nullptr;
    reporter_.set_console(nullptr);
    return Result::ok;
}

Result TarvManSnapIn::tried_query_data_object(Cookie cookie, ItemType type, ItemRef& out) {
    Node* node = cookie == 0 && root_ ? root_.get() : find_node(cookie);
    if (!node) return Result::unexpected;
    out = node->data_object(type);
    return Result::ok;
}

Result TarvManSnapIn::tried_get_display_info(ScopeItem& item) {
    Node* node = item.param == 0 && root_ ? root_.get() : find_node(item.param);
    return node ? node->get_scope_pane_info(item) : Result::unexpected;
}

Result TarvManSnapIn::tried_compare_objects(const ItemRef& a, const ItemRef& b) {
    return compare_item_refs(a, b);
}

Result TarvManSnapIn::tried_add_menu_items(const ItemRef& item, MenuSink& menu, uint32_t& allowed) {
    Result result = Result::ok;
    Node* node = item_of(item, root_.get(), result);
    return node ? node->add_menu_items(menu, allowed, *this) : result;
}

Result TarvManSnapIn::tried_command(int32_t command, const ItemRef& item) {
    Result result = Result::ok;
    Node* node = item_of(item, root_.get(), result);
    return node ? node->command(command, *this, nullptr, item.type) : result;
}

Result TarvManSnapIn::tried_set_controlbar(ControlBar* bar) {
    toolbars_ = {.bar = bar};
    return Result::ok;
}

Result TarvManSnapIn::tried_controlbar_notify(Notification event, const ItemRef& item, intptr_t arg) {
    Result result = Result::ok;
    Node* node = item_of(item, root_.get(), result);
    return node ? node->controlbar_notify(event, arg, toolbars_, *this, nullptr, item.type) : result;
}

Result TarvManSnapIn::tried_create_property_pages(PageSink& sheet, NotifyHandle handle, const ItemRef& item) {
    Result result = Result::ok;
    Node* node = item_of(item, root_.get(), result);
    return node ? node->create_property_pages(sheet, std::move(handle), *this) : result;
}

Result TarvManSnapIn::tried_query_pages_for(const ItemRef& item) {
    Result result = Result::ok;
    Node* node = item_of(item, root_.get(), result);
    return node ? node->query_pages_for() : result;
}

TarvManComponent::TarvManComponent(TarvManSnapIn& owner) : owner_(owner) {
    views().push_back(this);
}

TarvManComponent::~TarvManComponent() {
    std::erase(views(), this);
}

void TarvManComponent::forget(const Node* node) {
    if (shown_node_ == node) shown_node_ = nullptr;
    if (selected_node_ == node) selected_node_ = nullptr;
}

Result TarvManComponent::tried_initialize(Console& console) {
    console_ = &console;
    reporter_.set_console(&console);
    return Result::ok;
}

Result TarvManComponent::tried_notify(const ItemRef* item, Notification event, intptr_t arg, intptr_t param) {
    if (!item) return Result::no;
    Result result = Result::ok;
    Node* node = node_of(*item, result);
    if (!node && item->item == 0 && !item->is_special()) node = owner_.root_if_alive();
    return node ? node->notify(event, arg, param, owner_, this) : result;
}

Result TarvManComponent::tried_destroy(Cookie) {
    for (auto& [id, toolbar] : toolbars_.toolbars) {
        if (toolbars_.bar) (void)toolbars_.bar->detach(*toolbar);
    }
    toolbars_ = {};
    console_ = nullptr;
    reporter_.set_console(nullptr);
    return Result::ok;
}

Result TarvManComponent::tried_query_data_object(Cookie cookie, ItemType type, ItemRef& out) {
    Node* node = find_node(cookie);
    if (cookie == 0 || !node) return Result::unexpected;
    out = node->data_object(type);
    return Result::ok;
}

Result TarvManComponent::tried_get_result_view_type(Cookie cookie, std::string& view_type, int32_t& options) {
    Node* node = cookie == 0 ? owner_.root_if_alive() : find_node(cookie);
    return node ? node->get_result_view_type(view_type, options) : Result::unexpected;
}

Result TarvManComponent::tried_get_display_info(ResultItem& item) {
    Node* node = find_node(item.param);
    return node ? node->get_result_pane_info(item) : Result::unexpected;
}

Result TarvManComponent::tried_compare_objects(const ItemRef& a, const ItemRef& b) {
    return compare_item_refs(a, b);
}

Result TarvManComponent::tried_task_notify(const ItemRef& item, intptr_t arg, intptr_t param) {
    Result result = Result::ok;
    Node* node = node_of(item, result);
    return node ? node->task_notify(owner_, arg, param) : result;
}

Result TarvManComponent::tried_enum_tasks(const ItemRef& item, std::string_view group,
                                          std::unique_ptr<TaskEnumerator>& out) {
    Result result = Result::ok;
    Node* node = node_of(item, result);
    return node ? node->enum_tasks(*this, group, out) : result;
}

Result TarvManComponent::tried_get_title(std::string_view, std::string& title) {
    if (shown_node_) (void)shown_node_->get_taskpad_title(title);
    return Result::ok;
}

Result TarvManComponent::tried_add_menu_items(const ItemRef& item, MenuSink& menu, uint32_t& allowed) {
    Result result = Result::ok;
    Node* node = node_of(item, result);
    return node ? node->add_menu_items(menu, allowed, owner_) : result;
}

Result TarvManComponent::tried_command(int32_t command, const ItemRef& item) {
    Result result = Result::ok;
    Node* node = node_of(item, result);
    return node ? node->command(command, owner_, this, item.type) : result;
}

Result TarvManComponent::tried_set_controlbar(ControlBar* bar) {
    toolbars_ = {.bar = bar};
    return Result::ok;
}

Result TarvManComponent::tried_controlbar_notify(Notification event, const ItemRef& item, intptr_t arg) {
    Result result = Result::ok;
    Node* node = node_of(item, result);
    return node ? node->controlbar_notify(event, arg, toolbars_, owner_, this, item.type) : result;
}

Result TarvManComponent::tried_create_property_pages(PageSink& sheet, NotifyHandle handle, const ItemRef& item) {
    Result result = Result::ok;
    Node* node = node_of(item, result);
    return node ? node->create_property_pages(sheet, std::move(handle), owner_) : result;
}

Result TarvManComponent::tried_query_pages_for(const ItemRef& item) {
    Result result = Result::ok;
    Node* node = node_of(item, result);
    return node ? node->query_pages_for() : result;
}

}  // namespace tarv::console
