/*
 * Draws a snap-in as a window with a scope tree on the left and a list, a page or a task pad on
 * the right. The snap-in calls in through ScopeConsole and its component through ViewConsole; both
 * change the window's entries, rows and widgets. Selections, clicks and menu commands travel the
 * other way, as notify and command calls. The window keeps what was inserted and asks for names
 * that were left open when it redraws an item. open() must succeed before selections and
 * expansions are passed on, and close_console() ends that again.
 */
#include "programs/tarvcon/window/console_window.h"

#include <QAction>
#include <QBitmap>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "programs/tarvcon/window/boxes.h"
#include "programs/tarvcon/window/property_sheet.h"

namespace tarv::tarvcon {

using namespace console;

namespace {

// The length is passed along, so the view needs no terminating null.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The data role under which a tree widget carries its ScopeHandle. It is the way back from a Qt
// item to its entry in the scope map.
constexpr int kHandleRole = Qt::UserRole;

// Packs two flags into the low and the high 16-bit word: (true, false) gives 1, (false, true)
// gives 65536 and (true, true) gives 65537. select_notify puts "is a scope item" in the low word
// and "is now selected" in the high one.
intptr_t make_long(bool low, bool high) {
    return (low ? 1 : 0) | (high ? 1 << 16 : 0);
}

/// The items that a menu is given, in their order.
class MenuCollector : public MenuSink {
public:
    Result add_item(const MenuItem& item) override {
        items.push_back(item);
        return Result::ok;
    }
    std::vector<MenuItem> items;
};

struct VerbText {
    Verb verb;
    const char* text;
};

// The order here is the order of the verbs in the action menu. reset_verbs walks the same table,
// so a verb that is not listed gets neither a hidden starting state nor a menu line.
constexpr VerbText kVerbs[] = {
    {Verb::open, "Open"},       {Verb::cut, "Cut"},       {Verb::copy, "Copy"},
    {Verb::paste, "Paste"},     {Verb::remove, "Delete"}, {Verb::rename, "Rename"},
    {Verb::refresh, "Refresh"}, {Verb::print, "Print"},   {Verb::properties, "Properties"},
};

}  // namespace

// Cuts a strip into square icons whose side is the image's height: a strip of 64 by 16 gives four
// icons, and with a width of 70 the last 6 columns are dropped. A file that cannot be read gives
// an empty vector, so users of the icons must check their index against the size.
std::vector<QIcon> icons_of_strip(const ImageStrip& strip) {
    QImage image(qt(strip.file));
    std::vector<QIcon> icons;
    // A height of zero would leave x standing still in the loop below.
    if (image.isNull() || image.height() == 0) return icons;
    // The mask colour is read as 0xRRGGBB and made opaque, so that it equals opaque pixels of that
    // colour; those become transparent in the icon.
    const QColor mask(QRgb(0xFF000000u | strip.mask_colour));
    const int side = image.height();
    for (int x = 0; x + side <= image.width(); x += side) {
        QPixmap piece = QPixmap::fromImage(image.copy(x, 0, side, side));
        piece.setMask(piece.createMaskFromColor(mask, Qt::MaskInColor));
        icons.emplace_back(piece);
    }
    return icons;
}

/// Where posts of other threads wait for the main thread; closed with the console.
class PostBox {
public:
    // The window is held as a plain pointer, so close() has to run before the window goes away.
    // The mutex guards this pointer alone.
    explicit PostBox(ConsoleWindow& window) : window_(&window) {}

    // Queues a delivery on the window's thread and returns at once, so ok means queued and not yet
    // handled. The caller hands in its own shared pointer as self; the queued call keeps it, and
    // the box outlives its notifier until the call has run.
    Result post(bool scope_item, intptr_t param, const std::shared_ptr<PostBox>& self) {
        std::lock_guard lock(mutex_);
        if (!window_) return Result::unexpected;
        // The lock stays held while window_ is used here, so close() cannot finish in the middle.
        // The queued connection defers the call to the event loop even when the post comes from
        // the main thread.
        QMetaObject::invokeMethod(
            window_,
            [self, scope_item, param] {
                ConsoleWindow* window;
                {
                    // The pointer is read again at delivery, because the console may have closed
                    // since the post was queued. The lock is released before deliver_post runs;
                    // the mutex is not recursive, and a post made during the delivery would
                    // otherwise block on itself.
                    std::lock_guard lock(self->mutex_);
                    window = self->window_;
                }
                if (window) window->deliver_post(scope_item, param);
            },
            Qt::QueuedConnection);
        return Result::ok;
    }
    // Later posts now get Result::unexpected, and those already queued find a null window and do
    // nothing.
    void close() {
        std::lock_guard lock(mutex_);
        window_ = nullptr;
    }

private:
    std::mutex mutex_;
    ConsoleWindow* window_;
};

namespace {

// The handle that property pages receive from show_sheet to report changes. It remembers whether
// the sheet belonged to a scope item, and deliver_post passes that on as 1 or 0.
class HostNotifier : public Notifier {
public:
    HostNotifier(std::shared_ptr<PostBox> box, bool scope_item) : box_(std::move(box)), scope_item_(scope_item) {}
    Result post(intptr_t param) override {
        if (freed_) return Result::invalid_argument;
        return box_->post(scope_item_, param, box_);
    }
    // Only marks the handle as finished, so that later posts are refused with invalid_argument;
    // the memory goes with the last shared pointer. The flag is atomic because post() may run on
    // another thread than free().
    void free() override { freed_ = true; }

private:
    std::shared_ptr<PostBox> box_;
    bool scope_item_;
    std::atomic<bool> freed_{false};
};

// A tool bar as the snap-in's side holds it. The drawn QToolBar belongs to the window, and the two
// can end in either order, so both are held as QPointer, which turns null when Qt destroys the
// object.
class HostToolbar : public Toolbar {
public:
    HostToolbar(ConsoleWindow& window, QToolBar* bar) : window_(&window), bar_(bar) {}
    // If close_console() has already removed the bar, remove_toolbar no longer finds it in its
    // list and does nothing.
    ~HostToolbar() override {
        if (bar_ && window_) window_->remove_toolbar(bar_);
    }

    // The start index is ignored and icons are appended: after a strip of four, the first icon of
    // the next strip has index 4. The icons must be added before the buttons that use them, since
    // add_buttons looks them up at once.
    Result add_images(int32_t, const ImageStrip& strip) override {
        for (QIcon& icon : icons_of_strip(strip)) icons_.push_back(std::move(icon));
        return Result::ok;
    }
    Result add_buttons(std::span<const ToolbarButton> buttons) override {
        if (!bar_) return Result::unexpected;
        for (const ToolbarButton& button : buttons) {
            if (button.separator) {
                bar_->addSeparator();
                continue;
            }
            QAction* action = bar_->addAction(qt(button.text));
            // A negative index or one beyond the icons leaves the button with its text alone.
            if (button.image >= 0 && static_cast<size_t>(button.image) < icons_.size()) {
                action->setIcon(icons_[button.image]);
            }
            action->setToolTip(qt(button.tooltip));
            action->setStatusTip(qt(button.tooltip));
            // The command is kept in the action's data, where find() and toolbar_button_enabled()
            // look for it.
            action->setData(button.command);
            action->setEnabled(button.state & static_cast<uint8_t>(ButtonState::enabled));
            action->setVisible(!(button.state & static_cast<uint8_t>(ButtonState::hidden)));
            const int32_t command = button.command;
            QPointer<ConsoleWindow> window = window_;
            // The lambda holds the window and the command rather than this, because the bar is
            // removed with deleteLater and can outlast its HostToolbar for a moment.
            QObject::connect(action, &QAction::triggered, bar_, [window, command] {
                if (window) window->click_toolbar_button(command);
            });
            states_[command] = button.state;
        }
        return Result::ok;
    }
    // Changes the kept bits and the drawn action together. The hidden state works in reverse:
    // switching it on makes the action invisible.
    Result set_button_state(int32_t command, ButtonState state, bool on) override {
        QAction* action = find(command);
        if (!action) return Result::invalid_argument;
        uint8_t& bits = states_[command];
        const auto bit = static_cast<uint8_t>(state);
        bits = on ? bits | bit : bits & ~bit;
        if (state == ButtonState::enabled) action->setEnabled(on);
        if (state == ButtonState::hidden) action->setVisible(!on);
        if (state == ButtonState::checked) {
            // QAction ignores setChecked while it is not checkable, so this has to come first.
            action->setCheckable(true);
            action->setChecked(on);
        }
        return Result::ok;
    }
    // Answers from the kept bits and not from the action, so it still works once the bar itself is
    // gone. For an unknown command the output is left untouched.
    Result button_state(int32_t command, ButtonState state, bool& on) override {
        auto found = states_.find(command);
        if (found == states_.end()) return Result::invalid_argument;
        on = found->second & static_cast<uint8_t>(state);
        return Result::ok;
    }
    QToolBar* bar() const { return bar_; }

private:
    QAction* find(int32_t command) const {
        if (!bar_) return nullptr;
        for (QAction* action : bar_->actions()) {
            // Separators have no data, and an empty QVariant converts to 0; without the isValid
            // test a separator would pass for command 0.
            if (action->data().isValid() && action->data().toInt() == command) return action;
        }
        return nullptr;
    }

    QPointer<ConsoleWindow> window_;
    QPointer<QToolBar> bar_;
    std::vector<QIcon> icons_;
    std::map<int32_t, uint8_t> states_;
};

}  // namespace

/// The console of the snap-in: the scope pane.
class ScopeConsole : public Console, public NameSpace, public ImageList {
public:
    // The snap-in is given this console at initialize. It offers the tree and the scope icons; the
    // parts that belong to a result pane are null here.
    explicit ScopeConsole(ConsoleWindow& window) : window_(window) {}

    NameSpace* name_space() override { return this; }
    Header* header() override { return nullptr; }
    ResultData* result_data() override { return nullptr; }
    Verbs* verbs() override { return nullptr; }
    ImageList* scope_images() override { return this; }
    ImageList* result_images() override { return nullptr; }
    Result select_scope_item(ScopeHandle item) override {
        if (!window_.scope_entries().contains(item)) return Result::invalid_argument;
        window_.select(item);
        return Result::ok;
    }
    // There is a single view, so updating all of them means one view_change notification to its
    // component.
    Result update_all_views(const ItemRef& item, intptr_t data, intptr_t hint) override {
        Component* component = window_.component();
        if (!component) return Result::unexpected;
        component->notify(&item, Notification::view_change, data, hint);
        return Result::ok;
    }
    Result set_status_text(std::string_view text) override {
        window_.set_status(text);
        return Result::ok;
    }
    Result message_box(std::string_view text, std::string_view caption, BoxStyle style, BoxAnswer& answer) override {
        answer = show_box(&window_, text, caption, style);
        return Result::ok;
    }
    // The snap-in itself supplies the pages for sheets asked for here, whereas ViewConsole passes
    // its component for the same call.
    Result show_property_sheet(std::string_view title, const ItemRef& item, ScopeHandle scope) override {
        return window_.show_sheet(title, item, scope, window_.snap_in());
    }
    std::string program_path() override { return window_.program_path(); }

    // Only the small strip is used, and it replaces the earlier scope icons as a whole.
    Result set_strip(const ImageStrip& small, const ImageStrip&, int32_t) override {
        window_.set_scope_icons(small);
        return Result::ok;
    }

    // Adds an entry and its widget and writes the new handle back into item. Without the next or
    // previous flag, relative names the parent, and 0 stands for the top level; with one of them
    // it names a sibling, whose parent is taken over. An unknown relative is refused before
    // anything has changed.
    Result insert_item(ScopeItem& item) override {
        auto& entries = window_.scope_entries();
        ScopeHandle parent = item.relative;
        const bool beside = item.mask & (scope_mask::next | scope_mask::previous);
        if (beside) {
            auto sibling = entries.find(item.relative);
            if (sibling == entries.end()) return Result::invalid_argument;
            parent = sibling->second.parent;
        } else if (parent != 0 && !entries.contains(parent)) {
            return Result::invalid_argument;
        }
        item.handle = window_.next_handle();
        ConsoleWindow::ScopeEntry entry{item, parent};
        entry.item.mask |= item.mask;
        // The entry must be in the map before the widget is made, because make_scope_widget looks
        // it up by its handle.
        entries.emplace(item.handle, entry);
        QTreeWidgetItem* widget = window_.make_scope_widget(item.handle);
        QTreeWidgetItem* owner = parent ? entries.at(parent).widget : nullptr;
        // The default place is after the last child. For a sibling at position 2, next gives index
        // 3, while previous gives 2 and moves the sibling to 3.
        int index = owner ? owner->childCount() : window_.scope_tree().topLevelItemCount();
        if (beside) {
            QTreeWidgetItem* sibling = entries.at(item.relative).widget;
            const int at = owner ? owner->indexOfChild(sibling) : window_.scope_tree().indexOfTopLevelItem(sibling);
            index = item.mask & scope_mask::next ? at + 1 : at;
        } else if (item.mask & scope_mask::first) {
            index = 0;
        }
        if (owner) {
            owner->insertChild(index, widget);
        } else {
            window_.scope_tree().insertTopLevelItem(index, widget);
        }
        window_.redraw_scope(item.handle);
        // The parent is drawn again because its expansion mark depends on whether it has children.
        if (owner) window_.redraw_scope(parent);
        return Result::ok;
    }
    // Takes over only the fields whose mask bit is set, so a caller can change one property
    // without knowing the others. The handle picks the entry and is never changed.
    Result set_item(const ScopeItem& item) override {
        auto& entries = window_.scope_entries();
        auto found = entries.find(item.handle);
        if (found == entries.end()) return Result::invalid_argument;
        ScopeItem& kept = found->second.item;
        if (item.mask & scope_mask::text) kept.name = item.name;
        if (item.mask & scope_mask::image) kept.image = item.image;
        if (item.mask & scope_mask::open_image) kept.open_image = item.open_image;
        if (item.mask & scope_mask::state) kept.state = item.state;
        if (item.mask & scope_mask::children) kept.children = item.children;
        if (item.mask & scope_mask::param) kept.param = item.param;
        window_.redraw_scope(item.handle);
        return Result::ok;
    }
    Result get_item(ScopeItem& item) override {
        auto& entries = window_.scope_entries();
        auto found = entries.find(item.handle);
        if (found == entries.end()) return Result::invalid_argument;
        // The whole entry is copied out whatever the mask asked for; the caller's own mask is then
        // put back, so it does not receive the stored one.
        const uint32_t mask = item.mask;
        item = found->second.item;
        item.mask = mask;
        return Result::ok;
    }
    // Removes the subtree below an item, and with with_itself the item as well. The children are
    // collected first, since each recursive call erases from the map that is being walked.
    Result delete_item(ScopeHandle item, bool with_itself) override {
        auto& entries = window_.scope_entries();
        auto found = entries.find(item);
        if (found == entries.end()) return Result::invalid_argument;
        std::vector<ScopeHandle> children;
        for (auto& [handle, entry] : entries) {
            if (entry.parent == item) children.push_back(handle);
        }
        for (ScopeHandle child : children) delete_item(child, true);
        if (with_itself) {
            // The selection moves to the parent while the widget still exists. When a whole branch
            // goes, this repeats on each level, so a selected grandchild hands the selection up
            // step by step until it reaches an item that stays.
            if (window_.selected() == item) window_.select(found->second.parent);
            // Destroying a QTreeWidgetItem also takes it out of its tree.
            delete found->second.widget;
            entries.erase(item);
        }
        return Result::ok;
    }
    Result expand(ScopeHandle item) override {
        if (!window_.scope_entries().contains(item)) return Result::invalid_argument;
        window_.expand(item);
        return Result::ok;
    }
    Result child_item(ScopeHandle item, ScopeHandle& child, Cookie& cookie) override {
        return walk(item, child, cookie, [](QTreeWidgetItem* widget) { return widget->child(0); });
    }
    // Past the last sibling, child() and topLevelItem() return null for the index, which walk()
    // turns into Result::no. Top-level items have no parent widget and are counted in the tree
    // itself.
    Result next_item(ScopeHandle item, ScopeHandle& next, Cookie& cookie) override {
        return walk(item, next, cookie, [this](QTreeWidgetItem* widget) -> QTreeWidgetItem* {
            QTreeWidgetItem* parent = widget->parent();
            if (parent) return parent->child(parent->indexOfChild(widget) + 1);
            QTreeWidget& tree = window_.scope_tree();
            return tree.topLevelItem(tree.indexOfTopLevelItem(widget) + 1);
        });
    }
    Result parent_item(ScopeHandle item, ScopeHandle& parent, Cookie& cookie) override {
        return walk(item, parent, cookie, [](QTreeWidgetItem* widget) { return widget->parent(); });
    }

private:
    // Shared by the three moves through the tree: step picks a neighbouring widget, and the handle
    // stored in it leads back to an entry and its cookie. Both outputs are zeroed first, so they
    // are 0 whenever the result is not ok. An unknown item gives invalid_argument, a missing
    // neighbour gives no.
    template <class Step>
    Result walk(ScopeHandle item, ScopeHandle& out, Cookie& cookie, Step step) {
        out = 0;
        cookie = 0;
        auto& entries = window_.scope_entries();
        auto found = entries.find(item);
        if (found == entries.end()) return Result::invalid_argument;
        QTreeWidgetItem* widget = step(found->second.widget);
        if (!widget) return Result::no;
        out = widget->data(0, kHandleRole).value<quintptr>();
        cookie = entries.at(out).item.param;
        return Result::ok;
    }

    ConsoleWindow& window_;
};

/// The console of the view: its result pane, verbs and tool bars.
class ViewConsole : public Console,
                    public Header,
                    public ResultData,
                    public Verbs,
                    public ImageList,
                    public ControlBar {
public:
    // The component is given this console at initialize. Whatever concerns the tree is passed on
    // to the scope console, so both sides work on the same entries.
    ViewConsole(ConsoleWindow& window, ScopeConsole& scope) : window_(window), scope_(scope) {}

    NameSpace* name_space() override { return &scope_; }
    // A task pad has no list of its own; a list pad's is there once it is attached.
    Header* header() override { return window_.list_shown() ? this : nullptr; }
    ResultData* result_data() override { return window_.list_shown() ? this : nullptr; }
    Verbs* verbs() override { return this; }
    ImageList* scope_images() override { return &scope_; }
    ImageList* result_images() override { return this; }
    Result select_scope_item(ScopeHandle item) override { return scope_.select_scope_item(item); }
    Result update_all_views(const ItemRef& item, intptr_t data, intptr_t hint) override {
        return scope_.update_all_views(item, data, hint);
    }
    Result set_status_text(std::string_view text) override { return scope_.set_status_text(text); }
    Result message_box(std::string_view text, std::string_view caption, BoxStyle style, BoxAnswer& answer) override {
        return scope_.message_box(text, caption, style, answer);
    }
    Result show_property_sheet(std::string_view title, const ItemRef& item, ScopeHandle scope) override {
        return window_.show_sheet(title, item, scope, *window_.component());
    }
    std::string program_path() override { return window_.program_path(); }

    // Header
    Result insert_column(int32_t column, std::string_view title, ColumnFormat format, int32_t width) override {
        if (column < 0 || static_cast<size_t>(column) > columns.size()) return Result::invalid_argument;
        columns.insert(columns.begin() + column, ListColumn{std::string(title), width, format});
        apply_columns();
        return Result::ok;
    }
    Result delete_column(int32_t column) override {
        if (column < 0 || static_cast<size_t>(column) >= columns.size()) return Result::invalid_argument;
        columns.erase(columns.begin() + column);
        apply_columns();
        return Result::ok;
    }
    Result set_column_text(int32_t column, std::string_view title) override {
        if (column < 0 || static_cast<size_t>(column) >= columns.size()) return Result::invalid_argument;
        columns[column].title = title;
        apply_columns();
        return Result::ok;
    }
    Result set_column_width(int32_t column, int32_t width) override {
        if (column < 0 || static_cast<size_t>(column) >= columns.size()) return Result::invalid_argument;
        columns[column].width = width;
        apply_columns();
        return Result::ok;
    }
    // Rebuilds the header from columns after each change. Qt's list keeps at least one column even
    // when there are no titles, and a width of 0 or less leaves the width as it is. The rows are
    // redrawn because their cells belong to column numbers that may have moved.
    void apply_columns() {
        QTreeWidget& list = window_.result_list();
        QStringList titles;
        for (const ListColumn& column : columns) titles << qt(column.title);
        list.setColumnCount(std::max<int>(1, static_cast<int>(titles.size())));
        list.setHeaderLabels(titles);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].width > 0) list.setColumnWidth(static_cast<int>(i), columns[i].width);
        }
        for (auto& row : window_.rows()) window_.redraw_row(row);
    }

    // ResultData
    Result insert_item(ResultItem& item) override {
        // The id is written back to the caller. It comes from the same counter as the scope
        // handles.
        item.id = window_.next_handle();
        auto& rows = window_.rows();
        // Constructing the widget with the list as its parent appends it there and makes the list
        // its owner; the row only borrows the pointer.
        rows.push_back({item, new QTreeWidgetItem(&window_.result_list())});
        window_.redraw_row(rows.back());
        return Result::ok;
    }
    Result delete_item(ResultId item, int32_t) override {
        auto& rows = window_.rows();
        auto found = row(item);
        if (found == rows.end()) return Result::invalid_argument;
        delete found->widget;
        rows.erase(found);
        return Result::ok;
    }
    // The list deletes its widgets in clear(), which leaves the pointers in the rows dangling, so
    // the two must be emptied together.
    Result delete_all_items() override {
        window_.result_list().clear();
        window_.rows().clear();
        return Result::ok;
    }
    // With duplicate params the first inserted row wins. A miss sets item to 0 and returns failed.
    Result find_item_by_param(Cookie param, ResultId& item) override {
        auto& rows = window_.rows();
        auto found = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.item.param == param; });
        item = found == rows.end() ? 0 : found->item.id;
        return found == rows.end() ? Result::failed : Result::ok;
    }
    // As with scope items, only the fields named in the mask are taken over, and then the row is
    // drawn again.
    Result set_item(const ResultItem& item) override {
        auto found = row(item.id);
        if (found == window_.rows().end()) return Result::invalid_argument;
        if (item.mask & result_mask::text) found->item.text = item.text;
        if (item.mask & result_mask::image) found->item.image = item.image;
        if (item.mask & result_mask::param) found->item.param = item.param;
        if (item.mask & result_mask::state) found->item.state = item.state;
        window_.redraw_row(*found);
        return Result::ok;
    }
    Result get_item(ResultItem& item) override {
        auto found = row(item.id);
        if (found == window_.rows().end()) return Result::invalid_argument;
        const uint32_t mask = item.mask;
        item = found->item;
        item.mask = mask;
        return Result::ok;
    }
    Result update_item(ResultId item) override {
        auto found = row(item);
        if (found == window_.rows().end()) return Result::invalid_argument;
        window_.redraw_row(*found);
        return Result::ok;
    }
    Result item_count(int32_t& count) override {
        count = static_cast<int32_t>(window_.rows().size());
        return Result::ok;
    }
    // Sorts the widgets by their cell text, so "10" comes before "9". The rows vector keeps its
    // insertion order, which is why a widget must be matched to its row by pointer and not by
    // position.
    Result sort(int32_t column, bool descending) override {
        window_.result_list().sortItems(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        return Result::ok;
    }
    Result set_view_mode(ViewMode) override { return Result::ok; }
    Result set_description_text(std::string_view text) override {
        window_.set_description(text);
        return Result::ok;
    }

    // Verbs: hidden and disabled until the selected item shows them.
    Result set_state(Verb verb, ButtonState state, bool on) override {
        // A verb that has no bits yet starts from 0 here.
        uint8_t& bits = verbs_[verb];
        const auto bit = static_cast<uint8_t>(state);
        bits = on ? bits | bit : bits & ~bit;
        return Result::ok;
    }
    Result state(Verb verb, ButtonState state, bool& on) override {
        on = verbs_[verb] & static_cast<uint8_t>(state);
        return Result::ok;
    }
    Result set_default(Verb) override { return Result::ok; }
    // Puts the listed verbs back to hidden and not enabled. A component that wants one usable has
    // to switch enabled on and hidden off, since verb_enabled() asks for both.
    void reset_verbs() {
        verbs_.clear();
        for (const VerbText& each : kVerbs) verbs_[each.verb] = static_cast<uint8_t>(ButtonState::hidden);
    }

    Result set_strip(const ImageStrip& small, const ImageStrip&, int32_t) override {
        window_.set_result_icons(small);
        return Result::ok;
    }

    // ControlBar
    Result create_toolbar(std::shared_ptr<Toolbar>& out) override {
        // The new bar stays invisible until attach() shows it.
        out = std::make_shared<HostToolbar>(window_, window_.add_toolbar());
        return Result::ok;
    }
    Result attach(Toolbar& toolbar) override {
        // The reference may be to some other Toolbar class; only a HostToolbar whose bar still
        // exists can be shown.
        auto* host = dynamic_cast<HostToolbar*>(&toolbar);
        if (!host || !host->bar()) return Result::invalid_argument;
        window_.attach_toolbar(host->bar(), true);
        return Result::ok;
    }
    Result detach(Toolbar& toolbar) override {
        auto* host = dynamic_cast<HostToolbar*>(&toolbar);
        if (!host || !host->bar()) return Result::invalid_argument;
        window_.attach_toolbar(host->bar(), false);
        return Result::ok;
    }

    // Public because hide_result_pane empties it directly, without a header rebuild for each
    // column.
    std::vector<ListColumn> columns;

private:
    std::vector<ConsoleWindow::Row>::iterator row(ResultId id) {
        auto& rows = window_.rows();
        return std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.item.id == id; });
    }

    ConsoleWindow& window_;
    ScopeConsole& scope_;
    std::map<Verb, uint8_t> verbs_;
};

// view_console_ is built from *scope_console_, so scope_console_ must stay declared ahead of it in
// the class. The constructor only builds and connects widgets; the snap-in is first called in
// open().
ConsoleWindow::ConsoleWindow(SnapIn& snap_in, std::string program_path)
    : snap_in_(snap_in),
      program_path_(std::move(program_path)),
      scope_console_(std::make_unique<ScopeConsole>(*this)),
      view_console_(std::make_unique<ViewConsole>(*this, *scope_console_)),
      posts_(std::make_shared<PostBox>(*this)),
      tree_(new QTreeWidget),
      list_(new QTreeWidget),
      description_(new QLabel),
      task_title_(new QLabel),
      task_row_(new QWidget),
      page_(new QTextBrowser) {
    setWindowTitle("Console Root");
    tree_->setHeaderHidden(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setRootIsDecorated(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAllColumnsShowFocus(true);
    // The layout installs itself on its parent widget; fill_tasks gets at it again through
    // layout().
    new QHBoxLayout(task_row_);
    QFont title = task_title_->font();
    title.setPointSize(title.pointSize() + 4);
    task_title_->setFont(title);

    auto* right = new QWidget;
    auto* layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(description_);
    layout->addWidget(task_title_);
    layout->addWidget(list_, 1);
    layout->addWidget(task_row_);
    layout->addWidget(page_, 1);
    auto* splitter = new QSplitter;
    splitter->addWidget(tree_);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);
    setCentralWidget(splitter);
    resize(900, 560);

    action_menu_ = menuBar()->addMenu("&Action");
    // The menu is filled each time it is about to open, because its items depend on what is
    // selected at that moment.
    connect(action_menu_, &QMenu::aboutToShow, this, [this] { fill_action_menu(); });
    // The first call creates the status bar, so it is there before any text is set.
    statusBar();

    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { on_tree_selection(); });
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* widget) { on_expanded(widget); });
    connect(tree_, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* widget) { redraw_scope(widget->data(0, kHandleRole).value<quintptr>()); });
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* widget) {
        // itemChanged is also raised when redraw_scope sets a text or an icon. Only a change made
        // while editing_ is set, which run_verb does for a rename, counts as the user's input.
        if (!editing_) return;
        // Cleared before the flags are changed, because setFlags raises itemChanged again and
        // would otherwise start a second rename.
        editing_ = false;
        widget->setFlags(widget->flags() & ~Qt::ItemIsEditable);
        rename(widget->text(0).toStdString());
    });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { context_menu(at, true); });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { context_menu(at, false); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        // While the pane is being emptied, or when there is no component, a change of selection is
        // not reported.
        if (filling_ || !component_) return;
        bool scope_item = false;
        const ItemRef item = selected_item(scope_item);
        select_notify(item, scope_item, true);
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* widget) { double_click_row(list_->indexOfTopLevelItem(widget)); });
    // Gives the pane and its state their starting values, the same as between two selections.
    hide_result_pane();
}

// Does nothing more if the console was already closed, since close_console() returns when open_ is
// false.
ConsoleWindow::~ConsoleWindow() {
    close_console();
}

// Starts the snap-in, then its component, and then puts the root item into the tree. A failing
// step returns its result with open_ still false, so close_console() will then send no shutdown
// calls.
Result ConsoleWindow::open() {
    Result result = snap_in_.initialize(*scope_console_);
    if (!succeeded(result)) return result;
    result = snap_in_.create_component(component_);
    // Success without a component is treated as an error, since the next line uses it.
    if (!succeeded(result) || !component_) return succeeded(result) ? Result::unexpected : result;
    result = component_->initialize(*view_console_);
    if (!succeeded(result)) return result;
    component_->set_controlbar(view_console_.get());
    // Set before the root is selected and expanded below; on_tree_selection and on_expanded pass
    // nothing on while it is false.
    open_ = true;

    ScopeItem root;
    root.mask = scope_mask::param | scope_mask::children;
    root.param = 0;
    // Claims children in advance, so the root shows its expansion mark before the snap-in has
    // inserted any.
    root.children = 1;
    scope_console_->insert_item(root);
    root_ = root.handle;
    ItemRef root_item;
    snap_in_.query_data_object(0, ItemType::scope, root_item);
    ImageList* result_images = view_console_->result_images();
    // Sent before the first selection, so the component can supply its icons before it inserts
    // rows. The image list travels as an address in the first parameter and the root's handle in
    // the second.
    component_->notify(&root_item, Notification::add_images, reinterpret_cast<intptr_t>(result_images),
                       static_cast<intptr_t>(root_));
    redraw_scope(root_);
    select(root_);
    expand(root_);
    return Result::ok;
}

// Takes everything down in the reverse direction of open(): first the sources of new calls, then
// the component, then the snap-in and last the widgets. A second call returns at once.
void ConsoleWindow::close_console() {
    if (!open_) return;
    // Cleared first, so that selection and expansion signals raised during the teardown no longer
    // reach the snap-in.
    open_ = false;
    posts_->close();
    // The sheets go while the component and the snap-in, which supplied their pages, are still
    // there.
    for (PropertySheet* sheet : sheets()) delete sheet;
    component_->set_controlbar(nullptr);
    component_->destroy(0);
    component_.reset();
    snap_in_.destroy();
    // Walks a copy, because remove_toolbar erases from toolbars_.
    for (QToolBar* bar : std::vector(toolbars_)) remove_toolbar(bar);
    list_->clear();
    rows_.clear();
    tree_->clear();
    scope_.clear();
}

NotifyHandle ConsoleWindow::make_notify_handle(bool scope_item) {
    return std::make_shared<HostNotifier>(posts_, scope_item);
}

// Runs on the window's thread for each queued post. The first parameter tells the snap-in whether
// the change came from a scope item's sheet, the second is the poster's own value.
void ConsoleWindow::deliver_post(bool scope_item, intptr_t param) {
    if (open_) snap_in_.notify(nullptr, Notification::property_change, scope_item ? 1 : 0, param);
}

// The entry must already exist, or at() throws. The widget is in no tree yet; the caller inserts
// it and thereby gives it an owner.
QTreeWidgetItem* ConsoleWindow::make_scope_widget(ScopeHandle handle) {
    auto* widget = new QTreeWidgetItem;
    widget->setData(0, kHandleRole, QVariant::fromValue<quintptr>(handle));
    scope_.at(handle).widget = widget;
    return widget;
}

// Brings a tree widget in line with its entry. A name or image given at insertion is used as it
// is, otherwise the snap-in is asked. Handles that are unknown or have no widget yet are ignored.
void ConsoleWindow::redraw_scope(ScopeHandle handle) {
    auto found = scope_.find(handle);
    if (found == scope_.end() || !found->second.widget) return;
    ScopeEntry& entry = found->second;
    ScopeItem asked;
    asked.mask = scope_mask::text | scope_mask::image | scope_mask::open_image;
    asked.param = entry.item.param;
    asked.handle = handle;
    // Filled with the kept values, so an image that get_display_info leaves alone stays what it
    // was.
    asked.image = entry.item.image;
    asked.open_image = entry.item.open_image;
    if (!entry.item.name || !(entry.item.mask & scope_mask::image)) snap_in_.get_display_info(asked);
    const std::string name = entry.item.name.value_or(asked.name.value_or(""));
    const int32_t image = entry.item.mask & scope_mask::image ? entry.item.image : asked.image;
    const int32_t open = entry.item.mask & scope_mask::open_image ? entry.item.open_image : asked.open_image;
    entry.widget->setText(0, qt(name));
    const int32_t shown = entry.widget->isExpanded() ? open : image;
    // An index outside the strip, such as a negative one, clears the icon.
    entry.widget->setIcon(
        0, shown >= 0 && static_cast<size_t>(shown) < scope_icons_.size() ? scope_icons_[shown] : QIcon());
    // Before the first expansion the item's own claim to have children is enough for the mark;
    // afterwards only real children count. An item that promised children but got none on
    // expansion therefore loses its mark.
    const bool may_have_children = entry.widget->childCount() > 0 || (!entry.expanded_once && entry.item.children);
    entry.widget->setChildIndicatorPolicy(may_have_children ? QTreeWidgetItem::ShowIndicator
                                                            : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Fills the cells of one row. A text stored with the item serves the first column only, and the
// component is asked for the rest: with three columns and a stored text it is asked for columns 1
// and 2.
void ConsoleWindow::redraw_row(Row& row) {
    const int columns = std::max(1, list_->columnCount());
    for (int column = 0; column < columns; ++column) {
        std::string text;
        if (row.item.text && column == 0) {
            text = *row.item.text;
        } else if (component_) {
            ResultItem asked = row.item;
            asked.mask = result_mask::text | (column == 0 ? result_mask::image : 0);
            asked.column = column;
            asked.text.reset();
            component_->get_display_info(asked);
            text = asked.text.value_or("");
            // The answered image is kept in the row for the icon below, unless the row came with
            // an image of its own.
            if (column == 0 && !(row.item.mask & result_mask::image)) row.item.image = asked.image;
        }
        row.widget->setText(column, qt(text));
    }
    // A row that stands for a scope item takes its icon from the tree's strip, since its image
    // index refers to that one.
    const auto& icons = row.item.scope_item ? scope_icons_ : result_icons_;
    const int32_t image = row.item.image;
    row.widget->setIcon(0, image >= 0 && static_cast<size_t>(image) < icons.size() ? icons[image] : QIcon());
}

void ConsoleWindow::set_scope_icons(const ImageStrip& small) {
    // The old icons are replaced, so every entry is drawn again to pick its icon from the new
    // strip.
    scope_icons_ = icons_of_strip(small);
    for (auto& [handle, entry] : scope_) redraw_scope(handle);
}

void ConsoleWindow::set_result_icons(const ImageStrip& small) {
    result_icons_ = icons_of_strip(small);
    for (Row& row : rows_) redraw_row(row);
}

void ConsoleWindow::set_description(std::string_view text) {
    description_->setText(qt(text));
    description_->setVisible(!text.empty());
}

void ConsoleWindow::set_status(std::string_view text) {
    status_ = text;
    statusBar()->showMessage(qt(text));
}

QToolBar* ConsoleWindow::add_toolbar() {
    QToolBar* bar = addToolBar(QString());
    bar->setVisible(false);
    toolbars_.push_back(bar);
    return bar;
}

// A bar that is no longer listed is left alone before it is touched, so the window and a
// HostToolbar may both ask for the same removal.
void ConsoleWindow::remove_toolbar(QToolBar* bar) {
    auto found = std::find(toolbars_.begin(), toolbars_.end(), bar);
    if (found == toolbars_.end()) return;
    toolbars_.erase(found);
    removeToolBar(bar);
    // Deleted later and not here, because the removal may come from a click on one of the bar's
    // own buttons.
    bar->deleteLater();
}

void ConsoleWindow::attach_toolbar(QToolBar* bar, bool on) {
    bar->setVisible(on);
}

std::vector<QToolBar*> ConsoleWindow::toolbars() const {
    std::vector<QToolBar*> shown;
    for (QToolBar* bar : toolbars_) {
        // isHidden() tells whether the bar itself was hidden. isVisible() would also be false for
        // an attached bar while the window has not been shown.
        if (!bar->isHidden()) shown.push_back(bar);
    }
    return shown;
}

void ConsoleWindow::click_toolbar_button(int32_t command) {
    if (!component_) return;
    bool scope_item = false;
    const ItemRef item = selected_item(scope_item);
    component_->controlbar_notify(Notification::button_click, item, command);
}

// Looks only at attached bars, and the first action with the command decides. An unknown command
// gives false.
bool ConsoleWindow::toolbar_button_enabled(int32_t command) const {
    for (QToolBar* bar : toolbars()) {
        for (QAction* action : bar->actions()) {
            if (action->data().isValid() && action->data().toInt() == command) {
                return action->isEnabled() && action->isVisible();
            }
        }
    }
    return false;
}

// Walks the tree from top to bottom, parents before their children, and returns the first item
// with this text; 0 means there is none.
ScopeHandle ConsoleWindow::find_scope(std::string_view text) const {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if ((*it)->text(0) == qt(text)) return (*it)->data(0, kHandleRole).value<quintptr>();
    }
    return 0;
}

std::string ConsoleWindow::scope_text(ScopeHandle item) const {
    auto found = scope_.find(item);
    return found == scope_.end() ? std::string() : found->second.widget->text(0).toStdString();
}

// The image index that fits the item's present state, the open one while it is expanded. The
// snap-in is asked when the item was inserted without an image; an unknown handle gives -1.
int32_t ConsoleWindow::scope_image(ScopeHandle item) const {
    auto found = scope_.find(item);
    if (found == scope_.end()) return -1;
    const ScopeEntry& entry = found->second;
    if (entry.item.mask & scope_mask::image)
        return entry.widget->isExpanded() ? entry.item.open_image : entry.item.image;
    ScopeItem asked;
    asked.mask = scope_mask::image | scope_mask::open_image;
    asked.param = entry.item.param;
    asked.handle = item;
    snap_in_.get_display_info(asked);
    return entry.widget->isExpanded() ? asked.open_image : asked.image;
}

// Read from the widgets and not from the map, so the handles come in the order in which they are
// displayed.
std::vector<ScopeHandle> ConsoleWindow::children(ScopeHandle item) const {
    std::vector<ScopeHandle> found;
    auto entry = scope_.find(item);
    if (entry == scope_.end()) return found;
    for (int i = 0; i < entry->second.widget->childCount(); ++i) {
        found.push_back(entry->second.widget->child(i)->data(0, kHandleRole).value<quintptr>());
    }
    return found;
}

void ConsoleWindow::expand(ScopeHandle item) {
    auto found = scope_.find(item);
    if (found == scope_.end()) return;
    if (found->second.widget->isExpanded()) {
        // Qt raises no signal for an item that is already expanded, so the handler is called
        // directly and a first expansion still reaches the snap-in.
        on_expanded(found->second.widget);
    } else {
        found->second.widget->setExpanded(true);
    }
}

// The first expansion asks the snap-in to insert the children; later ones only redraw the item
// with its open image.
void ConsoleWindow::on_expanded(QTreeWidgetItem* widget) {
    const ScopeHandle handle = widget->data(0, kHandleRole).value<quintptr>();
    auto found = scope_.find(handle);
    if (found == scope_.end()) return;
    if (!found->second.expanded_once && open_) {
        // Set before the notification, so that a nested expansion of the same item, made while the
        // children are inserted, does not ask for them twice.
        found->second.expanded_once = true;
        ItemRef item;
        snap_in_.query_data_object(found->second.item.param, ItemType::scope, item);
        snap_in_.notify(&item, Notification::expand, 1, static_cast<intptr_t>(handle));
    }
    // Looked up again, because the snap-in may have deleted the item while it handled the
    // notification.
    if (scope_.contains(handle)) redraw_scope(handle);
}

void ConsoleWindow::select(ScopeHandle item) {
    auto found = scope_.find(item);
    if (found == scope_.end()) return;
    if (selected_ == item) {
        list_->clearSelection();  // the scope item itself is chosen again, and no longer a row of it
        return;
    }
    tree_->setCurrentItem(found->second.widget);
    // setCurrentItem normally gets here through the selection signal. If the widget was already
    // current there is no signal, and the switch is made directly.
    if (selected_ != item) on_tree_selection();
}

// Moves the result pane from one scope item to another. The old item is deselected and told to
// leave the view while shown_ and its rows still exist, then the pane is emptied, and only then is
// the new item shown.
void ConsoleWindow::on_tree_selection() {
    QTreeWidgetItem* widget = tree_->currentItem();
    const ScopeHandle handle = widget ? widget->data(0, kHandleRole).value<quintptr>() : 0;
    // A repeated call for the same item stops here, so select() may call this after the signal has
    // already done so.
    if (handle == selected_ || !open_) return;
    // An old item that has been deleted in the meantime gets no farewell notifications.
    if (selected_ != 0 && scope_.contains(selected_)) {
        select_notify(shown_, true, false);
        component_->notify(&shown_, Notification::show, 0, static_cast<intptr_t>(selected_));
    }
    hide_result_pane();
    selected_ = handle;
    if (handle) show_result_pane(handle);
}

// Returns the pane to an empty plain list with no columns, tasks, page, description or verbs.
// show_result_pane relies on this, since it changes pane_ only for a view type that is not empty.
void ConsoleWindow::hide_result_pane() {
    // Emptying the list changes its selection; the flag keeps that from being reported as the
    // user's choice.
    filling_ = true;
    list_->clear();
    rows_.clear();
    view_console_->columns.clear();
    list_->setColumnCount(1);
    list_->setHeaderLabels({QString()});
    filling_ = false;
    for (ShownTask& task : tasks_) delete task.button;
    tasks_.clear();
    set_description("");
    task_title_->clear();
    task_title_->hide();
    page_->clear();
    page_->hide();
    task_row_->hide();
    list_->show();
    view_console_->reset_verbs();
    shown_ = {};
    pane_ = "list";
    list_shown_ = true;
}

void ConsoleWindow::show_result_pane(ScopeHandle handle) {
    const Cookie cookie = scope_.at(handle).item.param;
    snap_in_.query_data_object(cookie, ItemType::scope, shown_);
    std::string view_type;
    int32_t options = 0;
    component_->get_result_view_type(cookie, view_type, options);
    const size_t hash = view_type.find('#');
    const std::string group = hash == std::string::npos ? std::string() : view_type.substr(hash + 1);
    if (view_type.starts_with("res://")) {
        pane_ = view_type.find("/horizontal.htm") != std::string::npos ? "listpad" : "taskpad";
    } else if (!view_type.empty()) {
        pane_ = "page";
    }
    list_->setVisible(pane_ == "list" || pane_ == "listpad");
    if (pane_ == "page") {
        // A file that cannot be opened leaves the stream empty, and so the page blank.
        std::ifstream file(view_type);
        std::stringstream text;
        text << file.rdbuf();
        page_->setHtml(qt(text.str()));
        page_->show();
    }
    // A copy, because the component may select another item while it is notified, and that would
    // replace shown_.
    const ItemRef shown = shown_;
    // This flag decides whether the component gets a header and a result list from its console. On
    // a pad both are null during the show notification.
    list_shown_ = pane_ == "list";
    component_->notify(&shown, Notification::show, 1, static_cast<intptr_t>(handle));
    if (pane_ == "listpad") {
        // The list of a list pad becomes available only now, and the list_pad notification tells
        // the component that it may fill it.
        list_shown_ = true;
        component_->notify(&shown, Notification::list_pad, 1, 0);
    }
    select_notify(shown, true, true);
    if (pane_ == "listpad" || pane_ == "taskpad") fill_tasks(shown, group);
}

// Makes one button for each task the component lists, in that order, and then sets the title. The
// title and the row of buttons are each hidden when they would be empty.
void ConsoleWindow::fill_tasks(const ItemRef& item, const std::string& group) {
    task_group_ = group;
    std::unique_ptr<TaskEnumerator> tasks;
    if (succeeded(component_->enum_tasks(item, group, tasks)) && tasks) {
        // The task is made new for each round, so a field that next() leaves unset does not keep
        // the value of the task before. It has also been moved from by then.
        for (Task task; tasks->next(task) == Result::ok; task = Task()) {
            auto* button = new QToolButton(task_row_);
            button->setText(qt(task.text));
            button->setToolTip(qt(task.help));
            button->setStatusTip(qt(task.help));
            std::string image = task.mouse_off_image;
            if (image.starts_with("file://")) image.erase(0, 7);
            button->setIcon(QIcon(qt(image)));
            button->setIconSize(QSize(32, 32));
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            task_row_->layout()->addWidget(button);
            const size_t index = tasks_.size();
            // The button remembers its position in tasks_, which click_task checks against the
            // size.
            connect(button, &QToolButton::clicked, this, [this, index] { click_task(index); });
            tasks_.push_back({std::move(task), button});
        }
    }
    std::string title;
    if (succeeded(component_->get_title(group, title))) task_title_->setText(qt(title));
    task_title_->setVisible(!task_title_->text().isEmpty());
    task_row_->setVisible(!tasks_.empty());
}

std::string ConsoleWindow::task_title() const {
    return task_title_->text().toStdString();
}

void ConsoleWindow::click_task(size_t index) {
    if (index >= tasks_.size() || !component_) return;
    // Task and item are copied, because the command may change the selection, and that empties
    // tasks_ and resets shown_ during the call.
    const Task task = tasks_[index].task;
    const ItemRef shown = shown_;
    component_->task_notify(shown, task.command, 0);
}

// Reads the cells as drawn, so the rows follow the current sorting and not the order of insertion.
std::vector<std::vector<std::string>> ConsoleWindow::result_rows() const {
    std::vector<std::vector<std::string>> cells;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        auto& line = cells.emplace_back();
        for (int column = 0; column < list_->columnCount(); ++column) {
            line.push_back(list_->topLevelItem(row)->text(column).toStdString());
        }
    }
    return cells;
}

std::string ConsoleWindow::description() const {
    return description_->text().toStdString();
}

// A row number outside the list gives a null widget and changes nothing.
void ConsoleWindow::select_row(int32_t row) {
    QTreeWidgetItem* widget = list_->topLevelItem(row);
    if (!widget) return;
    list_->setCurrentItem(widget);
    widget->setSelected(true);
}

void ConsoleWindow::double_click_row(int32_t row) {
    QTreeWidgetItem* widget = list_->topLevelItem(row);
    if (!widget || !component_) return;
    // The row is selected first, so that selected_item() below returns the row that was clicked.
    select_row(row);
    bool scope_item = false;
    const ItemRef item = selected_item(scope_item);
    const Result result = component_->notify(&item, Notification::double_click, 0, 0);
    if (result != Result::no || !scope_item) return;
    for (auto& [handle, entry] : scope_) {
        if (entry.item.param == item.item) {
            const ScopeHandle target = handle;
            expand(selected_);
            select(target);
            return;
        }
    }
}

// Finds what commands and notifications apply to: the selected row of the list, or else the scope
// item whose pane is shown. scope_item is set to say which of the two was returned.
ItemRef ConsoleWindow::selected_item(bool& scope_item) {
    scope_item = true;
    // The second test covers a list that is not hidden itself although the window is not on screen
    // yet.
    QTreeWidgetItem* row = list_->isVisible() || !list_->isHidden() ? list_->currentItem() : nullptr;
    // Qt keeps a current item after clearSelection(), so being current is not enough; without this
    // test a row would still be used after the scope item was chosen again.
    if (row && row->isSelected()) {
        for (Row& each : rows_) {
            if (each.widget != row) continue;
            ItemRef item;
            if (each.item.scope_item) {
                // A row that stands for a scope item gets its data object from the snap-in, which
                // knows its cookie, but is marked as a result because it was picked in the list.
                snap_in_.query_data_object(each.item.param, ItemType::scope, item);
                item.type = ItemType::result;
            } else if (component_) {
                component_->query_data_object(each.item.param, ItemType::result, item);
            }
            scope_item = false;
            return item;
        }
    }
    return shown_;
}

// Scope items are served by the snap-in and rows by the component; without a component the snap-in
// serves both.
Extension& ConsoleWindow::extension_of(bool scope_item) {
    if (scope_item || !component_) return snap_in_;
    return *component_;
}

// Tells the component twice, once for the view and once for its tool bars, with the same packed
// flags in different parameter places.
void ConsoleWindow::select_notify(const ItemRef& item, bool scope_item, bool select) {
    if (!component_) return;
    // For a row the verbs start from hidden again, so those of the previous row do not linger; the
    // component switches on what it wants while it handles the select below.
    if (!scope_item) view_console_->reset_verbs();
    component_->notify(&item, Notification::select, make_long(scope_item, select), 0);
    component_->controlbar_notify(Notification::select, item, make_long(scope_item, select));
}

// Asks whoever serves the selection for its menu items, with all four insertion points allowed.
// While the console is closed the list is empty.
std::vector<MenuItem> ConsoleWindow::menu_items() {
    bool scope_item = false;
    const ItemRef item = selected_item(scope_item);
    MenuCollector menu;
    uint32_t allowed =
        insertion_allowed::top | insertion_allowed::create | insertion_allowed::task | insertion_allowed::view;
    if (open_) extension_of(scope_item).add_menu_items(item, menu, allowed);
    return menu.items;
}

void ConsoleWindow::run_command(int32_t command) {
    bool scope_item = false;
    const ItemRef item = selected_item(scope_item);
    if (open_) extension_of(scope_item).command(command, item);
}

bool ConsoleWindow::verb_enabled(Verb verb) {
    bool enabled = false;
    bool hidden = true;
    view_console_->state(verb, ButtonState::enabled, enabled);
    view_console_->state(verb, ButtonState::hidden, hidden);
    return enabled && !hidden;
}

void ConsoleWindow::run_verb(Verb verb) {
    // The verb is checked again here, so a direct call cannot run one that the menu would not
    // offer.
    if (!open_ || !verb_enabled(verb)) return;
    bool scope_item = false;
    const ItemRef item = selected_item(scope_item);
    Extension& extension = extension_of(scope_item);
    switch (verb) {
        case Verb::properties:
            if (extension.query_pages_for(item) == Result::ok) {
                // A scope of 0 marks the sheet of a row; it affects the caption and what the
                // notify handle reports.
                show_sheet("", item, scope_item ? selected_ : 0, extension);
            }
            break;
        case Verb::refresh: component_->notify(&item, Notification::refresh, 0, 0); break;
        case Verb::remove: component_->notify(&item, Notification::remove, 0, 0); break;
        case Verb::rename:
            if (QTreeWidgetItem* widget = tree_->currentItem()) {
                // Only starts the editor. The new name arrives later through itemChanged, which
                // needs editing_ to recognise it.
                editing_ = true;
                widget->setFlags(widget->flags() | Qt::ItemIsEditable);
                tree_->editItem(widget);
            }
            break;
        default: break;
    }
}

// Offers the new name for the selected scope item to the snap-in and returns true only if it
// answers ok.
bool ConsoleWindow::rename(std::string_view name) {
    if (!open_ || !selected_) return false;
    const std::string text(name);
    ItemRef item;
    snap_in_.query_data_object(scope_.at(selected_).item.param, ItemType::scope, item);
    // The name is passed as the address of a local string, which is valid only during this call; a
    // receiver that wants to keep it has to copy it.
    const Result result = snap_in_.notify(&item, Notification::rename, 0, reinterpret_cast<intptr_t>(&text));
    // Done whatever the answer was, so that after a refusal the typed text gives way to the name
    // that still holds.
    redraw_scope(selected_);
    return result == Result::ok;
}

// Builds a sheet, lets the extension add its pages and shows it without waiting, so ok is returned
// while the sheet is still open. An empty title is made from the item: a scope item named Servers
// gives "Servers Properties".
Result ConsoleWindow::show_sheet(std::string_view title, const ItemRef& item, ScopeHandle scope, Extension& extension) {
    QString caption = qt(title);
    if (caption.isEmpty()) {
        caption = qt(scope ? scope_text(scope) : std::string()) + " Properties";
    }
    // The window is the parent and so the owner; sheets() finds the open ones among its children.
    auto* sheet = new PropertySheet(this, caption);
    const Result result = extension.create_property_pages(*sheet, make_notify_handle(scope != 0), item);
    // A sheet without pages is dropped even if the call succeeded, and that result is returned as
    // it is.
    if (!succeeded(result) || sheet->page_count() == 0) {
        delete sheet;
        return result;
    }
    sheet->show();
    return Result::ok;
}

std::vector<PropertySheet*> ConsoleWindow::sheets() const {
    std::vector<PropertySheet*> open;
    // Qualified because the window's own children(ScopeHandle) hides the function of the same name
    // in QObject.
    for (QObject* child : QObject::children()) {
        if (auto* sheet = dynamic_cast<PropertySheet*>(child)) open.push_back(sheet);
    }
    return open;
}

void ConsoleWindow::context_menu(const QPoint& at, bool from_tree) {
    if (from_tree) {
        if (QTreeWidgetItem* widget = tree_->itemAt(at)) {
            // A right click does not depend on an earlier selection: the item under the pointer
            // becomes current, and clearing the list makes selected_item() return it instead of a
            // row.
            tree_->setCurrentItem(widget);
            list_->clearSelection();
        }
    }
    QMenu menu;
    action_menu_->clear();
    // The action menu itself is not opened here, so its aboutToShow does not fill it. Its actions
    // are lent to the popup, which shows them but does not own them.
    fill_action_menu();
    menu.addActions(action_menu_->actions());
    menu.exec((from_tree ? tree_ : list_)->viewport()->mapToGlobal(at));
}

// Builds the menu afresh from the items of the current selection, followed by the enabled verbs.
// Items for the top go straight into the menu, the others into a submenu that is made when its
// first item turns up.
void ConsoleWindow::fill_action_menu() {
    action_menu_->clear();
    std::map<InsertionPoint, QMenu*> submenus;
    const std::pair<InsertionPoint, const char*> kSubmenus[] = {
        {InsertionPoint::create, "New"}, {InsertionPoint::task, "All Tasks"}, {InsertionPoint::view, "View"}};
    for (const MenuItem& item : menu_items()) {
        QMenu* target = action_menu_;
        if (item.insertion != InsertionPoint::top) {
            QMenu*& submenu = submenus[item.insertion];
            if (!submenu) {
                for (const auto& [point, text] : kSubmenus) {
                    if (point == item.insertion) submenu = new QMenu(text, action_menu_);
                }
            }
            target = submenu ? submenu : action_menu_;
        }
        if (item.flags & menu_flag::separator) {
            target->addSeparator();
            continue;
        }
        QAction* action = target->addAction(qt(item.text));
        action->setStatusTip(qt(item.status_text));
        action->setEnabled(!(item.flags & (menu_flag::grayed | menu_flag::disabled)));
        action->setCheckable(item.flags & menu_flag::checked);
        action->setChecked(item.flags & menu_flag::checked);
        // Copied for the lambda, because the items live only as long as this loop.
        const int32_t command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { run_command(command); });
    }
    // The submenus follow the direct items, in the order of their insertion points, since the map
    // is sorted by that key.
    for (auto& [point, submenu] : submenus) action_menu_->addMenu(submenu);
    action_menu_->addSeparator();
    for (const VerbText& verb : kVerbs) {
        // Verbs that are hidden or not enabled are left out entirely, not shown greyed.
        if (!verb_enabled(verb.verb)) continue;
        QAction* action = action_menu_->addAction(verb.text);
        const Verb which = verb.verb;
        connect(action, &QAction::triggered, this, [this, which] { run_verb(which); });
    }
}

}  // namespace tarv::tarvcon
