#include "console/pages/shm_content_pages.h"

#include <algorithm>
#include <vector>

#include "console/computer_node.h"
#include "console/pages/page_resources.h"
#include "console/resources.h"
#include "console/shared_memory_access.h"
#include "console/snap_in.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"

namespace tarv::console {

namespace {

constexpr int32_t kTabStops[] = {45, 65};
// The objects list scrolls sideways over twice its width, for the long file names.
constexpr int32_t kScrollWidths = 2;

}  // namespace

ShmObjectsPage::ShmObjectsPage(NotifyHandle handle, std::string environment, ServiceNode& node, TarvManSnapIn& snap_in)
    : PropertyPage(std::move(handle), page_dialog(page_res::kShmObjectsDialog), resources().text(res::kLoadedShmTitle),
                   false),
      environment_(std::move(environment)),
      node_(node),
      snap_in_(snap_in) {}

int ShmObjectsPage::attach(bool show) {
    return shared_memory_access().attach(environment_, node_.registry_view(), show, snap_in_.console());
}

bool ShmObjectsPage::on_set_active() {
    const bool attached = attach(true) == 0;
    if (attached) shared_memory_access().detach();
    PageWindow& page = window();
    for (const int32_t control : {kRefresh, kRemove, kList}) page.enable(control, attached);
    if (attached) refresh();
    return true;
}

void ShmObjectsPage::refresh() {
    PageWindow& page = window();
    page.enable(kRemove, false);
    page.set_text(kStatus, page_text(page_res::kCollecting));
    page.set_tab_stops(kList, kTabStops);
    page.set_scroll_width(kList, kScrollWidths);
    page.enable(kRefresh, false);
    page.clear_items(kList);
    if (attach(false) == 0) {
        ShmInitGlobals();
        std::vector<std::string> lines =
            ShmIsSds() ? shared_memory_access().list_areas() : shared_memory_access().list_objects();
        // The list is sorted: the lines go in in their order, each at the end.
        std::sort(lines.begin(), lines.end());
        page.reserve_items(kList, static_cast<int32_t>(lines.size()));
        for (const std::string& line : lines) page.add_item(kList, std::span(&line, 1));
    }
    shared_memory_access().detach();
    page.enable(kRefresh, true);
    page.set_text(kStatus, page_text(page_res::kLoadedObjects));
}

void ShmObjectsPage::on_control(int32_t control, ControlEvent event) {
    if (control == kRefresh && event == ControlEvent::clicked) refresh();
    if (control == kList && event == ControlEvent::selection_changed) {
        window().enable(kRemove, window().selection(kList) >= 0);
    }
    if (control == kRemove && event == ControlEvent::clicked) remove_selected();
}

void ShmObjectsPage::remove_selected() {
    PageWindow& page = window();
    if (attach(false) != 0) {
        shared_memory_access().detach();
        return;
    }
    // Objects are taken out of the node store only; the shared data store keeps its own.
    if (!ShmIsNodes()) {
        shared_memory_access().detach();
        return;
    }
    const int32_t row = page.selection(kList);
    if (row < 0) {
        shared_memory_access().detach();
        return;
    }
    const std::string line = page.item_text(kList, row, 0);
    const size_t first_tab = line.find('\t');
    const size_t second_tab = first_tab == std::string::npos ? first_tab : line.find('\t', first_tab + 1);
    const std::string section = line.substr(0, first_tab);
    if (second_tab != std::string::npos) {
        const std::string combination = line.substr(first_tab + 1, second_tab - first_tab - 1);
        const std::string file = line.substr(second_tab + 1);
        if (ShmRemoveObject(combination, section, file) == 0) {
            page.remove_item(kList, row);
            page.enable(kRemove, page.selection(kList) >= 0);
            shared_memory_access().detach();
            return;
        }
    }
    show_box(page_text(page_res::kRemoveFailed, {section}), page_res::kShmManagerCaption,
             {BoxIcon::error, BoxButtons::ok});
    shared_memory_access().detach();
}

std::string area_line(std::string_view printed) {
    std::string line(printed);
    if (line.ends_with('\n')) line.pop_back();
    for (const std::string_view empty : {"Reserved\t\t", "Db driver DD\t\t"}) {
        const size_t at = line.find(empty);
        if (at != std::string::npos) line.replace(at + empty.size() - 1, 1, "0");
    }
    return line;
}

ShmAreasPage::ShmAreasPage(NotifyHandle handle, std::string environment, ServiceNode& node, TarvManSnapIn& snap_in)
    : PropertyPage(std::move(handle), page_dialog(page_res::kShmAreasDialog), resources().text(res::kShmAreasTitle),
                   true),
      environment_(std::move(environment)),
      node_(node),
      snap_in_(snap_in) {}

bool ShmAreasPage::on_set_active() {
    PageWindow& page = window();
    const bool attached =
        shared_memory_access().attach(environment_, node_.registry_view(), true, snap_in_.console()) == 0;
    page.enable(kList, attached);
    if (attached) {
        page.clear_items(kList);
        // The directory may print several lines at once: each is a line of the list.
        auto add = [&](std::string_view printed) {
            while (!printed.empty()) {
                const size_t end = printed.find('\n');
                const size_t length = end == std::string_view::npos ? printed.size() : end + 1;
                const std::string line = area_line(printed.substr(0, length));
                page.add_item(kList, std::span(&line, 1));
                printed.remove_prefix(length);
            }
        };
        if (ShmPrintDirectory(add) != 0) add("Failed to fetch memory segments overview\n");
    }
    shared_memory_access().detach();
    return true;
}

}  // namespace tarv::console
