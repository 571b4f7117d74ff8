// console/host.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/dialog.h"
#include "service/message_box.h"

/// The console host and the service manager's module speak through this header alone. The host (the Qt program, or
/// a recording host in tests) draws the panes, menus, toolbars, task pads, the status bar, message boxes and property
/// sheets, and runs every call of the module on its main thread. The module answers through `SnapIn`, `Component`,
/// `Page` and the other model-side interfaces. Everything here runs on the main thread, except `Notifier::post`,
/// which any thread may call.
///
/// Results keep the console's numeric codes, since the model's guarded operations answer them and tests check them.
/// Texts are UTF-8.
namespace tarv::console {

enum class Result : int32_t {
    ok = 0,
    no = 1,  // the console's "false" success
    not_implemented = static_cast<int32_t>(0x8000'4001),
    no_interface = static_cast<int32_t>(0x8000'4002),
    null_pointer = static_cast<int32_t>(0x8000'4003),
    aborted = static_cast<int32_t>(0x8000'4004),
    failed = static_cast<int32_t>(0x8000'4005),
    unexpected = static_cast<int32_t>(0x8000'FFFF),
    out_of_memory = static_cast<int32_t>(0x8007'000E),
    invalid_argument = static_cast<int32_t>(0x8007'0057),
    bad_format = static_cast<int32_t>(0x8004'0064),  // a clipboard format the item does not answer
    bad_medium = static_cast<int32_t>(0x8004'0069),
    no_aggregation = static_cast<int32_t>(0x8004'0110),
    class_not_available = static_cast<int32_t>(0x8004'0111),
};

constexpr bool succeeded(Result result) {
    return static_cast<int32_t>(result) >= 0;
}

/// A Windows error number as a result, as the console reports a failed system call.
constexpr Result result_of_error(uint32_t error) {
    return error == 0 ? Result::ok : static_cast<Result>(static_cast<int32_t>((error & 0xFFFF) | 0x8007'0000));
}

/// What the host tells an item of the model; `arg` and `param` mean what each code says.
enum class Notification : uint32_t {
    activate = 0x8001,
    add_images = 0x8002,    // arg: the ImageList* of the pane
    button_click = 0x8003,  // param: the verb
    click = 0x8004,
    column_click = 0x8005,  // arg: the column
    context_menu = 0x8006,
    cut_or_move = 0x8007,
    double_click = 0x8008,
    remove = 0x8009,  // the Delete verb
    deselect_all = 0x800A,
    expand = 0x800B,  // arg: 1 expanding, 0 collapsing; param: the item's ScopeHandle
    help = 0x800C,
    menu_button_click = 0x800D,
    minimized = 0x800E,
    paste = 0x800F,
    property_change = 0x8010,  // no item; arg: 1 when the sheet was of a scope item; param: the posted value
    query_paste = 0x8011,
    refresh = 0x8012,
    remove_children = 0x8013,  // arg: the ScopeHandle whose children go
    rename = 0x8014,           // param: a const std::string* with the new name
    select = 0x8015,           // arg: low word 1 for the scope pane, high word 1 when selected
    show = 0x8016,             // arg: 1 shown, 0 hidden; param: the item's ScopeHandle
    view_change = 0x8017,      // arg and param: those of `Console::update_all_views`
    snapin_help = 0x8018,
    context_help = 0x8019,
    init_ocx = 0x801A,
    filter_change = 0x801B,
    filter_button_click = 0x801C,
    restore_view = 0x801D,
    print = 0x801E,
    preload = 0x801F,
    list_pad = 0x8020,  // arg: 1 attached, 0 detached
    expand_sync = 0x8021,
};

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
};

/// "{24D09955-D009-11D1-8105-00805FF98CCF}", upper case with braces.
std::string to_string(const Guid& guid);
/// The text with or without braces, in either case; nothing for any other text.
std::optional<Guid> parse_guid(std::string_view text);

/// The model's name for one of its items (a node or a row); 0 names the root.
using Cookie = std::uintptr_t;
/// The host's name for an item in the scope pane; 0 names none.
using ScopeHandle = std::uintptr_t;
/// The host's name for a row of a result pane; 0 names none.
using ResultId = std::uintptr_t;

enum class ItemType : uint32_t {
    scope = 0x8000,
    result = 0x8001,
    snapin_manager = 0x8002,
    uninitialised = 0xFFFF,
};

/// The host's own items, which no item of the model stands behind.
enum class SpecialItem : int32_t { none = 1, null = 0, custom_ocx = -1, custom_web = -2 };

/// What the host and the model pass to name an item: the model's item and the pane that it is seen in, made by the
/// model's `query_data_object`; or one of the host's special items.
struct ItemRef {
    Cookie item = 0;
    ItemType type = ItemType::uninitialised;
    SpecialItem special = SpecialItem::none;

    bool is_special() const { return special != SpecialItem::none; }
};

namespace scope_mask {
constexpr uint32_t text = 0x02, image = 0x04, open_image = 0x08, state = 0x10, param = 0x20, children = 0x40;
constexpr uint32_t first = 0x0800'0000, previous = 0x1000'0000, next = 0x2000'0000;  // where `relative` is
}  // namespace scope_mask

/// An item of the scope pane. A name of nothing is asked of the model, through `SnapIn::get_display_info`, when the
/// item is drawn.
struct ScopeItem {
    uint32_t mask = 0;
    std::optional<std::string> name;
    int32_t image = 0;
    int32_t open_image = 0;
    uint32_t state = 0;
    int32_t children = 0;
    Cookie param = 0;
    ScopeHandle relative = 0;  // the parent, or the sibling that the mask's position names
    ScopeHandle handle = 0;    // given by `NameSpace::insert_item`
};

namespace result_mask {
constexpr uint32_t text = 0x02, image = 0x04, state = 0x08, param = 0x10, index = 0x20, indent = 0x40;
}  // namespace result_mask

/// A row of a result pane, or, in `Component::get_display_info`, one cell of it that the host asks for.
struct ResultItem {
    uint32_t mask = 0;
    bool scope_item = false;
    ResultId id = 0;
    int32_t index = 0;
    int32_t column = 0;
    std::optional<std::string> text;  // nothing: asked through `Component::get_display_info`
    int32_t image = 0;
    uint32_t state = 0;
    Cookie param = 0;
};

/// A strip of images of one size, a PNG file. Pixels of the mask colour (0xRRGGBB) are transparent.
struct ImageStrip {
    std::string file;
    uint32_t mask_colour = 0xFF00FF;
};

class ImageList {
public:
    virtual ~ImageList() = default;
    /// Images of 16 and of 32 pixels, numbered from `first`.
    virtual Result set_strip(const ImageStrip& small, const ImageStrip& large, int32_t first) = 0;
};

class NameSpace {
public:
    virtual ~NameSpace() = default;
    /// Under (or beside) `item.relative`; sets `item.handle`.
    virtual Result insert_item(ScopeItem& item) = 0;
    /// The fields of the mask, of the item `item.handle`.
    virtual Result set_item(const ScopeItem& item) = 0;
    /// The fields of the mask, of the item `item.handle`.
    virtual Result get_item(ScopeItem& item) = 0;
    /// Its children, and the item itself when `with_itself`.
    virtual Result delete_item(ScopeHandle item, bool with_itself) = 0;
    virtual Result expand(ScopeHandle item) = 0;
    /// The first child, the next sibling and the parent; 0 and `Result::no` when there is none.
    virtual Result child_item(ScopeHandle item, ScopeHandle& child, Cookie& cookie) = 0;
    virtual Result next_item(ScopeHandle item, ScopeHandle& next, Cookie& cookie) = 0;
    virtual Result parent_item(ScopeHandle item, ScopeHandle& parent, Cookie& cookie) = 0;
};

enum class ColumnFormat : int32_t { left = 0, right = 1, centre = 2 };

/// The columns of a view's result list.
class Header {
public:
    virtual ~Header() = default;
    virtual Result insert_column(int32_t column, std::string_view title, ColumnFormat format, int32_t width) = 0;
    virtual Result delete_column(int32_t column) = 0;
    virtual Result set_column_text(int32_t column, std::string_view title) = 0;
    virtual Result set_column_width(int32_t column, int32_t width) = 0;
};

enum class ViewMode : int32_t { icon = 0, report = 1, small_icon = 2, list = 3 };

/// The rows of a view's result list.
class ResultData {
public:
    virtual ~ResultData() = default;
    /// Sets `item.id`.
    virtual Result insert_item(ResultItem& item) = 0;
    virtual Result delete_item(ResultId item, int32_t column) = 0;
    virtual Result delete_all_items() = 0;
    virtual Result find_item_by_param(Cookie param, ResultId& item) = 0;
    virtual Result set_item(const ResultItem& item) = 0;
    virtual Result get_item(ResultItem& item) = 0;
    /// Asks for the row's texts again.
    virtual Result update_item(ResultId item) = 0;
    virtual Result item_count(int32_t& count) = 0;
    virtual Result sort(int32_t column, bool descending) = 0;
    virtual Result set_view_mode(ViewMode mode) = 0;
    /// The text above the list.
    virtual Result set_description_text(std::string_view text) = 0;
};

enum class Verb : int32_t {
    open = 0x8000,
    copy = 0x8001,
    paste = 0x8002,
    remove = 0x8003,
    properties = 0x8004,
    rename = 0x8005,
    refresh = 0x8006,
    print = 0x8007,
    cut = 0x8008,
};

enum class ButtonState : int32_t { enabled = 1, checked = 2, hidden = 4, indeterminate = 8, pressed = 0x10 };

/// The standard verbs of the selected item.
class Verbs {
public:
    virtual ~Verbs() = default;
    virtual Result set_state(Verb verb, ButtonState state, bool on) = 0;
    virtual Result state(Verb verb, ButtonState state, bool& on) = 0;
    virtual Result set_default(Verb verb) = 0;
};

struct ToolbarButton {
    int32_t image = 0;  // in the toolbar's strip
    int32_t command = 0;
    uint8_t state = static_cast<uint8_t>(ButtonState::enabled);  // ButtonState bits
    bool separator = false;
    std::string text;
    std::string tooltip;
};

class Toolbar {
public:
    virtual ~Toolbar() = default;
    virtual Result add_images(int32_t count, const ImageStrip& strip) = 0;
    virtual Result add_buttons(std::span<const ToolbarButton> buttons) = 0;
    virtual Result set_button_state(int32_t command, ButtonState state, bool on) = 0;
    virtual Result button_state(int32_t command, ButtonState state, bool& on) = 0;
};

/// The tool bars of a view. A tool bar lives while someone holds it; it shows while attached.
class ControlBar {
public:
    virtual ~ControlBar() = default;
    virtual Result create_toolbar(std::shared_ptr<Toolbar>& out) = 0;
    virtual Result attach(Toolbar& toolbar) = 0;
    virtual Result detach(Toolbar& toolbar) = 0;
};

/// Where a context menu's item goes; which of them the host allows is a mask of `insertion_allowed`.
enum class InsertionPoint : uint32_t {
    top = 0xA000'0000,
    create = 0xA000'0001,
    task = 0xA000'0002,
    view = 0xA000'0003
};

namespace insertion_allowed {
constexpr uint32_t top = 1, create = 2, task = 4, view = 8;
}  // namespace insertion_allowed

namespace menu_flag {
constexpr uint32_t grayed = 0x01, disabled = 0x02, checked = 0x08, popup = 0x10, separator = 0x800;
}  // namespace menu_flag

struct MenuItem {
    std::string text;
    std::string status_text;
    int32_t command = 0;
    InsertionPoint insertion = InsertionPoint::top;
    uint32_t flags = 0;  // menu_flag
};

class MenuSink {
public:
    virtual ~MenuSink() = default;
    virtual Result add_item(const MenuItem& item) = 0;
};

enum class TaskDisplay : int32_t { vanilla_gif = 0, chocolate_gif = 1, bitmap = 2, symbol = 3, none = 4 };
enum class TaskAction : int32_t { id = 0, link = 1, script = 2 };

/// A task of a task pad.
struct Task {
    TaskDisplay display = TaskDisplay::bitmap;
    std::string mouse_off_image;  // a "file://" address
    std::string mouse_over_image;
    std::string text;
    std::string help;
    TaskAction action = TaskAction::id;
    int32_t command = 0;  // for TaskAction::id
    std::string target;   // for a link or a script
};

class TaskEnumerator {
public:
    virtual ~TaskEnumerator() = default;
    /// `Result::ok` with the next task, `Result::no` when there is none.
    virtual Result next(Task& task) = 0;
    virtual Result skip(int32_t count) = 0;
    virtual Result reset() = 0;
    virtual Result clone(std::unique_ptr<TaskEnumerator>& out) = 0;
};

enum class BoxIcon : int32_t { none = 0, error = 0x10, question = 0x20, warning = 0x30, information = 0x40 };
enum class BoxButtons : int32_t { ok = 0, ok_cancel = 1, abort_retry_ignore = 2, yes_no_cancel = 3, yes_no = 4 };
/// A box answers with the number of its button, as a service's box does.
using BoxAnswer = MessageBoxAnswer;

struct BoxStyle {
    BoxIcon icon = BoxIcon::none;
    BoxButtons buttons = BoxButtons::ok;
};

/// Takes a value to the main thread, where the snap-in's `notify` receives it as `Notification::property_change`.
/// A handle is given to the model with the pages of a sheet; the model gives it back with `free`, after which its
/// posts fail.
class Notifier {
public:
    virtual ~Notifier() = default;
    /// Any thread. Queues the value and returns; fails once the handle is freed or the console is closing, and then
    /// the value is never delivered.
    virtual Result post(intptr_t param) = 0;
    virtual void free() = 0;
};

using NotifyHandle = std::shared_ptr<Notifier>;

class Page;

/// Takes the pages of a sheet from the model, in their order; the host owns them and destroys them when the sheet
/// closes.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual Result add_page(std::unique_ptr<Page> page) = 0;
};

/// What the host offers the snap-in and each view.
class Console {
public:
    virtual ~Console() = default;
    /// Nothing where the console has none for the asker (a view's panes, say, for the snap-in).
    virtual NameSpace* name_space() = 0;
    virtual Header* header() = 0;
    virtual ResultData* result_data() = 0;
    virtual Verbs* verbs() = 0;
    virtual ImageList* scope_images() = 0;
    virtual ImageList* result_images() = 0;

    virtual Result select_scope_item(ScopeHandle item) = 0;
    /// Sends `Notification::view_change` with `data` and `hint` for `item` to every view.
    virtual Result update_all_views(const ItemRef& item, intptr_t data, intptr_t hint) = 0;
    virtual Result set_status_text(std::string_view text) = 0;
    virtual Result message_box(std::string_view text, std::string_view caption, BoxStyle style, BoxAnswer& answer) = 0;
    /// A sheet of the pages that the snap-in's `create_property_pages` gives for `item`, whose scope item is `scope`.
    /// A sheet without pages is not shown.
    virtual Result show_property_sheet(std::string_view title, const ItemRef& item, ScopeHandle scope) = 0;
    /// The full path of the host's program.
    virtual std::string program_path() = 0;
};

/// A place of the host that the model can store into; the model keeps nothing.
class Persistence {
public:
    virtual ~Persistence() = default;
    virtual Result class_id(Guid& id) = 0;
    virtual Result is_dirty() = 0;
    virtual Result init_new() = 0;
    virtual Result load() = 0;
    virtual Result save(bool same_as_load) = 0;
    virtual Result save_completed() = 0;
    virtual Result hands_off_storage() = 0;
};

/// What the snap-in and its views share: menus, tool bars and property pages of an item.
class Extension {
public:
    virtual ~Extension() = default;
    /// `allowed` is a mask of `insertion_allowed`, which the model may narrow.
    virtual Result add_menu_items(const ItemRef& item, MenuSink& menu, uint32_t& allowed) = 0;
    virtual Result command(int32_t command, const ItemRef& item) = 0;
    /// The view's tool bars; nothing when the view goes.
    virtual Result set_controlbar(ControlBar* bar) = 0;
    /// `Notification::select` with `arg` as for `notify`, or `Notification::button_click` with the command as `arg`.
    virtual Result controlbar_notify(Notification event, const ItemRef& item, intptr_t arg) = 0;
    virtual Result create_property_pages(PageSink& sheet, NotifyHandle handle, const ItemRef& item) = 0;
    /// `Result::ok` when the item has pages.
    virtual Result query_pages_for(const ItemRef& item) = 0;
    /// Nothing when the model keeps nothing.
    virtual Persistence* persistence() = 0;
};

/// A view of the snap-in: its result pane and task pad.
class Component : public Extension {
public:
    virtual Result initialize(Console& console) = 0;
    /// `item` is nothing for a notification of no item.
    virtual Result notify(const ItemRef* item, Notification event, intptr_t arg, intptr_t param) = 0;
    virtual Result destroy(Cookie cookie) = 0;
    virtual Result query_data_object(Cookie cookie, ItemType type, ItemRef& out) = 0;
    /// An empty view type is the list; "res://PROGRAM/PAGE#GROUP" a task pad of the host's page (default.htm,
    /// horizontal.htm: list and tasks); any other a file to show. `options` 1: no list views.
    virtual Result get_result_view_type(Cookie cookie, std::string& view_type, int32_t& options) = 0;
    /// The text (of `item.column`) and image of a row, by `item.mask`.
    virtual Result get_display_info(ResultItem& item) = 0;
    /// `Result::ok` when both name one item, `Result::no` when not.
    virtual Result compare_objects(const ItemRef& a, const ItemRef& b) = 0;

    virtual Result task_notify(const ItemRef& item, intptr_t arg, intptr_t param) = 0;
    virtual Result enum_tasks(const ItemRef& item, std::string_view group, std::unique_ptr<TaskEnumerator>& out) = 0;
    virtual Result get_title(std::string_view group, std::string& title) = 0;
    virtual Result get_descriptive_text(std::string_view group, std::string& text) = 0;
    virtual Result get_background(std::string_view group, std::string& image) = 0;
};

/// The snap-in: the scope tree, and the views made from it.
class SnapIn : public Extension {
public:
    virtual Result initialize(Console& console) = 0;
    virtual Result create_component(std::unique_ptr<Component>& out) = 0;
    /// `item` is nothing for a notification of no item, such as `Notification::property_change`.
    virtual Result notify(const ItemRef* item, Notification event, intptr_t arg, intptr_t param) = 0;
    virtual Result destroy() = 0;
    virtual Result query_data_object(Cookie cookie, ItemType type, ItemRef& out) = 0;
    /// The name and images of a scope item, by `item.mask`; `item.param` names it.
    virtual Result get_display_info(ScopeItem& item) = 0;
    virtual Result compare_objects(const ItemRef& a, const ItemRef& b) = 0;
    /// A help file and its linked topics.
    virtual Result get_help_topic(std::string& file) = 0;
    virtual Result get_linked_topics(std::string& files) = 0;
};

/// What the host shows about the snap-in before it is added.
class About {
public:
    virtual ~About() = default;
    virtual Result get_description(std::string& text) = 0;
    virtual Result get_provider(std::string& text) = 0;
    virtual Result get_version(std::string& text) = 0;
    virtual Result get_image(ImageStrip& icon) = 0;
    /// The images of the snap-in's folder: small, small open, large.
    virtual Result get_static_folder_image(ImageStrip& small, ImageStrip& small_open, ImageStrip& large) = 0;
};

/// The maker of one class of the module, which the module owns.
class ClassObject {
public:
    virtual ~ClassObject() = default;
    /// `Result::no_interface` when the class makes no snap-in (or no About object).
    virtual Result create_snap_in(std::unique_ptr<SnapIn>& out) = 0;
    virtual Result create_about(std::unique_ptr<About>& out) = 0;
    virtual Result lock_server(bool lock) = 0;
};

/// What a control tells its page.
enum class ControlEvent : int32_t {
    clicked,            // a button, check box or radio button
    text_changed,       // an edit field or a combo box's text
    selection_changed,  // a list's or combo box's selection
    double_clicked,
    focus_lost,
};

/// A column of a list view, as a page sets it.
struct ListColumn {
    std::string title;
    int32_t width = 0;  // in pixels
    ColumnFormat format = ColumnFormat::left;
};

/// The drawn page, as its code sees it: its controls by number, and its sheet. It lives from `Page::on_init` until
/// the page is destroyed.
class PageWindow {
public:
    virtual ~PageWindow() = default;

    virtual std::string text(int32_t control) const = 0;
    virtual void set_text(int32_t control, std::string_view text) = 0;
    /// The most characters an edit field takes.
    virtual void set_limit(int32_t control, int32_t characters) = 0;
    virtual bool checked(int32_t control) const = 0;
    virtual void set_checked(int32_t control, bool on) = 0;
    virtual bool enabled(int32_t control) const = 0;
    virtual void enable(int32_t control, bool on) = 0;
    virtual void show(int32_t control, bool on) = 0;
    virtual void set_focus(int32_t control) = 0;
    /// Selects the whole text of an edit field.
    virtual void select_text(int32_t control) = 0;
    /// The numbers that an up-down control steps through.
    virtual void set_range(int32_t control, int32_t lowest, int32_t highest) = 0;
    /// Where a list's tab characters align, in quarters of the average character width.
    virtual void set_tab_stops(int32_t control, std::span<const int32_t> stops) = 0;
    /// How far a list scrolls sideways: over `widths` times its visible width, however short its lines are.
    virtual void set_scroll_width(int32_t control, int32_t widths) = 0;

    /// Lists, combo boxes and list views; rows count from 0, and -1 is none.
    virtual void set_columns(int32_t control, std::span<const ListColumn> columns) = 0;
    virtual void clear_items(int32_t control) = 0;
    /// At the end, or for a sorted list in its place; the row's index.
    virtual int32_t add_item(int32_t control, std::span<const std::string> cells) = 0;
    virtual void remove_item(int32_t control, int32_t row) = 0;
    virtual int32_t item_count(int32_t control) const = 0;
    virtual std::string item_text(int32_t control, int32_t row, int32_t column) const = 0;
    virtual void set_item_text(int32_t control, int32_t row, int32_t column, std::string_view text) = 0;
    virtual int32_t selection(int32_t control) const = 0;
    virtual void set_selection(int32_t control, int32_t row) = 0;
    /// Reserves room for so many rows, before a long list is added.
    virtual void reserve_items(int32_t control, int32_t rows) = 0;
    /// The pictures that the rows of a list view show, by their numbers from 0, and the one of a row. A host that draws
    /// no pictures in lists may leave both as they are.
    virtual void set_item_images(int32_t /*control*/, std::span<const ImageStrip> /*images*/) {}
    virtual void set_item_image(int32_t /*control*/, int32_t /*row*/, int32_t /*image*/) {}

    /// The sheet's Apply button is enabled for this page, or no longer.
    virtual void changed() = 0;
    virtual void unchanged() = 0;
    /// Asks every page of the sheet in turn until one answers non-zero; that answer, or 0.
    virtual intptr_t query_siblings(intptr_t code, void* data) = 0;
    /// A message box owned by the page.
    virtual BoxAnswer message_box(std::string_view text, std::string_view caption, BoxStyle style) = 0;
    /// A modal dialog owned by the page, drawn from `dialog`'s resource as a page is; returns what the dialog gave
    /// `end_dialog`, or 0 when it was closed.
    virtual int32_t run_dialog(Page& dialog) = 0;
    /// Ends the modal dialog of this window with `result`.
    virtual void end_dialog(int32_t result) = 0;
};

/// A page of a property sheet: its resource, which the host draws, and its code. Every handler runs on the main thread.
class Page {
public:
    virtual ~Page() = default;
    virtual const Dialog& dialog() const = 0;
    /// The tab's text; empty for the dialog's caption.
    virtual std::string_view title() const = 0;
    /// The page's window is drawn; it has its resource's texts and states until this fills it.
    virtual void on_init(PageWindow& window) = 0;
    virtual void on_control(int32_t control, ControlEvent event) = 0;
    /// False keeps the page that was shown.
    virtual bool on_set_active() = 0;
    virtual bool on_kill_active() = 0;
    /// False keeps the sheet open on this page.
    virtual bool on_apply() = 0;
    virtual void on_reset() = 0;
    virtual bool on_query_cancel() = 0;
    virtual intptr_t on_query_siblings(intptr_t code, void* data) = 0;
};

/// Message boxes that no window owns: where the module shows what it reports outside any console, the faults of the
/// About object and of the exports. The host hands its own to the module through the export `SetDesktop`, and takes
/// it back with nothing before it goes; meanwhile such reports go to standard error and the log.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual BoxAnswer message_box(std::string_view text, std::string_view caption, BoxStyle style) = 0;
};

/// The module's exports, looked up by these names; a host may do without `SetDesktop`.
using CanUnloadNowFunction = Result();
using GetClassObjectFunction = Result(const Guid& class_id, ClassObject** out);
using RegisterServerFunction = Result();
using UnregisterServerFunction = Result();
using SetDesktopFunction = void(Desktop* desktop);

constexpr std::string_view kCanUnloadNowExport = "DllCanUnloadNow";
constexpr std::string_view kGetClassObjectExport = "DllGetClassObject";
constexpr std::string_view kRegisterServerExport = "DllRegisterServer";
constexpr std::string_view kUnregisterServerExport = "DllUnregisterServer";
constexpr std::string_view kSetDesktopExport = "SetDesktop";

}  // namespace tarv::console
