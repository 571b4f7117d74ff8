#include "console/root_node.h"

#include "console/service_library.h"
#include "console/snap_in.h"

namespace tarv::console {

RootNode::RootNode(TarvManSnapIn& snap_in) : Node(nullptr), snap_in_(snap_in) {
    set_display_name(resources().text(res::kSnapInName));
    scope_item_ = {.mask = scope_mask::text | scope_mask::image | scope_mask::open_image | scope_mask::param,
                   .image = image::kEmblem,
                   .open_image = image::kEmblem,
                   .param = cookie()};
    computer_ = std::make_unique<ComputerNode>(this);
}

RootNode::~RootNode() {
    computer_.reset();
    if (handle_) handle_->free();
}

std::string_view RootNode::type_name() const {
    return display_name();
}

Guid RootNode::node_type() const {
    return {0x24D09957, 0xD009, 0x11D1, {0x81, 0x05, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}};
}

NotifyHandle RootNode::notify_handle() {
    if (!handle_) (void)show_property_sheet(snap_in_);
    return handle_;
}

Result RootNode::get_result_view_type(std::string& view_type, int32_t& options) {
    char directory[260] = "";
    const ServiceLibrary& library = service_library();
    if (library.service_dir_on_host) library.service_dir_on_host(nullptr, directory, sizeof directory);
    view_type = std::string(directory) + "/bin/html/mmcsnapi.htm";
    options = 1;
    return Result::ok;
}

Result RootNode::create_property_pages(PageSink&, NotifyHandle handle, TarvManSnapIn&) {
    if (!handle_) {
        handle_ = std::move(handle);
    } else if (handle) {
        handle->free();
    }
    return Result::no;
}

Result RootNode::on_expand(TarvManSnapIn&, NameSpace& name_space, ScopeHandle own) {
    scope_item_.handle = own;
    return computer_->insert_scope_item(name_space, own);
}

}  // namespace tarv::console
