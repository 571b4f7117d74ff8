// A console host that records what the service manager shows, answers its boxes as told, and delivers its posts
// when the test pumps them, as the host's main thread would.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "console/host.h"

namespace tarv::console::test {

struct Box {
    std::string text;
    std::string caption;
    BoxStyle style;
};

class RecordingConsole final : public Console,
                               public NameSpace,
                               public Header,
                               public ResultData,
                               public Verbs,
                               public ImageList {
public:
    std::vector<Box> boxes;
    std::vector<std::string> status_texts;
    std::deque<BoxAnswer> answers;  // then yes
    std::map<ScopeHandle, ScopeItem> items;
    SnapIn* snap_in = nullptr;
    std::vector<Component*> views;

    /// Delivers what was posted until now; the number delivered.
    int pump();
    /// Pumps until `done` or half a minute has passed.
    bool pump_until(const std::function<bool()>& done);
    size_t waiting_posts();
    /// Refuses posts from now on, as a console that is closing does, or takes them again.
    void refuse_posts(bool refuse);
    /// The item that names `cookie`, or 0.
    ScopeHandle handle_of(Cookie cookie) const;
    /// The inserted scope item whose name the snap-in gives as `name`.
    Cookie find(std::string_view name);

    NameSpace* name_space() override { return this; }
    Header* header() override { return this; }
    ResultData* result_data() override { return this; }
    Verbs* verbs() override { return this; }
    ImageList* scope_images() override { return this; }
    ImageList* result_images() override { return this; }
    Result select_scope_item(ScopeHandle item) override {
        selected.push_back(item);
        return Result::ok;
    }
    Result update_all_views(const ItemRef& item, intptr_t data, intptr_t hint) override;
    Result set_status_text(std::string_view text) override;
    Result message_box(std::string_view text, std::string_view caption, BoxStyle style, BoxAnswer& answer) override;
    Result show_property_sheet(std::string_view title, const ItemRef& item, ScopeHandle scope) override;
    std::string program_path() override { return "/opt/tarvcon"; }

    Result insert_item(ScopeItem& item) override;
    Result set_item(const ScopeItem& item) override;
    Result get_item(ScopeItem& item) override;
    Result delete_item(ScopeHandle item, bool with_itself) override;
    Result expand(ScopeHandle) override { return Result::ok; }
    Result child_item(ScopeHandle, ScopeHandle&, Cookie&) override { return Result::no; }
    Result next_item(ScopeHandle, ScopeHandle&, Cookie&) override { return Result::no; }
    Result parent_item(ScopeHandle, ScopeHandle&, Cookie&) override { return Result::no; }

    Result insert_column(int32_t, std::string_view, ColumnFormat, int32_t) override { return Result::ok; }
    Result delete_column(int32_t) override { return Result::ok; }
    Result set_column_text(int32_t, std::string_view) override { return Result::ok; }
    Result set_column_width(int32_t, int32_t) override { return Result::ok; }

    Result insert_item(ResultItem& item) override;
    Result delete_item(ResultId, int32_t) override { return Result::ok; }
    Result delete_all_items() override;
    Result find_item_by_param(Cookie param, ResultId& item) override;
    Result set_item(const ResultItem&) override { return Result::ok; }
    Result get_item(ResultItem&) override { return Result::ok; }
    Result update_item(ResultId item) override;
    Result item_count(int32_t& count) override;
    Result sort(int32_t, bool) override { return Result::ok; }
    Result set_view_mode(ViewMode) override { return Result::ok; }
    Result set_description_text(std::string_view) override { return Result::ok; }

    Result set_state(Verb, ButtonState, bool) override { return Result::ok; }
    Result state(Verb, ButtonState, bool& on) override {
        on = false;
        return Result::ok;
    }
    Result set_default(Verb) override { return Result::ok; }
    Result set_strip(const ImageStrip& small, const ImageStrip&, int32_t) override {
        small_strip = small.file;
        return Result::ok;
    }
    std::string small_strip;

    std::vector<Cookie> rows;
    std::vector<ScopeHandle> selected;  // what select_scope_item was asked for
    std::vector<ResultId> updated_rows;

private:
    class Mailbox final : public Notifier {
    public:
        explicit Mailbox(RecordingConsole& console) : console_(console) {}
        Result post(intptr_t param) override;
        void free() override;

    private:
        RecordingConsole& console_;
    };

    std::mutex mutex_;
    std::deque<intptr_t> posts_;
    bool closed_ = false;
    ScopeHandle last_handle_ = 0;
};

}  // namespace tarv::console::test
