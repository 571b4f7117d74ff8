#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/host.h"

/// A console host without windows, for tests of the model: it keeps the scope tree, each view's result list,
/// columns, verbs and tool bars, the status text and the sheets, writes every call into `log`, answers message boxes
/// from `answers`, and delivers posted values when the test calls `deliver_posts`, on the test's thread, which stands
/// for the main thread.
namespace tarv::test {

struct RecordedBox {
    std::string caption;
    std::string text;
    console::BoxStyle style;
};

class RecordingHost;

/// One drawn page: its controls' states, from the dialog resource, as the page code sets them.
class RecordedPage : public console::PageWindow {
public:
    struct ControlState {
        std::string text;
        int32_t limit = -1;
        bool checked = false;
        bool enabled = true;
        bool visible = true;
        std::vector<console::ListColumn> columns;
        std::vector<std::vector<std::string>> rows;
        int32_t selection = -1;
        bool text_selected = false;
        int32_t lowest = 0;
        int32_t highest = 0;
        std::vector<int32_t> tab_stops;
        int32_t scroll_widths = 0;
    };

    RecordedPage(RecordingHost& host, class RecordedSheet* sheet, std::unique_ptr<console::Page> page);
    /// A modal dialog of a page, which the page owns.
    RecordedPage(RecordingHost& host, console::Page& dialog);

    console::Page& page() { return *page_; }
    ControlState& control(int32_t id);
    bool is_changed() const { return changed_; }

    /// As a user does it: the text typed, the box clicked, the row chosen; the page hears of it.
    void type(int32_t control, std::string_view text);
    void click(int32_t control);
    void choose(int32_t control, int32_t row);

    std::string text(int32_t control) const override;
    void set_text(int32_t control, std::string_view text) override;
    void set_limit(int32_t control, int32_t characters) override;
    bool checked(int32_t control) const override;
    void set_checked(int32_t control, bool on) override;
    bool enabled(int32_t control) const override;
    void enable(int32_t control, bool on) override;
    void show(int32_t control, bool on) override;
    void set_focus(int32_t control) override;
    void select_text(int32_t control) override;
    void set_range(int32_t control, int32_t lowest, int32_t highest) override;
    void set_tab_stops(int32_t control, std::span<const int32_t> stops) override;
    void set_scroll_width(int32_t control, int32_t widths) override;
    void set_columns(int32_t control, std::span<const console::ListColumn> columns) override;
    void clear_items(int32_t control) override;
    int32_t add_item(int32_t control, std::span<const std::string> cells) override;
    void remove_item(int32_t control, int32_t row) override;
    int32_t item_count(int32_t control) const override;
    std::string item_text(int32_t control, int32_t row, int32_t column) const override;
    void set_item_text(int32_t control, int32_t row, int32_t column, std::string_view text) override;
    int32_t selection(int32_t control) const override;
    void set_selection(int32_t control, int32_t row) override;
    void reserve_items(int32_t control, int32_t rows) override;
    void changed() override;
    void unchanged() override;
    intptr_t query_siblings(intptr_t code, void* data) override;
    console::BoxAnswer message_box(std::string_view text, std::string_view caption, console::BoxStyle style) override;
    int32_t run_dialog(console::Page& dialog) override;
    void end_dialog(int32_t result) override;

    int32_t focus = -1;
    std::optional<int32_t> ended;  // what a modal dialog gave `end_dialog`
    bool is_initialised = false;

private:
    const ControlState* find(int32_t control) const;
    void take_resource();

    RecordingHost& host_;
    RecordedSheet* sheet_;
    std::unique_ptr<console::Page> owned_;
    console::Page* page_;
    std::map<int32_t, ControlState> controls_;
    bool changed_ = false;
};

/// A sheet and its pages; the first page is shown when it opens.
class RecordedSheet : public console::PageSink {
public:
    RecordedSheet(RecordingHost& host, std::string title) : title(std::move(title)), host_(host) {}

    console::Result add_page(std::unique_ptr<console::Page> page) override;

    RecordedPage& page(size_t index) { return *pages.at(index); }
    /// Shows the page at `index`, as a click on its tab does; false when the shown page refused to be left.
    bool show(size_t index);
    /// OK: every page's apply in order, stopping at the first that refuses; true when the sheet may close.
    bool apply();
    /// The sheet's pages are destroyed, as when it closes.
    void close();

    std::string title;
    std::vector<std::unique_ptr<RecordedPage>> pages;
    size_t shown = 0;
    bool open = true;

private:
    RecordingHost& host_;
};

class RecordingHost {
public:
    explicit RecordingHost(std::string program_path = "/opt/tarv/bin/tarvcon");
    ~RecordingHost();

    /// The snap-in's console, and that of the view at `index`, made the first time it is asked for.
    console::Console& console();
    console::Console& view(size_t index);
    /// The tool bars of the view at `index`, which the host gives its component.
    console::ControlBar& control_bar(size_t index);

    /// Where boxes, posted values and sheets go.
    void set_snap_in(console::SnapIn* snap_in) { snap_in_ = snap_in; }
    void set_component(size_t view, console::Component* component);

    /// The values posted so far, handed to the snap-in's `notify` in their order; how many. What is posted meanwhile,
    /// such as the ticks of a watch that a delivered change begins on its own thread, waits for the next call, as it
    /// would wait in the main thread's queue.
    size_t deliver_posts();
    size_t pending_posts();
    /// As the console does when it closes: later posts fail.
    void close();

    /// A handle such as the host gives with a sheet's pages.
    console::NotifyHandle make_notify_handle(bool scope_item);
    /// The handles given back so far.
    int freed_handles();

    struct Scope {
        console::ScopeItem item;
        console::ScopeHandle parent = 0;
        std::vector<console::ScopeHandle> children;
        bool expanded = false;
    };
    /// Its name as the snap-in gives it.
    std::string scope_name(console::ScopeHandle handle);
    console::ScopeHandle find_scope(console::Cookie cookie);

    struct ViewState {
        std::vector<console::ListColumn> columns;
        std::vector<console::ResultItem> rows;
        std::map<std::pair<int32_t, int32_t>, bool> verbs;  // verb and state
        std::string description;
        console::ViewMode mode = console::ViewMode::report;
        std::vector<std::shared_ptr<console::Toolbar>> attached;
        console::ScopeHandle selected = 0;
    };
    ViewState& view_state(size_t index);

    struct ToolbarState : console::Toolbar {
        RecordingHost* host = nullptr;
        std::vector<console::ToolbarButton> buttons;
        std::vector<console::ImageStrip> images;
        console::Result add_images(int32_t count, const console::ImageStrip& strip) override;
        console::Result add_buttons(std::span<const console::ToolbarButton> buttons) override;
        console::Result set_button_state(int32_t command, console::ButtonState state, bool on) override;
        console::Result button_state(int32_t command, console::ButtonState state, bool& on) override;
        console::ToolbarButton* find(int32_t command);
    };

    std::vector<std::string> log;
    std::deque<console::BoxAnswer> answers;  // the first button's answer when empty
    std::vector<RecordedBox> boxes;
    /// What the user does in a modal dialog once it is drawn and initialised; closing it when not set.
    std::function<int32_t(RecordedPage& dialog)> on_dialog;
    std::string status_text;
    std::map<console::ScopeHandle, Scope> scope;
    std::vector<console::ImageStrip> scope_strips;
    std::vector<std::unique_ptr<RecordedSheet>> sheets;
    std::string program_path;

    // internal, for the consoles and pages
    console::BoxAnswer answer_box(std::string_view text, std::string_view caption, console::BoxStyle style);
    console::Result open_sheet(std::string_view title, const console::ItemRef& item, console::ScopeHandle handle);
    console::Result update_all_views(const console::ItemRef& item, intptr_t data, intptr_t hint);
    console::ScopeHandle next_handle() { return ++last_handle_; }
    console::SnapIn* snap_in() { return snap_in_; }

    class Post;

private:
    class HostConsole;
    class PostQueue;

    console::SnapIn* snap_in_ = nullptr;
    std::unique_ptr<HostConsole> console_;
    std::vector<std::unique_ptr<HostConsole>> views_;
    std::vector<console::Component*> components_;
    std::shared_ptr<PostQueue> posts_;
    console::ScopeHandle last_handle_ = 0;
};

}  // namespace tarv::test
