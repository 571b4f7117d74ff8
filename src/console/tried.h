// console/tried.h
#pragma once

#include "console/guard.h"
#include "console/host.h"

/// The host's interfaces as the service manager implements them: each operation that the host calls is a guarded
/// entry point (console/guard.h) over a protected `tried_` operation of the same arguments, which a class overrides.
/// A `tried_` operation that nobody overrides answers `Result::not_implemented`.
namespace tarv::console {

class TriedExtension {
protected:
    virtual FaultReporter& fault_reporter() = 0;
    template <class Body>
    Result guard(std::string_view operation, Body&& body) {
        return guarded(fault_reporter(), method_text(operation), std::forward<Body>(body));
    }
};

/// What the snap-in and its views share, over `Interface` (SnapIn or Component): their start, notifications, data
/// objects, and the Extension's menus, tool bars and property pages.
template <class Interface>
class TriedCommon : public Interface, protected TriedExtension {
public:
    Result initialize(Console& console) final {
        return guard("Initialize", [&] { return tried_initialize(console); });
    }
    Result notify(const ItemRef* item, Notification event, intptr_t arg, intptr_t param) final {
        return guard("Notify", [&] { return tried_notify(item, event, arg, param); });
    }
    Result query_data_object(Cookie cookie, ItemType type, ItemRef& out) final {
        return guard("QueryDataObject", [&] { return tried_query_data_object(cookie, type, out); });
    }
    Result compare_objects(const ItemRef& a, const ItemRef& b) final {
        return guard("CompareObjects", [&] { return tried_compare_objects(a, b); });
    }
    Result add_menu_items(const ItemRef& item, MenuSink& menu, uint32_t& allowed) final {
        return guard("AddMenuItems", [&] { return tried_add_menu_items(item, menu, allowed); });
    }
    Result command(int32_t command, const ItemRef& item) final {
        return guard("Command", [&] { return tried_command(command, item); });
    }
    Result set_controlbar(ControlBar* bar) final {
        return guard("SetControlbar", [&] { return tried_set_controlbar(bar); });
    }
    Result controlbar_notify(Notification event, const ItemRef& item, intptr_t arg) final {
        return guard("ControlbarNotify", [&] { return tried_controlbar_notify(event, item, arg); });
    }
    Result create_property_pages(PageSink& sheet, NotifyHandle handle, const ItemRef& item) final {
        return guard("CreatePropertyPages", [&] { return tried_create_property_pages(sheet, handle, item); });
    }
    Result query_pages_for(const ItemRef& item) final {
        return guard("QueryPagesFor", [&] { return tried_query_pages_for(item); });
    }

protected:
    virtual Result tried_initialize(Console&) { return Result::not_implemented; }
    virtual Result tried_notify(const ItemRef*, Notification, intptr_t, intptr_t) { return Result::not_implemented; }
    virtual Result tried_query_data_object(Cookie, ItemType, ItemRef&) { return Result::not_implemented; }
    virtual Result tried_compare_objects(const ItemRef&, const ItemRef&) { return Result::not_implemented; }
    virtual Result tried_add_menu_items(const ItemRef&, MenuSink&, uint32_t&) { return Result::not_implemented; }
    virtual Result tried_command(int32_t, const ItemRef&) { return Result::not_implemented; }
    virtual Result tried_set_controlbar(ControlBar*) { return Result::not_implemented; }
    virtual Result tried_controlbar_notify(Notification, const ItemRef&, intptr_t) { return Result::not_implemented; }
    virtual Result tried_create_property_pages(PageSink&, NotifyHandle, const ItemRef&) {
        return Result::not_implemented;
    }
    virtual Result tried_query_pages_for(const ItemRef&) { return Result::not_implemented; }
};

class TriedSnapIn : public TriedCommon<SnapIn> {
public:
    Result create_component(std::unique_ptr<Component>& out) final {
        return guard("CreateComponent", [&] { return tried_create_component(out); });
    }
    Result destroy() final {
        return guard("Destroy", [&] { return tried_destroy(); });
    }
    Result get_display_info(ScopeItem& item) final {
        return guard("GetDisplayInfo", [&] { return tried_get_display_info(item); });
    }
    Result get_help_topic(std::string& file) final {
        return guard("GetHelpTopic", [&] { return tried_get_help_topic(file); });
    }
    Result get_linked_topics(std::string& files) final {
        return guard("GetLinkedTopics", [&] { return tried_get_linked_topics(files); });
    }

protected:
    virtual Result tried_create_component(std::unique_ptr<Component>&) { return Result::not_implemented; }
    virtual Result tried_destroy() { return Result::not_implemented; }
    virtual Result tried_get_display_info(ScopeItem&) { return Result::not_implemented; }
    virtual Result tried_get_help_topic(std::string&) { return Result::not_implemented; }
    virtual Result tried_get_linked_topics(std::string&) { return Result::not_implemented; }
};

class TriedComponent : public TriedCommon<Component> {
public:
    Result destroy(Cookie cookie) final {
        return guard("Destroy", [&] { return tried_destroy(cookie); });
    }
    Result get_result_view_type(Cookie cookie, std::string& view_type, int32_t& options) final {
        return guard("GetResultViewType", [&] { return tried_get_result_view_type(cookie, view_type, options); });
    }
    Result get_display_info(ResultItem& item) final {
        return guard("GetDisplayInfo", [&] { return tried_get_display_info(item); });
    }
    Result task_notify(const ItemRef& item, intptr_t arg, intptr_t param) final {
        return guard("TaskNotify", [&] { return tried_task_notify(item, arg, param); });
    }
    Result enum_tasks(const ItemRef& item, std::string_view group, std::unique_ptr<TaskEnumerator>& out) final {
        return guard("EnumTasks", [&] { return tried_enum_tasks(item, group, out); });
    }
    Result get_title(std::string_view group, std::string& title) final {
        return guard("GetTitle", [&] { return tried_get_title(group, title); });
    }
    Result get_descriptive_text(std::string_view group, std::string& text) final {
        return guard("GetDescriptiveText", [&] { return tried_get_descriptive_text(group, text); });
    }
    Result get_background(std::string_view group, std::string& image) final {
        return guard("GetBackground", [&] { return tried_get_background(group, image); });
    }

protected:
    virtual Result tried_destroy(Cookie) { return Result::not_implemented; }
    virtual Result tried_get_result_view_type(Cookie, std::string&, int32_t&) { return Result::not_implemented; }
    virtual Result tried_get_display_info(ResultItem&) { return Result::not_implemented; }
    virtual Result tried_task_notify(const ItemRef&, intptr_t, intptr_t) { return Result::not_implemented; }
    virtual Result tried_enum_tasks(const ItemRef&, std::string_view, std::unique_ptr<TaskEnumerator>&) {
        return Result::not_implemented;
    }
    virtual Result tried_get_title(std::string_view, std::string&) { return Result::not_implemented; }
    virtual Result tried_get_descriptive_text(std::string_view, std::string&) { return Result::not_implemented; }
    virtual Result tried_get_background(std::string_view, std::string&) { return Result::not_implemented; }
};

}  // namespace tarv::console
