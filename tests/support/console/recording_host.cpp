/*
 * Plays the console for a snap-in without any window, and keeps what the snap-in does so that a
 * test can read it back. The main console and the views are objects of one class that share the
 * host's scope tree and log, while columns, rows and verbs belong to a view. Property sheets are
 * filled by the snap-in through open_sheet(), and their pages keep control states that start from
 * the dialog resource. User actions change that state first and then call the page's handler.
 * Posted notifications wait in a queue until deliver_posts() hands them to the snap-in.
 */
#include "support/console/recording_host.h"

#include <algorithm>
#include <atomic>

namespace tarv::test {

using namespace console;

namespace {

// The answer to a box for which the test has prepared none.
BoxAnswer first_button(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::ok:
        case BoxButtons::ok_cancel: return BoxAnswer::ok;
        case BoxButtons::abort_retry_ignore: return BoxAnswer::abort;
        case BoxButtons::yes_no:
        case BoxButtons::yes_no_cancel: return BoxAnswer::yes;
    }
    return BoxAnswer::ok;
}

}  // namespace

// Carries posts from the notify handles to the host. Host and handles share it, so a handle that
// outlives the host still has a queue to ask, which then refuses. The mutex lets posts come from
// other threads.
class RecordingHost::PostQueue {
public:
    struct Entry {
        intptr_t param;
        bool scope_item;
    };

    bool push(Entry entry) {
        std::lock_guard lock(mutex_);
        // Tested under the same lock that close() takes, so nothing can enter after the queue was
        // emptied for good.
        if (closed_) return false;
        entries_.push_back(entry);
        return true;
    }
    std::optional<Entry> pop() {
        std::lock_guard lock(mutex_);
        // An empty queue gives nullopt and does not wait; otherwise the oldest entry comes first.
        if (entries_.empty()) return std::nullopt;
        Entry entry = entries_.front();
        entries_.pop_front();
        return entry;
    }
    size_t size() {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        entries_.clear();
    }

    // Counts handles and not calls, since a handle adds to it at its first free() alone. It is
    // atomic because it is changed outside the mutex.
    std::atomic<int> freed{0};

private:
    std::mutex mutex_;
    std::deque<Entry> entries_;
    bool closed_ = false;
};

class RecordingHost::Post : public Notifier {
public:
    Post(std::shared_ptr<PostQueue> queue, bool scope_item) : queue_(std::move(queue)), scope_item_(scope_item) {}

    // Tells two refusals apart: invalid_argument when this handle was freed, unexpected when the
    // host has closed the queue.
    Result post(intptr_t param) override {
        if (freed_) return Result::invalid_argument;
        return queue_->push({param, scope_item_}) ? Result::ok : Result::unexpected;
    }
    void free() override {
        // The exchange gives false to one caller only, so a second free(), even from another
        // thread, does not count again.
        if (!freed_.exchange(true)) ++queue_->freed;
    }

private:
    std::shared_ptr<PostQueue> queue_;
    // Travels with each entry and reaches the snap-in's notify() as 1 or 0.
    bool scope_item_;
    std::atomic<bool> freed_{false};
};

// One object answers for all the interfaces of a console, so the accessors hand out this object
// itself. The two insert_item(), set_item(), get_item() and delete_item() families differ by their
// parameter types: scope items live in the host, result rows in this view.
class RecordingHost::HostConsole : public Console,
                                   public NameSpace,
                                   public Header,
                                   public ResultData,
                                   public Verbs,
                                   public ImageList,
                                   public ControlBar {
public:
    // A negative view number marks the main console, which has no header, rows, verbs or result
    // images and gives null for them.
    HostConsole(RecordingHost& host, int view) : host_(host), view_(view) {}

    ViewState view;

    NameSpace* name_space() override { return this; }
    Header* header() override { return view_ < 0 ? nullptr : this; }
    ResultData* result_data() override { return view_ < 0 ? nullptr : this; }
    Verbs* verbs() override { return view_ < 0 ? nullptr : this; }
    ImageList* scope_images() override { return this; }
    ImageList* result_images() override { return view_ < 0 ? nullptr : this; }
    ControlBar* control_bar() { return this; }

    Result select_scope_item(ScopeHandle item) override {
        // An unknown handle is refused before anything is logged. The log is common to all views,
        // but the selection is kept for this view alone.
        if (!host_.scope.contains(item)) return Result::invalid_argument;
        host_.log.push_back("select " + host_.scope_name(item));
        view.selected = item;
        return Result::ok;
    }
    Result update_all_views(const ItemRef& item, intptr_t data, intptr_t hint) override {
        return host_.update_all_views(item, data, hint);
    }
    Result set_status_text(std::string_view text) override {
        host_.status_text = text;
        host_.log.push_back("status " + std::string(text));
        return Result::ok;
    }
    Result message_box(std::string_view text, std::string_view caption, BoxStyle style, BoxAnswer& answer) override {
        answer = host_.answer_box(text, caption, style);
        return Result::ok;
    }
    Result show_property_sheet(std::string_view title, const ItemRef& item, ScopeHandle scope) override {
        return host_.open_sheet(title, item, scope);
    }
    std::string program_path() override { return host_.program_path; }

    // NameSpace
    Result insert_item(ScopeItem& item) override {
        // relative names the parent, unless the mask says next or previous; then it names a
        // sibling, whose parent is taken over.
        ScopeHandle parent = item.relative;
        if (item.mask & (scope_mask::next | scope_mask::previous)) {
            auto sibling = host_.scope.find(item.relative);
            if (sibling == host_.scope.end()) return Result::invalid_argument;
            parent = sibling->second.parent;
        }
        auto owner = host_.scope.find(parent);
        // Handle 0 stands for the top level, which has no entry of its own; any other missing
        // parent is an error.
        if (parent != 0 && owner == host_.scope.end()) return Result::invalid_argument;
        // Written into the caller's item, which is how the snap-in learns the handle, and before
        // the copy below, so that the kept entry has it too.
        item.handle = host_.next_handle();
        Scope entry{item, parent, {}, false};
        host_.scope.emplace(item.handle, entry);
        // An item on the top level has no owner and is in no list of children, so next_item()
        // finds no neighbour for it.
        if (owner != host_.scope.end()) {
            auto& children = owner->second.children;
            auto at = std::find(children.begin(), children.end(), item.relative);
            // With children 3 and 5, relative 3 and new handle 9, next gives 3, 9, 5 and previous
            // gives 9, 3, 5. Without a position in the mask the item goes last.
            if (item.mask & scope_mask::next && at != children.end()) {
                children.insert(at + 1, item.handle);
            } else if (item.mask & scope_mask::previous && at != children.end()) {
                children.insert(at, item.handle);
            } else if (item.mask & scope_mask::first) {
                children.insert(children.begin(), item.handle);
            } else {
                children.push_back(item.handle);
            }
        }
        host_.log.push_back("insert " + host_.scope_name(item.handle));
        return Result::ok;
    }
    Result set_item(const ScopeItem& item) override {
        auto found = host_.scope.find(item.handle);
        if (found == host_.scope.end()) return Result::invalid_argument;
        // Only the fields that the mask names are taken over; the others keep what they had,
        // whatever the caller's item holds.
        ScopeItem& kept = found->second.item;
        if (item.mask & scope_mask::text) kept.name = item.name;
        if (item.mask & scope_mask::image) kept.image = item.image;
        if (item.mask & scope_mask::open_image) kept.open_image = item.open_image;
        if (item.mask & scope_mask::state) kept.state = item.state;
        if (item.mask & scope_mask::children) kept.children = item.children;
        if (item.mask & scope_mask::param) kept.param = item.param;
        host_.log.push_back("set " + host_.scope_name(item.handle));
        return Result::ok;
    }
    Result get_item(ScopeItem& item) override {
        auto found = host_.scope.find(item.handle);
        if (found == host_.scope.end()) return Result::invalid_argument;
        // The caller's mask is put back after the copy, which fills in all the other fields and
        // not just those asked for.
        uint32_t mask = item.mask;
        item = found->second.item;
        item.mask = mask;
        return Result::ok;
    }
    Result delete_item(ScopeHandle item, bool with_itself) override {
        auto found = host_.scope.find(item);
        if (found == host_.scope.end()) return Result::invalid_argument;
        // Runs over a copy, because each nested call removes its child from this very list.
        // Children go before their parent, also in the log; without with_itself the item stays and
        // is merely emptied.
        for (ScopeHandle child : std::vector(found->second.children)) delete_item(child, true);
        found->second.children.clear();
        if (with_itself) {
            // Logged before the erase, since scope_name() needs the entry to find the name.
            host_.log.push_back("delete " + host_.scope_name(item));
            auto parent = host_.scope.find(found->second.parent);
            if (parent != host_.scope.end()) std::erase(parent->second.children, item);
            host_.scope.erase(found);
        }
        return Result::ok;
    }
    Result expand(ScopeHandle item) override {
        auto found = host_.scope.find(item);
        if (found == host_.scope.end()) return Result::invalid_argument;
        found->second.expanded = true;
        return Result::ok;
    }
    Result child_item(ScopeHandle item, ScopeHandle& child, Cookie& cookie) override {
        return related_item(item, child, cookie, [](const Scope& found) {
            return found.children.empty() ? ScopeHandle{0} : found.children.front();
        });
    }
    Result next_item(ScopeHandle item, ScopeHandle& next, Cookie& cookie) override {
        return related_item(item, next, cookie, [&](const Scope& found) {
            auto parent = host_.scope.find(found.parent);
            if (parent == host_.scope.end()) return ScopeHandle{0};
            auto& siblings = parent->second.children;
            auto at = std::find(siblings.begin(), siblings.end(), item);
            // The test for end comes before the increment, so an item missing from the list is not
            // stepped past. After the increment the iterator stands on the next sibling, or on the
            // end for the last one.
            return at == siblings.end() || ++at == siblings.end() ? ScopeHandle{0} : *at;
        });
    }
    Result parent_item(ScopeHandle item, ScopeHandle& parent, Cookie& cookie) override {
        return related_item(item, parent, cookie, [](const Scope& found) { return found.parent; });
    }

    // Header
    Result insert_column(int32_t column, std::string_view title, ColumnFormat format, int32_t width) override {
        // A position equal to the number of columns is allowed here and appends; the other column
        // calls refuse it.
        if (column < 0 || static_cast<size_t>(column) > view.columns.size()) return Result::invalid_argument;
        view.columns.insert(view.columns.begin() + column, ListColumn{std::string(title), width, format});
        return Result::ok;
    }
    Result delete_column(int32_t column) override {
        if (column < 0 || static_cast<size_t>(column) >= view.columns.size()) return Result::invalid_argument;
        view.columns.erase(view.columns.begin() + column);
        return Result::ok;
    }
    Result set_column_text(int32_t column, std::string_view title) override {
        if (column < 0 || static_cast<size_t>(column) >= view.columns.size()) return Result::invalid_argument;
        view.columns[column].title = title;
        return Result::ok;
    }
    Result set_column_width(int32_t column, int32_t width) override {
        if (column < 0 || static_cast<size_t>(column) >= view.columns.size()) return Result::invalid_argument;
        view.columns[column].width = width;
        return Result::ok;
    }

    // ResultData
    Result insert_item(ResultItem& item) override {
        // Row ids are drawn from the same source as scope handles. The id is set before the copy,
        // so that both the caller and the kept row have it.
        item.id = host_.next_handle();
        view.rows.push_back(item);
        return Result::ok;
    }
    Result delete_item(ResultId item, int32_t) override {
        auto found = row(item);
        if (found == view.rows.end()) return Result::invalid_argument;
        view.rows.erase(found);
        return Result::ok;
    }
    Result delete_all_items() override {
        view.rows.clear();
        return Result::ok;
    }
    Result find_item_by_param(Cookie param, ResultId& item) override {
        auto found = std::find_if(view.rows.begin(), view.rows.end(), [&](auto& r) { return r.param == param; });
        // A missing row gives id 0 and failed, where the calls that take an id answer
        // invalid_argument.
        item = found == view.rows.end() ? 0 : found->id;
        return found == view.rows.end() ? Result::failed : Result::ok;
    }
    Result set_item(const ResultItem& item) override {
        auto found = row(item.id);
        if (found == view.rows.end()) return Result::invalid_argument;
        if (item.mask & result_mask::text) found->text = item.text;
        if (item.mask & result_mask::image) found->image = item.image;
        if (item.mask & result_mask::param) found->param = item.param;
        if (item.mask & result_mask::state) found->state = item.state;
        return Result::ok;
    }
    Result get_item(ResultItem& item) override {
        auto found = row(item.id);
        if (found == view.rows.end()) return Result::invalid_argument;
        uint32_t mask = item.mask;
        item = *found;
        item.mask = mask;
        return Result::ok;
    }
    Result update_item(ResultId item) override {
        if (row(item) == view.rows.end()) return Result::invalid_argument;
        host_.log.push_back("update row");
        return Result::ok;
    }
    Result item_count(int32_t& count) override {
        count = static_cast<int32_t>(view.rows.size());
        return Result::ok;
    }
    Result sort(int32_t column, bool descending) override {
        // The request is logged and the rows stay in the order in which they were inserted.
        host_.log.push_back("sort " + std::to_string(column) + (descending ? " down" : " up"));
        return Result::ok;
    }
    Result set_view_mode(ViewMode mode) override {
        view.mode = mode;
        return Result::ok;
    }
    Result set_description_text(std::string_view text) override {
        view.description = text;
        return Result::ok;
    }

    // Verbs
    Result set_state(Verb verb, ButtonState bit, bool on) override {
        view.verbs[{static_cast<int32_t>(verb), static_cast<int32_t>(bit)}] = on;
        return Result::ok;
    }
    Result state_of(Verb verb, ButtonState bit, bool& on) {
        // A state that was not set before reads as off, and asking does not add it to the map.
        auto found = view.verbs.find({static_cast<int32_t>(verb), static_cast<int32_t>(bit)});
        on = found != view.verbs.end() && found->second;
        return Result::ok;
    }
    Result state(Verb verb, ButtonState bit, bool& on) override { return state_of(verb, bit, on); }
    // Accepted without a trace, so a test cannot read the default verb back.
    Result set_default(Verb) override { return Result::ok; }

    // ImageList
    Result set_strip(const ImageStrip& small, const ImageStrip& large, int32_t) override {
        host_.scope_strips = {small, large};
        return Result::ok;
    }

    // ControlBar
    Result create_toolbar(std::shared_ptr<Toolbar>& out) override {
        auto toolbar = std::make_shared<ToolbarState>();
        toolbar->host = &host_;
        out = toolbar;
        return Result::ok;
    }
    Result attach(Toolbar& toolbar) override {
        for (auto& each : view.attached) {
            // Attaching the same toolbar again changes nothing, so it is listed once.
            if (each.get() == &toolbar) return Result::ok;
        }
        // Built from an empty owner, this pointer shares no ownership: the list knows the toolbar
        // but does not keep it alive. Its creator must hold it for as long as it is attached.
        view.attached.push_back(std::shared_ptr<Toolbar>(std::shared_ptr<Toolbar>{}, &toolbar));
        return Result::ok;
    }
    Result detach(Toolbar& toolbar) override {
        std::erase_if(view.attached, [&](auto& each) { return each.get() == &toolbar; });
        return Result::ok;
    }

private:
    /// Gives out the item that `pick` finds from the entry of `item`, with its cookie, or none where it finds 0.
    template <typename Pick>
    Result related_item(ScopeHandle item, ScopeHandle& related, Cookie& cookie, Pick pick) {
        // Cleared first, so both outputs are 0 on each path that does not find an item.
        related = 0;
        cookie = 0;
        auto found = host_.scope.find(item);
        if (found == host_.scope.end()) return Result::invalid_argument;
        const ScopeHandle picked = pick(found->second);
        // No such relative is an ordinary answer, told apart from the invalid_argument for an
        // unknown item.
        if (picked == 0) return Result::no;
        related = picked;
        // Counts on parent and child links naming entries that exist; at() throws for one that
        // does not.
        cookie = host_.scope.at(picked).item.param;
        return Result::ok;
    }

    // Gives end() for an unknown id, which callers must test. The iterator holds until rows are
    // added or removed.
    std::vector<ResultItem>::iterator row(ResultId id) {
        return std::find_if(view.rows.begin(), view.rows.end(), [&](auto& r) { return r.id == id; });
    }

    RecordingHost& host_;
    int view_;
};

Result RecordingHost::ToolbarState::add_images(int32_t, const ImageStrip& strip) {
    images.push_back(strip);
    return Result::ok;
}

Result RecordingHost::ToolbarState::add_buttons(std::span<const ToolbarButton> added) {
    buttons.insert(buttons.end(), added.begin(), added.end());
    return Result::ok;
}

ToolbarButton* RecordingHost::ToolbarState::find(int32_t command) {
    auto found = std::find_if(buttons.begin(), buttons.end(), [&](auto& b) { return b.command == command; });
    // Points into the vector of buttons, so it must not be kept across add_buttons(), which may
    // move them.
    return found == buttons.end() ? nullptr : &*found;
}

Result RecordingHost::ToolbarState::set_button_state(int32_t command, ButtonState state, bool on) {
    ToolbarButton* button = find(command);
    if (!button) return Result::invalid_argument;
    auto bit = static_cast<uint8_t>(state);
    // Touches one bit and leaves the rest: from state 6, switching bit 2 off gives 4 and switching
    // bit 1 on gives 7.
    button->state = on ? button->state | bit : button->state & ~bit;
    return Result::ok;
}

Result RecordingHost::ToolbarState::button_state(int32_t command, ButtonState state, bool& on) {
    ToolbarButton* button = find(command);
    if (!button) return Result::invalid_argument;
    on = button->state & static_cast<uint8_t>(state);
    return Result::ok;
}

RecordingHost::RecordingHost(std::string program_path)
    : program_path(std::move(program_path)),
      console_(std::make_unique<HostConsole>(*this, -1)),
      posts_(std::make_shared<PostQueue>()) {}

RecordingHost::~RecordingHost() {
    // Closing comes first, so that handles still held elsewhere are refused from here on. The
    // sheets then let go of their pages while the members of the host still exist.
    posts_->close();
    for (auto& sheet : sheets) sheet->close();
}

Console& RecordingHost::console() {
    return *console_;
}

ControlBar& RecordingHost::control_bar(size_t index) {
    // Called for its effect: it makes the view if needed, so that the index below is in range.
    view(index);
    return *views_[index];
}

// Makes the views up to the index on first use, so view(2) on a new host makes three. They are
// held by pointer, and references given out earlier stay good when the list grows.
Console& RecordingHost::view(size_t index) {
    while (views_.size() <= index) views_.push_back(std::make_unique<HostConsole>(*this, static_cast<int>(index)));
    return *views_[index];
}

RecordingHost::ViewState& RecordingHost::view_state(size_t index) {
    view(index);
    return views_[index]->view;
}

void RecordingHost::set_component(size_t index, Component* component) {
    view(index);
    // Places skipped by a higher index hold null, which update_all_views() passes over. The host
    // keeps the bare pointer, so the component must outlive its use here or be replaced.
    if (components_.size() <= index) components_.resize(index + 1);
    components_[index] = component;
}

size_t RecordingHost::deliver_posts() {
    // The number is fixed at the start, so posts made while the snap-in is notified wait for the
    // next call. With two waiting and a third posted by the first, two are delivered and one
    // stays.
    const size_t posted = posts_->size();
    size_t delivered = 0;
    for (; delivered < posted; ++delivered) {
        const std::optional<PostQueue::Entry> entry = posts_->pop();
        // The snap-in may close the queue while it is notified, which leaves fewer entries than
        // were counted.
        if (!entry) break;
        // Without a snap-in the entries are still taken out and counted, and are lost.
        if (snap_in_) snap_in_->notify(nullptr, Notification::property_change, entry->scope_item ? 1 : 0, entry->param);
    }
    return delivered;
}

size_t RecordingHost::pending_posts() {
    return posts_->size();
}

void RecordingHost::close() {
    posts_->close();
}

NotifyHandle RecordingHost::make_notify_handle(bool scope_item) {
    return std::make_shared<Post>(posts_, scope_item);
}

int RecordingHost::freed_handles() {
    return posts_->freed;
}

std::string RecordingHost::scope_name(ScopeHandle handle) {
    auto found = scope.find(handle);
    if (found == scope.end()) return "?";
    ScopeItem& item = found->second.item;
    // An item inserted without a name gets it from the snap-in on demand. The question goes out in
    // a separate item, so the answer is not stored and may differ the next time.
    if (item.name) return *item.name;
    if (!snap_in_) return "";
    ScopeItem asked;
    asked.mask = scope_mask::text;
    asked.param = item.param;
    asked.handle = handle;
    snap_in_->get_display_info(asked);
    return asked.name.value_or("");
}

ScopeHandle RecordingHost::find_scope(Cookie cookie) {
    for (auto& [handle, entry] : scope) {
        // Several items may carry the same cookie; the first in the order of the container is
        // given, and 0 when there is none.
        if (entry.item.param == cookie) return handle;
    }
    return 0;
}

BoxAnswer RecordingHost::answer_box(std::string_view text, std::string_view caption, BoxStyle style) {
    // The box is recorded and logged before it is answered, so a test sees it either way. Prepared
    // answers are used up from the front, one for each box.
    boxes.push_back({std::string(caption), std::string(text), style});
    log.push_back("box " + std::string(caption) + ": " + std::string(text));
    if (answers.empty()) return first_button(style.buttons);
    BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

Result RecordingHost::open_sheet(std::string_view title, const ItemRef& item, ScopeHandle handle) {
    if (!snap_in_) return Result::unexpected;
    auto sheet = std::make_unique<RecordedSheet>(*this, std::string(title));
    auto found = scope.find(handle);
    // The notify handle is marked as belonging to a scope item when the given handle is in the
    // scope tree.
    Result result = snap_in_->create_property_pages(*sheet, make_notify_handle(found != scope.end()), item);
    // On failure the sheet dies here with the pages added so far, and nothing is logged.
    if (!succeeded(result)) return result;
    log.push_back("sheet " + std::string(title) + " of " + std::to_string(sheet->pages.size()) + " pages");
    // A sheet without pages counts as success but is not kept, so the last entry of sheets may be
    // an older one.
    if (sheet->pages.empty()) return Result::ok;
    sheet->show(0);
    sheets.push_back(std::move(sheet));
    return Result::ok;
}

Result RecordingHost::update_all_views(const ItemRef& item, intptr_t data, intptr_t hint) {
    // The views' components are told in order of their index, and what they answer does not change
    // the result.
    for (Component* component : components_) {
        if (component) component->notify(&item, Notification::view_change, data, hint);
    }
    return Result::ok;
}

RecordedPage::RecordedPage(RecordingHost& host, RecordedSheet* sheet, std::unique_ptr<Page> page)
    : host_(host), sheet_(sheet), owned_(std::move(page)), page_(owned_.get()) {
    take_resource();
}

// For a dialog the page stays with the caller, who must keep it alive, and there is no sheet and
// so no sibling to ask.
RecordedPage::RecordedPage(RecordingHost& host, Page& dialog) : host_(host), sheet_(nullptr), page_(&dialog) {
    take_resource();
}

// Gives the controls the text, state and columns of the dialog resource, so a page meets them as
// described there before on_init() changes anything.
void RecordedPage::take_resource() {
    for (const Control& control : page_->dialog().controls) {
        ControlState& state = controls_[control.id];
        state.text = control.text;
        state.enabled = !(control.style & control_style::disabled);
        state.visible = !(control.style & control_style::hidden);
        for (const ControlColumn& column : control.columns) {
            state.columns.push_back({std::string(column.title), column.width, ColumnFormat::left});
        }
    }
}

RecordedPage::ControlState& RecordedPage::control(int32_t id) {
    auto found = controls_.find(id);
    // Anything that changes a control comes through here, so a wrong id stops the test at once.
    // The const getters use find() instead and answer with a default.
    if (found == controls_.end()) throw std::out_of_range("no control " + std::to_string(id) + " on the page");
    return found->second;
}

const RecordedPage::ControlState* RecordedPage::find(int32_t id) const {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : &found->second;
}

void RecordedPage::type(int32_t id, std::string_view text) {
    ControlState& state = control(id);
    // A negative limit means none. With a limit of 3, abcd becomes abc; set_text() does not cut,
    // for the limit concerns typing.
    state.text =
        state.limit >= 0 && text.size() > static_cast<size_t>(state.limit) ? text.substr(0, state.limit) : text;
    page_->on_control(id, ControlEvent::text_changed);
}

void RecordedPage::click(int32_t id) {
    ControlState& state = control(id);
    const Control* resource = page_->dialog().find(id);
    // The new state is in place before the page hears of the click, so its handler reads what the
    // user would see.
    if (resource && resource->kind == ControlKind::check_box) state.checked = !state.checked;
    // Checks the clicked button and clears the others of its group. The comparison is by address,
    // so radio_group() has to give the same control objects as find().
    for (const Control& button : page_->dialog().radio_group(id)) controls_[button.id].checked = &button == resource;
    page_->on_control(id, ControlEvent::clicked);
}

void RecordedPage::choose(int32_t id, int32_t row) {
    // set_selection() raises no event itself, so the events are sent from here: selection_changed
    // for any control, and a click after it for a list view.
    set_selection(id, row);
    const Control* resource = page_->dialog().find(id);
    page_->on_control(id, ControlEvent::selection_changed);
    if (resource && resource->kind == ControlKind::list_view) page_->on_control(id, ControlEvent::clicked);
}

std::string RecordedPage::text(int32_t id) const {
    const ControlState* state = find(id);
    return state ? state->text : std::string();
}

void RecordedPage::set_text(int32_t id, std::string_view text) {
    control(id).text = text;
}
void RecordedPage::set_limit(int32_t id, int32_t characters) {
    control(id).limit = characters;
}

bool RecordedPage::checked(int32_t id) const {
    const ControlState* state = find(id);
    return state && state->checked;
}

void RecordedPage::set_checked(int32_t id, bool on) {
    control(id).checked = on;
}

bool RecordedPage::enabled(int32_t id) const {
    const ControlState* state = find(id);
    return state && state->enabled;
}

void RecordedPage::enable(int32_t id, bool on) {
    control(id).enabled = on;
}
void RecordedPage::show(int32_t id, bool on) {
    control(id).visible = on;
}
void RecordedPage::set_focus(int32_t id) {
    focus = id;
}

void RecordedPage::select_text(int32_t id) {
    control(id).text_selected = true;
}

void RecordedPage::set_range(int32_t id, int32_t lowest, int32_t highest) {
    ControlState& state = control(id);
    state.lowest = lowest;
    state.highest = highest;
}

void RecordedPage::set_tab_stops(int32_t id, std::span<const int32_t> stops) {
    control(id).tab_stops.assign(stops.begin(), stops.end());
}

void RecordedPage::set_scroll_width(int32_t id, int32_t widths) {
    control(id).scroll_widths = widths;
}

void RecordedPage::set_columns(int32_t id, std::span<const ListColumn> columns) {
    control(id).columns.assign(columns.begin(), columns.end());
}

void RecordedPage::clear_items(int32_t id) {
    ControlState& state = control(id);
    state.rows.clear();
    // Without this the selection would name a row that is gone.
    state.selection = -1;
}

int32_t RecordedPage::add_item(int32_t id, std::span<const std::string> cells) {
    ControlState& state = control(id);
    std::vector<std::string> row(cells.begin(), cells.end());
    const Control* resource = page_->dialog().find(id);
    if (resource && resource->style & control_style::sorted) {
        // The new row goes after those with an equal first cell, and its position is returned: b
        // added to a and c lands at 1. A sorted control needs at least one cell in each row, or
        // at() throws.
        auto at = std::upper_bound(state.rows.begin(), state.rows.end(), row,
                                   [](auto& a, auto& b) { return a.at(0) < b.at(0); });
        return static_cast<int32_t>(state.rows.insert(at, std::move(row)) - state.rows.begin());
    }
    state.rows.push_back(std::move(row));
    return static_cast<int32_t>(state.rows.size() - 1);
}

void RecordedPage::remove_item(int32_t id, int32_t row) {
    ControlState& state = control(id);
    // A row out of range is ignored, while an unknown control has thrown above.
    if (row < 0 || static_cast<size_t>(row) >= state.rows.size()) return;
    state.rows.erase(state.rows.begin() + row);
    // Removing the selected row clears the selection. Removing one above it moves the selection
    // along with its row, so 3 becomes 2 when row 1 goes.
    if (state.selection == row) state.selection = -1;
    if (state.selection > row) --state.selection;
}

int32_t RecordedPage::item_count(int32_t id) const {
    const ControlState* state = find(id);
    return state ? static_cast<int32_t>(state->rows.size()) : 0;
}

std::string RecordedPage::item_text(int32_t id, int32_t row, int32_t column) const {
    const ControlState* state = find(id);
    // An unknown control, row or column reads as empty text and is no error.
    if (!state || row < 0 || static_cast<size_t>(row) >= state->rows.size()) return {};
    auto& cells = state->rows[row];
    return column >= 0 && static_cast<size_t>(column) < cells.size() ? cells[column] : std::string();
}

void RecordedPage::set_item_text(int32_t id, int32_t row, int32_t column, std::string_view text) {
    ControlState& state = control(id);
    if (row < 0 || static_cast<size_t>(row) >= state.rows.size() || column < 0) return;
    auto& cells = state.rows[row];
    // A short row grows as needed: writing column 2 of a row with one cell leaves three, the
    // middle one empty.
    if (cells.size() <= static_cast<size_t>(column)) cells.resize(column + 1);
    cells[column] = text;
}

int32_t RecordedPage::selection(int32_t id) const {
    const ControlState* state = find(id);
    return state ? state->selection : -1;
}

void RecordedPage::set_selection(int32_t id, int32_t row) {
    ControlState& state = control(id);
    state.selection = row;
    const Control* resource = page_->dialog().find(id);
    // A combo box shows the chosen row, so its text follows. For -1 or a row past the end the
    // selection is stored and the text stays.
    if (resource && resource->kind == ControlKind::combo_box && row >= 0 &&
        static_cast<size_t>(row) < state.rows.size()) {
        state.text = state.rows[row].at(0);
    }
}

void RecordedPage::reserve_items(int32_t id, int32_t rows) {
    control(id).rows.reserve(rows);
}

void RecordedPage::changed() {
    changed_ = true;
    host_.log.push_back("changed " + std::string(page_->title()));
}

void RecordedPage::unchanged() {
    changed_ = false;
    host_.log.push_back("unchanged " + std::string(page_->title()));
}

intptr_t RecordedPage::query_siblings(intptr_t code, void* data) {
    if (!sheet_) return 0;
    // Asks the pages in order, the asking page included and also those not yet shown, until one
    // gives something other than 0.
    for (auto& page : sheet_->pages) {
        if (intptr_t answer = page->page().on_query_siblings(code, data)) return answer;
    }
    return 0;
}

BoxAnswer RecordedPage::message_box(std::string_view text, std::string_view caption, BoxStyle style) {
    return host_.answer_box(text, caption, style);
}

int32_t RecordedPage::run_dialog(Page& dialog) {
    // The window lives for this call alone, so a test must read what it wants from it within
    // on_dialog.
    RecordedPage window(host_, dialog);
    host_.log.push_back("dialog " + std::string(dialog.dialog().caption));
    dialog.on_init(window);
    // on_dialog plays the user here. A result given to end_dialog(), even during on_init(), goes
    // before what on_dialog returns; without either the answer is 0.
    int32_t closed = host_.on_dialog ? host_.on_dialog(window) : 0;
    return window.ended.value_or(closed);
}

void RecordedPage::end_dialog(int32_t result) {
    // Notes the result and returns, so the handler that called it runs on; a later call replaces
    // the result.
    ended = result;
}

Result RecordedSheet::add_page(std::unique_ptr<Page> page) {
    if (!page) return Result::null_pointer;
    pages.push_back(std::make_unique<RecordedPage>(host_, this, std::move(page)));
    return Result::ok;
}

bool RecordedSheet::show(size_t index) {
    if (index >= pages.size()) return false;
    // The page being left can refuse, and the sheet then stays on it. Showing the current page
    // again does not ask it.
    if (open && index != shown && shown < pages.size() && !pages[shown]->page().on_kill_active()) return false;
    RecordedPage& page = *pages[index];
    // A page is initialised at its first showing and not again; until then apply() passes over it.
    if (!page.is_initialised) {
        page.is_initialised = true;
        page.page().on_init(page);
    }
    // A refusal leaves shown as it was, although the old page has agreed to go and the new one may
    // have been initialised.
    if (!page.page().on_set_active()) return false;
    shown = index;
    return true;
}

bool RecordedSheet::apply() {
    // The current page is checked first, as when it is left, and nothing is applied if it refuses.
    // The sheet must have pages at this point.
    if (!pages[shown]->page().on_kill_active()) return false;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i]->is_initialised) continue;
        if (!pages[i]->page().on_apply()) {
            // The sheet turns to the page that failed. Pages before it have been applied already,
            // and those after it are not asked.
            shown = i;
            return false;
        }
    }
    return true;
}

void RecordedSheet::close() {
    // A second close does nothing. The flag falls before the pages are destroyed, so a page that
    // closes the sheet on its way out ends here.
    if (!open) return;
    open = false;
    pages.clear();
}

}  // namespace tarv::test
