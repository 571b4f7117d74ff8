// console/environment_node.h
#pragma once

#include <memory>

#include "console/info_node.h"
#include "console/service_node.h"

/// An environment of this computer, with its shared memory and its job daemon when their programs are there: started
/// together (the shared memory first) and stopped together (the job daemon first), and renamed with its registry tree
/// and services.
namespace tarv::console {

class ComputerNode;

class EnvironmentNode final : public Node {
public:
    EnvironmentNode(ComputerNode* parent, std::string name, int registry_view, int install_type);
    ~EnvironmentNode() override;

    const std::string& name() const { return display_name(); }
    int registry_view() const { return view_; }
    int install_type() const { return install_type_; }
    SharedMemoryNode* shared_memory() const { return shared_memory_.get(); }
    JobDaemonNode* job_daemon() const { return job_daemon_.get(); }
    bool has_services() const { return shared_memory_ || job_daemon_; }
    const InfoRows& rows() const { return rows_; }
    /// Its directory, from the registry.
    std::string directory() const;
    /// Makes it the process's current environment.
    void make_current() const;

    int start_services(TarvManSnapIn& snap_in);
    int stop_services(TarvManSnapIn& snap_in);
    void build_detail_rows(TarvManSnapIn& snap_in);

    std::string_view type_name() const override { return "QRV environment"; }
    Guid node_type() const override;
    int32_t menu_id() const override { return has_services() ? res::kEnvironmentMenu : 0; }
    int32_t toolbar_id() const override { return has_services() ? res::kEnvironmentToolbar : 0; }
    Result get_result_view_type(std::string& view_type, int32_t& options) override;
    Result create_property_pages(PageSink& sheet, NotifyHandle handle, TarvManSnapIn& snap_in) override;
    Result on_expand(TarvManSnapIn& snap_in, NameSpace& name_space, ScopeHandle own) override;
    void on_listpad(TarvManComponent* component, Header* header, ResultData* data) override;
    Result on_rename(TarvManSnapIn& snap_in, const std::string& name, bool from_scope) override;
    Result on_select(TarvManSnapIn& snap_in, TarvManComponent* component, Verbs* verbs, bool scope,
                     bool select) override;
    void set_verbs(Verbs& verbs) override;
    Result process_command(int32_t command, bool& handled, TarvManSnapIn& snap_in, ItemType type) override;
    Result enum_tasks(TarvManComponent& component, std::string_view group,
                      std::unique_ptr<TaskEnumerator>& out) override;
    Result task_notify(TarvManSnapIn& snap_in, intptr_t arg, intptr_t param) override;

private:
    int view_;
    int install_type_;
    std::unique_ptr<SharedMemoryNode> shared_memory_;
    std::unique_ptr<JobDaemonNode> job_daemon_;
    InfoRows rows_;
};

}  // namespace tarv::console
