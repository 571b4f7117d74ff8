// console/computer_node.h
#pragma once

#include <memory>
#include <vector>

#include "console/environment_node.h"

/// This computer: its environments, each registered under SOFTWARE\Tarv, and its login service; its list shows every
/// service with its state and program, and it starts and stops them all.
namespace tarv::console {

class ComputerNode final : public Node {
public:
    explicit ComputerNode(Node* parent);
    ~ComputerNode() override;

    LoginServiceNode& login_service() const { return *login_service_; }
    const std::vector<std::unique_ptr<EnvironmentNode>>& environments() const { return environments_; }
    const InfoRows& rows() const { return rows_; }

    /// Reads the environments anew: a node is kept where its environment's name and view are the same, a new one is
    /// made for an environment that has none, and the nodes of environments that are gone are deleted.
    void load_environments(TarvManSnapIn* snap_in);
    void build_service_rows(TarvManSnapIn& snap_in);
    /// Tells, in a box of `console`, that no environment was found.
    void warn_if_empty(Console* console) const;
    int start_all_services(TarvManSnapIn& snap_in);
    int stop_all_services(TarvManSnapIn& snap_in);

    std::string_view type_name() const override { return "My Computer"; }
    Guid node_type() const override;
    int32_t menu_id() const override { return res::kComputerMenu; }
    int32_t toolbar_id() const override { return res::kComputerToolbar; }
    Result get_result_view_type(std::string& view_type, int32_t& options) override;
    Result insert_scope_item(NameSpace& name_space, ScopeHandle parent) override;
    Result on_expand(TarvManSnapIn& snap_in, NameSpace& name_space, ScopeHandle own) override;
    void on_listpad(TarvManComponent* component, Header* header, ResultData* data) override;
    Result on_refresh(TarvManSnapIn& snap_in, TarvManComponent* component, intptr_t arg, intptr_t param) override;
    void set_verbs(Verbs& verbs) override;
    Result process_command(int32_t command, bool& handled, TarvManSnapIn& snap_in, ItemType type) override;
    Result enum_tasks(TarvManComponent& component, std::string_view group,
                      std::unique_ptr<TaskEnumerator>& out) override;
    Result task_notify(TarvManSnapIn& snap_in, intptr_t arg, intptr_t param) override;

private:
    std::unique_ptr<LoginServiceNode> login_service_;
    std::vector<std::unique_ptr<EnvironmentNode>> environments_;
    InfoRows rows_;
    bool expanded_ = false;
};

/// The process-wide current environment, which the registry functions and the pages take as their default.
void set_current_environment(std::string_view name, int view);

}  // namespace tarv::console
