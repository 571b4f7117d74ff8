/*
 * Holds what the console's nodes have in common: it answers the host's requests for pane data,
 * menus, toolbars and clipboard formats, and passes notifications on to virtual methods that a
 * node type can override. The host knows a node by its cookie, which is the node's address, and a
 * set of live nodes tells whether a cookie still stands for one. A node's scope and result items
 * are set up before they are inserted, and the scope handle stored on expansion serves later image
 * updates and property sheets.
 */
#include "console/node.h"

#include <unordered_set>

#include "console/actions.h"
#include "console/snap_in.h"
#include "platform/file.h"

namespace tarv::console {

// The three ids are also key names in the registry, so a changed id makes unregister_server miss
// the keys of an earlier registration.
const Guid kSnapInClassId{0x24D09955, 0xD009, 0x11D1, {0x81, 0x05, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}};
const Guid kAboutClassId{0x24D09956, 0xD009, 0x11D1, {0x81, 0x05, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}};
const Guid kTypeLibraryId{0x24D09946, 0xD009, 0x11D1, {0x81, 0x05, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}};

namespace {

constexpr uint32_t kScopeMask = scope_mask::text | scope_mask::image | scope_mask::open_image | scope_mask::state |
                                scope_mask::param | scope_mask::children;
constexpr uint32_t kScopeState = 0x20;
constexpr uint32_t kMenuTextSize = 127, kStatusTextSize = 255;

// A static inside a function is built at its first use, so even a node made during static
// construction finds the set ready.
std::unordered_set<const Node*>& live_nodes() {
    static std::unordered_set<const Node*> nodes;
    return nodes;
}

// Puts a zero byte after each character, low byte first, and ends with a two-byte zero: "AB" gives
// 41 00 42 00 00 00. The text must be ASCII, because each byte becomes one unit.
std::string utf16(std::string_view text) {
    std::string bytes;
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes.append(2, '\0');
}

// Gives the 16 bytes of a GUID as a little-endian machine holds them: the first three fields go
// low byte first, so 0x24D09955 gives 55 99 D0 24, and data4 keeps its order.
std::string guid_bytes(const Guid& guid) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(guid.data1 >> shift);
    for (const uint16_t part : {guid.data2, guid.data3}) {
        bytes += static_cast<char>(part);
        bytes += static_cast<char>(part >> 8);
    }
    for (const uint8_t byte : guid.data4) bytes += static_cast<char>(byte);
    return bytes;
}

// This array and the next run in step, indexed by the popup's place in the menu resource; an entry
// added to one needs its partner in the other.
constexpr InsertionPoint kInsertionPoints[] = {InsertionPoint::top, InsertionPoint::create, InsertionPoint::task,
                                               InsertionPoint::view};
constexpr uint32_t kInsertionAllowed[] = {insertion_allowed::top, insertion_allowed::create, insertion_allowed::task,
                                          insertion_allowed::view};

}  // namespace

Node* find_node(Cookie cookie) {
    // Only the address is looked up, so a cookie of a deleted node is not dereferenced and gives
    // null.
    auto* node = reinterpret_cast<Node*>(cookie);
    return live_nodes().contains(node) ? node : nullptr;
}

std::string_view clipboard_format_name(ClipboardFormat format) {
    // The enumerator's value is the index, so the names must stand in the order of
    // ClipboardFormat.
    constexpr std::string_view kNames[] = {"CCF_NODETYPE",       "CCF_SZNODETYPE",    "CCF_DISPLAY_NAME",
                                           "CCF_SNAPIN_CLASSID", "CCF_GETOBJECTDATA", "CCF_MMC_MULTISELECT_DATAOBJECT"};
    return kNames[static_cast<int>(format)];
}

Node::Node(Node* parent) : parent_(parent) {
    live_nodes().insert(this);
}

Node::~Node() {
    // Leaves the set first, so find_node no longer gives out this node while forget_in_views runs.
    live_nodes().erase(this);
    forget_in_views(this);
}

void init_scope_node(Node& node, int32_t image, int32_t open_image, int32_t children) {
    // The text flag is set without a name, because get_scope_pane_info supplies the current one
    // when asked. The param is the cookie, from which find_node gets back to the node.
    node.scope_item() = {.mask = kScopeMask,
                         .image = image,
                         .open_image = open_image,
                         .state = kScopeState,
                         .children = children,
                         .param = node.cookie()};
    node.result_item() = {.mask = result_mask::text | result_mask::image | result_mask::param,
                          .scope_item = true,
                          .column = 2,
                          .param = node.cookie()};
}

void init_result_row(Node& node) {
    // Replaces the whole item, so it has to run before the row is inserted: InfoRows::insert_into
    // keeps the row's id there.
    node.result_item() = {.mask = result_mask::text | result_mask::param, .param = node.cookie()};
}

// The meaning of arg and param changes with the event: they carry flags, a scope handle or a
// pointer, and each case casts them for itself. The component may be null, and then the snap-in's
// own console serves.
Result Node::notify(Notification event, intptr_t arg, intptr_t param, TarvManSnapIn& snap_in,
                    TarvManComponent* component) {
    Console* console = component ? component->console() : snap_in.console();
    switch (event) {
        case Notification::add_images: return on_add_images(reinterpret_cast<ImageList*>(arg));
        case Notification::double_click: return on_double_click(component);
        case Notification::expand: {
            // The scope tree is reached through the snap-in's console even when a component is
            // given. An arg of 0, a collapse, does nothing, and the result of on_expand is not
            // passed on.
            NameSpace* name_space = snap_in.console() ? snap_in.console()->name_space() : nullptr;
            if (name_space && arg) (void)on_expand(snap_in, *name_space, static_cast<ScopeHandle>(param));
            return Result::ok;
        }
        case Notification::refresh: (void)on_refresh(snap_in, component, arg, param); return Result::ok;
        case Notification::rename: {
            const auto* name = reinterpret_cast<const std::string*>(param);
            // The last argument tells on_rename whether the event came without a component.
            return name ? on_rename(snap_in, *name, component == nullptr) : Result::no;
        }
        case Notification::select: {
            // arg packs two flags: the low word tells of a scope item, the high word of being
            // selected. 0x00010001 is a scope item that gets selected, 0x00000001 one that loses
            // the selection.
            const bool selected = (arg >> 16 & 0xFFFF) != 0;
            Verbs* verbs = console ? console->verbs() : nullptr;
            // Recorded before the test of verbs, so the component's selection stays right even
            // when the answer is no.
            if (component) component->set_selected_node(selected ? this : nullptr);
            if (!verbs) return Result::no;
            (void)on_select(snap_in, component, verbs, (arg & 0xFFFF) != 0, selected);
            return Result::ok;
        }
        case Notification::show:
            // The component can be null here while the console is not, so an on_show must allow
            // for that.
            if (arg == 1 && console) on_show(component, console->header(), console->result_data());
            // The node counts as shown only after on_show has run; an arg other than 1 clears the
            // record.
            if (component) component->set_shown_node(arg == 1 ? this : nullptr);
            return Result::ok;
        case Notification::view_change: {
            auto* action = reinterpret_cast<ViewAction*>(arg);
            // A view that the action is not meant for still answers ok and leaves it unexecuted.
            if (action && component && action->is_for_view(*component)) action->execute(*component);
            return Result::ok;
        }
        case Notification::context_help: return on_context_help();
        case Notification::list_pad:
            if (arg == 1 && console) on_listpad(component, console->header(), console->result_data());
            return Result::ok;
        default: return Result::not_implemented;
    }
}

Result Node::get_scope_pane_info(ScopeItem& item) {
    // The caller's mask says which fields it wants; the others keep what they held.
    if (item.mask & scope_mask::text) item.name = display_name_;
    if (item.mask & scope_mask::image) item.image = scope_item_.image;
    if (item.mask & scope_mask::open_image) item.open_image = scope_item_.open_image;
    if (item.mask & scope_mask::param) item.param = scope_item_.param;
    if (item.mask & scope_mask::state) item.state = scope_item_.state;
    return Result::ok;
}

Result Node::get_result_view_type(std::string& view_type, int32_t& options) {
    view_type.clear();
    options = 1;
    return Result::ok;
}

Result Node::get_result_pane_info(ResultItem& item) {
    if (item.mask & result_mask::text) item.text = column_text(item.column);
    // A scope node can also be a row in a result list. Its image and param then come from the
    // scope item, and the index is not filled in.
    const bool scope = item.scope_item;
    if (item.mask & result_mask::image) item.image = scope ? scope_item_.image : result_item_.image;
    if (item.mask & result_mask::param) item.param = scope ? scope_item_.param : result_item_.param;
    if (!scope && item.mask & result_mask::index) item.index = result_item_.index;
    return Result::ok;
}

std::optional<std::string> Node::column_text(int32_t column) const {
    if (column == 0) return display_name_;
    return std::nullopt;
}

Result Node::add_menu_items(MenuSink& menu, uint32_t allowed, TarvManSnapIn& snap_in) {
    const int32_t id = menu_id();
    if (id == 0) return Result::ok;
    const MenuResource* resource = resources().menu(id);
    if (!resource) return Result::ok;
    // The popup's place decides where its entries go: 0 to top, 1 to create, 2 to task, 3 to view.
    // Further popups are ignored, as are those that the host does not allow now.
    for (size_t popup = 0; popup < resource->popups.size() && popup < std::size(kInsertionPoints); ++popup) {
        if (!(allowed & kInsertionAllowed[popup])) continue;
        for (const MenuEntry& entry : resource->popups[popup].entries) {
            MenuItem item{.text = std::string(entry.text.substr(0, kMenuTextSize)),
                          .status_text = resources().text(entry.command).substr(0, kStatusTextSize),
                          .command = entry.command,
                          .insertion = kInsertionPoints[popup],
                          .flags = entry.flags};
            // Gets the flags of the resource and has to run before add_item takes the item.
            update_menu_state(snap_in, item.command, item.flags);
            (void)menu.add_item(item);
        }
    }
    return Result::ok;
}

// Menu commands and toolbar clicks both end in process_command, so a node type overrides that one
// method to serve both.
Result Node::command(int32_t command, TarvManSnapIn& snap_in, TarvManComponent*, ItemType type) {
    bool handled = false;
    return process_command(command, handled, snap_in, type);
}

Result Node::create_property_pages(PageSink&, NotifyHandle, TarvManSnapIn&) {
    return Result::not_implemented;
}

Result Node::query_pages_for() {
    return Result::ok;
}

Result Node::set_controlbar(ToolbarSet& set) {
    const int32_t id = toolbar_id();
    // Toolbars are kept by resource id, so nodes with the same id share one and it is built only
    // once.
    if (!set.bar || id == 0 || set.toolbars.contains(id)) return Result::ok;
    const ToolbarResource* resource = resources().toolbar(id);
    if (!resource) return Result::ok;
    std::shared_ptr<Toolbar> toolbar;
    // Nothing has been stored yet, so the next call tries again.
    if (!succeeded(set.bar->create_toolbar(toolbar)) || !toolbar) return Result::failed;
    if (const std::optional<ImageStrip> strip = resources().bitmap(id)) {
        (void)toolbar->add_images(static_cast<int32_t>(resource->commands.size()), {strip->file, 0xC0C0C0});
    }
    std::vector<ToolbarButton> buttons;
    for (size_t index = 0; index < resource->commands.size(); ++index) {
        // The image number is the command's place in the list, so the strip must hold its pictures
        // in the same order.
        buttons.push_back({.image = static_cast<int32_t>(index),
                           .command = resource->commands[index],
                           .tooltip = resources().text(resource->commands[index])});
    }
    (void)toolbar->add_buttons(buttons);
    set.toolbars.emplace(id, std::move(toolbar));
    return Result::ok;
}

Result Node::controlbar_notify(Notification event, intptr_t arg, ToolbarSet& set, TarvManSnapIn& snap_in,
                               TarvManComponent* component, ItemType type) {
    if (event == Notification::button_click) {
        bool handled = false;
        return process_command(static_cast<int32_t>(arg), handled, snap_in, type);
    }
    if (event != Notification::select) return Result::unexpected;
    (void)set_controlbar(set);
    const bool selected = (arg >> 16 & 0xFFFF) != 0;
    // The call above builds the toolbar at the first selection. It is still missing when the id is
    // 0, the resource is missing or creation failed, and then there is nothing to update.
    const auto found = set.toolbars.find(toolbar_id());
    if (!set.bar || found == set.toolbars.end()) return Result::ok;
    Toolbar& toolbar = *found->second;
    // Losing the selection does not detach the toolbar; the loop below disables its buttons
    // instead, because selected is false there whatever the node would answer.
    if (selected) (void)set.bar->attach(toolbar);
    const ToolbarResource* resource = resources().toolbar(toolbar_id());
    for (const int32_t button : resource ? resource->commands : std::span<const int32_t>{}) {
        (void)toolbar.set_button_state(button, ButtonState::enabled,
                                       selected && update_toolbar_button(snap_in, button, ButtonState::enabled));
        for (const ButtonState state :
             {ButtonState::checked, ButtonState::hidden, ButtonState::indeterminate, ButtonState::pressed}) {
            (void)toolbar.set_button_state(button, state, update_toolbar_button(snap_in, button, state));
        }
    }
    (void)component;
    return Result::ok;
}

std::optional<std::string> Node::fill_data(ClipboardFormat format) const {
    switch (format) {
        case ClipboardFormat::node_type: return guid_bytes(node_type());
        case ClipboardFormat::node_type_text: {
            const std::string text = to_string(node_type());
            // Sends the id without the first and last characters of its text form.
            return utf16(std::string_view(text).substr(1, text.size() - 2));
        }
        // This format carries the name of the node's type, not the display name that the panes
        // show.
        case ClipboardFormat::display_name: return utf16(type_name());
        case ClipboardFormat::snapin_class_id: return guid_bytes(kSnapInClassId);
        default: return std::nullopt;
    }
}

Result Node::insert_scope_item(NameSpace& name_space, ScopeHandle parent) {
    const uint32_t mask = scope_item_.mask;
    const ScopeHandle relative = scope_item_.relative;
    // The parent is set only for the insertion. Afterwards mask and relative are put back, while
    // anything else that insert_item writes into the item stays.
    scope_item_.relative = parent;
    const Result result = name_space.insert_item(scope_item_);
    scope_item_.mask = mask;
    scope_item_.relative = relative;
    return result;
}

Result Node::on_add_images(ImageList* images) {
    const std::optional<ImageStrip> small = resources().bitmap(res::kSmallImages);
    const std::optional<ImageStrip> large = resources().bitmap(res::kLargeImages);
    // Both strips must be known and on disk before the list is touched, so it does not end up with
    // one size only.
    if (!images || !small || !large || !platform::file_exists(small->file) || !platform::file_exists(large->file)) {
        return Result::failed;
    }
    return images->set_strip(*small, *large, 0);
}

Result Node::on_expand(TarvManSnapIn&, NameSpace&, ScopeHandle own) {
    // refresh_scope_image and show_property_sheet use this handle, so an override of on_expand has
    // to store it as well.
    scope_item_.handle = own;
    return Result::ok;
}

Result Node::on_select(TarvManSnapIn&, TarvManComponent*, Verbs* verbs, bool, bool select) {
    // Losing the selection leaves the verbs as they are.
    if (select && verbs) set_verbs(*verbs);
    return Result::ok;
}

Result Node::process_command(int32_t, bool&, TarvManSnapIn&, ItemType) {
    return Result::ok;
}

// Hidden and enabled are separate states, so the verb needs both calls to be visible and usable.
void Node::set_verbs(Verbs& verbs) {
    (void)verbs.set_state(Verb::properties, ButtonState::hidden, false);
    (void)verbs.set_state(Verb::properties, ButtonState::enabled, true);
}

void Node::update_all_views_select(Console& console) {
    SelectScopeItemAction(*this).post(console, *this);
}

void Node::refresh_scope_image(Console& console) {
    NameSpace* name_space = console.name_space();
    // Without a handle the console has no item to update; the changed images then go out with a
    // later insertion.
    if (!scope_item_.handle || !name_space) return;
    const uint32_t mask = scope_item_.mask;
    // Narrowed so that set_item passes on the images alone, then put back because a later
    // insertion needs the full mask.
    scope_item_.mask = scope_mask::image | scope_mask::open_image;
    (void)name_space->set_item(scope_item_);
    scope_item_.mask = mask;
}

Result Node::show_property_sheet(TarvManSnapIn& snap_in) {
    Console* console = snap_in.console();
    if (!console) return Result::unexpected;
    // The handle is passed on as it is, even when none has been stored yet.
    return console->show_property_sheet("", data_object(ItemType::scope), scope_item_.handle);
}

}  // namespace tarv::console
