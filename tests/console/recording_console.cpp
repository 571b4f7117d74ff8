/*
 * Plays the console host for the snap-in: it keeps scope items, result rows, boxes and status
 * texts in plain containers that a test reads afterwards. Posts may come from other threads, so
 * the queue and the closed flag are guarded by a mutex, and nothing reaches the snap-in until the
 * test calls pump. The remaining containers have no lock and belong to the test's thread. Dialogs
 * never block, as message_box answers at once.
 */
#include "recording_console.h"

#include <algorithm>

#include "support/programs.h"

namespace tarv::console::test {

// The caller learns from the result whether the post was taken; a refused one is not kept for
// later.
Result RecordingConsole::Mailbox::post(intptr_t param) {
    const std::lock_guard lock(console_.mutex_);
    if (console_.closed_) return Result::failed;
    console_.posts_.push_back(param);
    return Result::ok;
}

void RecordingConsole::Mailbox::free() {
    // The flag belongs to the console and not to the one mailbox, so after this the posts of its
    // other mailboxes are refused too, until refuse_posts(false) opens the queue again.
    const std::lock_guard lock(console_.mutex_);
    console_.closed_ = true;
}

int RecordingConsole::pump() {
    std::deque<intptr_t> posts;
    {
        // The lock covers the swap alone. A notification may lead to a new post, which takes the
        // same mutex and would deadlock if it were still held. Such a post waits for the next
        // pump.
        const std::lock_guard lock(mutex_);
        posts.swap(posts_);
    }
    if (!snap_in) return 0;  // the host drops what was posted to a snap-in that has gone
    for (const intptr_t post : posts) (void)snap_in->notify(nullptr, Notification::property_change, 0, post);
    return static_cast<int>(posts.size());
}

bool RecordingConsole::pump_until(const std::function<bool()>& done) {
    return tarv::test::eventually([&] {
        pump();
        return done();
    });
}

size_t RecordingConsole::waiting_posts() {
    const std::lock_guard lock(mutex_);
    return posts_.size();
}

void RecordingConsole::refuse_posts(bool refuse) {
    const std::lock_guard lock(mutex_);
    closed_ = refuse;
}

ScopeHandle RecordingConsole::handle_of(Cookie cookie) const {
    for (const auto& [handle, item] : items) {
        if (item.param == cookie) return handle;
    }
    // No item can have this handle, since insert_item counts up before it hands one out and so
    // starts at 1.
    return 0;
}

Cookie RecordingConsole::find(std::string_view name) {
    for (const auto& [handle, item] : items) {
        // Asks the snap-in for the name by the item's param, as the name in the stored item need
        // not be the current one.
        ScopeItem asked{.mask = scope_mask::text, .param = item.param};
        if (succeeded(snap_in->get_display_info(asked)) && asked.name == name) return item.param;
    }
    return 0;
}

Result RecordingConsole::update_all_views(const ItemRef& item, intptr_t data, intptr_t hint) {
    for (Component* view : views) (void)view->notify(&item, Notification::view_change, data, hint);
    return Result::ok;
}

Result RecordingConsole::set_status_text(std::string_view text) {
    status_texts.emplace_back(text);
    return Result::ok;
}

Result RecordingConsole::message_box(std::string_view text, std::string_view caption, BoxStyle style,
                                     BoxAnswer& answer) {
    boxes.push_back({std::string(text), std::string(caption), style});
    answer = BoxAnswer::ok;
    // Only a yes/no box uses up a prepared answer. With "no" queued, an OK box leaves it there,
    // the next yes/no box gets "no", and the one after that gets yes.
    if (style.buttons == BoxButtons::yes_no) {
        answer = answers.empty() ? BoxAnswer::yes : answers.front();
        if (!answers.empty()) answers.pop_front();
    }
    return Result::ok;
}

Result RecordingConsole::show_property_sheet(std::string_view, const ItemRef& item, ScopeHandle) {
    // Accepts each page and lets it go at once, so no sheet appears; the caller only learns
    // whether the snap-in could make its pages.
    class Sink final : public PageSink {
    public:
        Result add_page(std::unique_ptr<Page>) override { return Result::ok; }
    } sink;
    return snap_in->create_property_pages(sink, std::make_shared<Mailbox>(*this), item);
}

Result RecordingConsole::insert_item(ScopeItem& item) {
    // Set before the copy is stored, so that the item in the map and the caller's item carry the
    // same handle.
    item.handle = ++last_handle_;
    items[item.handle] = item;
    return Result::ok;
}

Result RecordingConsole::set_item(const ScopeItem& item) {
    const auto found = items.find(item.handle);
    if (found == items.end()) return Result::invalid_argument;
    // Only the images are taken over, and only those that the mask names; the other fields keep
    // what insert_item stored.
    if (item.mask & scope_mask::image) found->second.image = item.image;
    if (item.mask & scope_mask::open_image) found->second.open_image = item.open_image;
    return Result::ok;
}

Result RecordingConsole::get_item(ScopeItem& item) {
    const auto found = items.find(item.handle);
    if (found == items.end()) return Result::invalid_argument;
    item = found->second;
    return Result::ok;
}

Result RecordingConsole::delete_item(ScopeHandle item, bool) {
    items.erase(item);
    return Result::ok;
}

Result RecordingConsole::insert_item(ResultItem& item) {
    rows.push_back(item.param);
    // Ids count from 1: the first row gets 1. find_item_by_param adds 1 to the index for the same
    // reason, so a param at index 1 is found as id 2.
    item.id = rows.size();
    return Result::ok;
}

Result RecordingConsole::delete_all_items() {
    rows.clear();
    return Result::ok;
}

Result RecordingConsole::find_item_by_param(Cookie param, ResultId& item) {
    const auto found = std::ranges::find(rows, param);
    if (found == rows.end()) return Result::failed;
    item = static_cast<ResultId>(found - rows.begin()) + 1;
    return Result::ok;
}

Result RecordingConsole::update_item(ResultId item) {
    updated_rows.push_back(item);
    return Result::ok;
}

Result RecordingConsole::item_count(int32_t& count) {
    count = static_cast<int32_t>(rows.size());
    return Result::ok;
}

}  // namespace tarv::console::test
