// console/pages/shm_content_pages.h
#pragma once

#include <string>
#include <string_view>

#include "console/pages/property_page.h"
#include "console/service_node.h"

namespace tarv::console {

/// "Loaded Shared Memory": the objects that the shared memory's cache holds, one line each and sorted, and the
/// removal of one of them.
class ShmObjectsPage final : public PropertyPage {
public:
    ShmObjectsPage(NotifyHandle handle, std::string environment, ServiceNode& node, TarvManSnapIn& snap_in);

    bool on_set_active() override;
    void on_control(int32_t control, ControlEvent event) override;

    static constexpr int32_t kStatus = 1030, kList = 1028, kRemove = 4, kRefresh = 218;

private:
    int attach(bool show);
    void refresh();
    void remove_selected();

    std::string environment_;
    ServiceNode& node_;
    TarvManSnapIn& snap_in_;
};

/// "Shared Memory Areas": the slots of the shared memory's directory with their addresses, as the directory prints
/// them. This page gives the sheet's handle back.
class ShmAreasPage final : public PropertyPage {
public:
    ShmAreasPage(NotifyHandle handle, std::string environment, ServiceNode& node, TarvManSnapIn& snap_in);

    bool on_set_active() override;

    static constexpr int32_t kList = 122;

private:
    std::string environment_;
    ServiceNode& node_;
    TarvManSnapIn& snap_in_;
};

/// A printed line of the directory as the list shows it: without its line feed, and an empty slot's size as 0.
std::string area_line(std::string_view printed);

}  // namespace tarv::console
