// console/node.h
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "console/resources.h"

/// What every item of the service manager's tree is: the root, the computer, the environments, their services and the
/// rows of their details. A node answers the host's questions from its data and a few constants of its class, and
/// turns the host's notifications into calls of its handlers, of which a class overrides those it needs. A parent
/// owns its children. The host names a node only by its cookie, which the snap-in checks before it is used.
namespace tarv::console {

class TarvManSnapIn;
class TarvManComponent;

/// The tool bars that one view (or the snap-in) has made, by their resource numbers.
struct ToolbarSet {
    ControlBar* bar = nullptr;
    std::map<int32_t, std::shared_ptr<Toolbar>> toolbars;
};

/// The registered clipboard formats, in their order.
enum class ClipboardFormat { node_type, node_type_text, display_name, snapin_class_id, object_data, multi_select };
std::string_view clipboard_format_name(ClipboardFormat format);

/// {24D09955-D009-11D1-8105-00805FF98CCF}, the snap-in's class.
extern const Guid kSnapInClassId;
/// {24D09956-D009-11D1-8105-00805FF98CCF}, the About object's class.
extern const Guid kAboutClassId;
/// {24D09946-D009-11D1-8105-00805FF98CCF}, the type library.
extern const Guid kTypeLibraryId;

/// The images of the strips that the nodes use.
namespace image {
constexpr int32_t kEmblem = 0, kComputer = 1, kComputerOpen = 2, kEnvironment = 17, kFirstPending = 18,
                  kLastPending = 21;
}

class Node {
public:
    explicit Node(Node* parent);
    Node(const Node&) = delete;
    virtual ~Node();

    Cookie cookie() const { return reinterpret_cast<Cookie>(this); }
    Node* parent() const { return parent_; }
    const std::string& display_name() const { return display_name_; }
    void set_display_name(std::string name) { display_name_ = std::move(name); }
    ScopeItem& scope_item() { return scope_item_; }
    ResultItem& result_item() { return result_item_; }
    bool is_scope_item() const { return result_item_.scope_item; }

    /// The host's notification for this node, from the snap-in (the scope pane: no component) or from a view.
    Result notify(Notification event, intptr_t arg, intptr_t param, TarvManSnapIn& snap_in,
                  TarvManComponent* component);

    virtual Result get_scope_pane_info(ScopeItem& item);
    virtual Result get_result_view_type(std::string& view_type, int32_t& options);
    virtual Result get_result_pane_info(ResultItem& item);
    Result add_menu_items(MenuSink& menu, uint32_t allowed, TarvManSnapIn& snap_in);
    Result command(int32_t command, TarvManSnapIn& snap_in, TarvManComponent* component, ItemType type);
    virtual Result create_property_pages(PageSink& sheet, NotifyHandle handle, TarvManSnapIn& snap_in);
    virtual Result query_pages_for();
    Result set_controlbar(ToolbarSet& set);
    Result controlbar_notify(Notification event, intptr_t arg, ToolbarSet& set, TarvManSnapIn& snap_in,
                             TarvManComponent* component, ItemType type);
    /// The bytes of a descriptive clipboard format, or nothing (`Result::bad_format`) for another.
    std::optional<std::string> fill_data(ClipboardFormat format) const;
    ItemRef data_object(ItemType type) const { return {cookie(), type}; }

    virtual Result insert_scope_item(NameSpace& name_space, ScopeHandle parent);
    virtual Result on_add_images(ImageList* images);
    virtual Result on_context_help() { return Result::no; }
    virtual Result on_double_click(TarvManComponent*) { return Result::no; }
    virtual Result on_expand(TarvManSnapIn& snap_in, NameSpace& name_space, ScopeHandle own);
    virtual void on_listpad(TarvManComponent*, Header*, ResultData*) {}
    virtual Result on_refresh(TarvManSnapIn&, TarvManComponent*, intptr_t, intptr_t) { return Result::ok; }
    virtual Result on_rename(TarvManSnapIn&, const std::string&, bool) { return Result::no; }
    virtual Result on_select(TarvManSnapIn& snap_in, TarvManComponent* component, Verbs* verbs, bool scope,
                             bool select);
    virtual void on_show(TarvManComponent* component, Header* header, ResultData* data) {
        on_listpad(component, header, data);
    }
    virtual Result enum_tasks(TarvManComponent&, std::string_view, std::unique_ptr<TaskEnumerator>&) {
        return Result::not_implemented;
    }
    virtual Result task_notify(TarvManSnapIn&, intptr_t, intptr_t) { return Result::not_implemented; }
    virtual Result get_taskpad_title(std::string& title) {
        title = display_name_;
        return Result::ok;
    }

    /// The constants of the class: the type's display name, menu, node type and tool bar.
    virtual std::string_view type_name() const = 0;
    virtual int32_t menu_id() const { return 0; }
    virtual Guid node_type() const = 0;
    virtual int32_t toolbar_id() const { return 0; }
    virtual std::optional<std::string> column_text(int32_t column) const;

    virtual Result process_command(int32_t command, bool& handled, TarvManSnapIn& snap_in, ItemType type);
    virtual void set_verbs(Verbs& verbs);
    virtual void update_menu_state(TarvManSnapIn&, int32_t, uint32_t&) {}
    virtual bool update_toolbar_button(TarvManSnapIn&, int32_t, ButtonState state) {
        return state == ButtonState::enabled;
    }

    /// Every view that shows this node reselects it.
    void update_all_views_select(Console& console);
    /// Sends the node's images to the host again.
    void refresh_scope_image(Console& console);
    /// A sheet of the node's pages, through which the host also hands out its notification handle.
    Result show_property_sheet(TarvManSnapIn& snap_in);

protected:
    ScopeItem scope_item_;
    ResultItem result_item_;

private:
    Node* parent_;
    std::string display_name_;
};

/// The mask and parameter of a scope node's items, and of a row that exists only in a result list.
void init_scope_node(Node& node, int32_t image, int32_t open_image, int32_t children);
void init_result_row(Node& node);

}  // namespace tarv::console
