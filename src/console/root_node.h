// console/root_node.h
#pragma once

#include <memory>

#include "console/computer_node.h"

/// The top of the tree: the snap-in's name, a page as its result view, the computer below it, and the host's
/// notification handle, which the worker threads post through.
namespace tarv::console {

class RootNode final : public Node {
public:
    explicit RootNode(TarvManSnapIn& snap_in);
    ~RootNode() override;

    TarvManSnapIn& snap_in() const { return snap_in_; }
    ComputerNode& computer() const { return *computer_; }
    /// Obtained through a sheet for the root when none is held yet; null when the host gives none.
    NotifyHandle notify_handle();

    std::string_view type_name() const override;
    Guid node_type() const override;
    int32_t menu_id() const override { return res::kRootMenu; }
    Result get_result_view_type(std::string& view_type, int32_t& options) override;
    Result create_property_pages(PageSink& sheet, NotifyHandle handle, TarvManSnapIn& snap_in) override;
    Result query_pages_for() override { return handle_ ? Result::no : Result::ok; }
    Result on_expand(TarvManSnapIn& snap_in, NameSpace& name_space, ScopeHandle own) override;
    void set_verbs(Verbs&) override {}

private:
    TarvManSnapIn& snap_in_;
    std::unique_ptr<ComputerNode> computer_;
    NotifyHandle handle_;
};

}  // namespace tarv::console
