/*
 * Gathers the registered environments and the login service under one scope node, and starts,
 * stops and lists their services together. Loading turns the registry's install entries into child
 * nodes; expanding puts those nodes into the scope tree and keeps the handle under which a later
 * load inserts new ones. Loading also switches the process-wide current environment as it goes, so
 * the last entry read stays current until something else changes it.
 */
#include "console/computer_node.h"

#include <algorithm>

#include "console/actions.h"
#include "console/messages.h"
#include "console/snap_in.h"
#include "console/tasks.h"
#include "env/settings/registry.h"
#include "env/system/host_names.h"

namespace tarv::console {

// A view of 0 is stored as kRegView64, any other value as it stands.
void set_current_environment(std::string_view name, int view) {
    reg_set_env_name(name);
    reg_set_env_view(view == 0 ? kRegView64 : view);
}

// The first load has no snap-in, hence no name space and no console: the nodes are made here, but
// enter the scope tree only with on_expand.
ComputerNode::ComputerNode(Node* parent) : Node(parent) {
    set_display_name(get_host_name());
    init_scope_node(*this, image::kComputer, image::kComputerOpen, 1);
    login_service_ = std::make_unique<LoginServiceNode>(this);
    load_environments(nullptr);
}

ComputerNode::~ComputerNode() {
    environments_.clear();
    rows_ = {};
    login_service_.reset();
}

Guid ComputerNode::node_type() const {
    return {0xD8465120, 0xE9BC, 0x11D1, {0x81, 0x1D, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}};
}

// Builds the new list in `found`, moving over the nodes that still fit, then drops what is left in
// the old one. Kept nodes keep their address and scope item, and the list follows the order of the
// registry's entries.
void ComputerNode::load_environments(TarvManSnapIn* snap_in) {
    NameSpace* name_space = snap_in && snap_in->console() ? snap_in->console()->name_space() : nullptr;
    std::vector<std::unique_ptr<EnvironmentNode>> found;
    for (const InstallInfo& info : reg_get_install_info()) {
        set_current_environment(info.name, info.view);
        // The null check matters for environments_, where a node already moved to `found` leaves
        // an empty pointer behind.
        const auto same_name = [&](const std::unique_ptr<EnvironmentNode>& node) {
            return node && node->name() == info.name;
        };
        // The first entry of a name wins: if "A" is registered in two views, the second gets no
        // node.
        if (std::ranges::any_of(found, same_name)) continue;
        const auto kept = std::ranges::find_if(environments_, [&](const std::unique_ptr<EnvironmentNode>& node) {
            return same_name(node) && node->registry_view() == info.view;
        });
        if (kept != environments_.end()) {
            found.push_back(std::move(*kept));
            continue;
        }
        found.push_back(std::make_unique<EnvironmentNode>(this, info.name, info.view, info.install_type));
        // Before the first expansion there is no handle to insert under; on_expand then inserts
        // all the environments at once.
        if (expanded_ && name_space) (void)found.back()->insert_scope_item(*name_space, scope_item_.handle);
    }
    // Only nodes that found no match are still set here. Their scope items go first, since the
    // handle is read from the node, which the assignment below destroys.
    for (std::unique_ptr<EnvironmentNode>& gone : environments_) {
        if (gone && gone->scope_item().handle && name_space) {
            (void)name_space->delete_item(gone->scope_item().handle, true);
        }
    }
    environments_ = std::move(found);
    warn_if_empty(snap_in ? snap_in->console() : nullptr);
}

void ComputerNode::warn_if_empty(Console* console) const {
    if (!environments_.empty()) return;
    show_message(console, MessageKind::warning, "Failed to connect to specified computer. Please check permissions.",
                 display_name());
}

void ComputerNode::build_service_rows(TarvManSnapIn& snap_in) {
    Console* console = snap_in.console();
    rows_.begin();
    login_service_->refresh_state(snap_in);
    rows_.add(this, console, std::string(kLoginServiceClass.type_text),
              std::string(state_text(login_service_->state())), login_service_->executable());
    for (const std::unique_ptr<EnvironmentNode>& environment : environments_) {
        const std::string name = environment->name().empty() ? "Qrv" : environment->name();
        for (ServiceNode* service : {static_cast<ServiceNode*>(environment->shared_memory()),
                                     static_cast<ServiceNode*>(environment->job_daemon())}) {
            if (!service) continue;
            service->refresh_state(snap_in);
            rows_.add(this, console, name + " - " + std::string(service->type_name()),
                      std::string(state_text(service->state())), service->executable());
        }
    }
    rows_.drop_unused();
}

// Starts the login service first, then each environment's shared memory before its job daemon.
// Services that are not installed are passed over, and the result is 0 even if a start fails.
int ComputerNode::start_all_services(TarvManSnapIn& snap_in) {
    login_service_->refresh_state(snap_in);
    if (is_installed(login_service_->state())) login_service_->start(snap_in);
    for (const std::unique_ptr<EnvironmentNode>& environment : environments_) {
        for (ServiceNode* service : {static_cast<ServiceNode*>(environment->shared_memory()),
                                     static_cast<ServiceNode*>(environment->job_daemon())}) {
            if (!service) continue;
            service->refresh_state(snap_in);
            if (is_installed(service->state())) service->start(snap_in);
        }
    }
    if (snap_in.console()) update_all_views_select(*snap_in.console());
    return 0;
}

int ComputerNode::stop_all_services(TarvManSnapIn& snap_in) {
    // Any answer but yes leaves the services as they are and still returns 0.
    if (show_message(snap_in.console(), MessageKind::question, "Confirm Operation",
                     "You have chosen to stop all the QRV's in this computer. Are you sure?.") != BoxAnswer::yes) {
        return 0;
    }
    login_service_->refresh_state(snap_in);
    if (is_installed(login_service_->state())) login_service_->stop(snap_in, false);
    for (const std::unique_ptr<EnvironmentNode>& environment : environments_) {
        // The reverse of the starting order within an environment: the job daemon stops before the
        // shared memory.
        for (ServiceNode* service : {static_cast<ServiceNode*>(environment->job_daemon()),
                                     static_cast<ServiceNode*>(environment->shared_memory())}) {
            if (!service) continue;
            service->refresh_state(snap_in);
            if (is_installed(service->state())) service->stop(snap_in, false);
        }
    }
    if (snap_in.console()) update_all_views_select(*snap_in.console());
    return 0;
}

Result ComputerNode::get_result_view_type(std::string& view_type, int32_t& options) {
    view_type = "res://" + console_program_path() + "/horizontal.htm#comp";
    options = 1;
    return Result::ok;
}

// The scope item carries a child count of the environments plus one for the login service only
// while it is inserted; with 3 environments it says 4. The former count is put back afterwards,
// whatever the result.
Result ComputerNode::insert_scope_item(NameSpace& name_space, ScopeHandle parent) {
    const int32_t children = scope_item_.children;
    scope_item_.children = static_cast<int32_t>(environments_.size()) + 1;
    const Result result = Node::insert_scope_item(name_space, parent);
    scope_item_.children = children;
    return result;
}

Result ComputerNode::on_expand(TarvManSnapIn& snap_in, NameSpace& name_space, ScopeHandle own) {
    scope_item_.handle = own;
    expanded_ = true;
    login_service_->insert_if_present(snap_in, name_space, own);
    for (const std::unique_ptr<EnvironmentNode>& environment : environments_) {
        (void)environment->insert_scope_item(name_space, own);
    }
    return Result::ok;
}

void ComputerNode::on_listpad(TarvManComponent* component, Header* header, ResultData* data) {
    // Without a component there is no owner to refresh the services through; header and data may
    // each be missing on their own.
    if (!component) return;
    if (data) {
        (void)data->set_description_text("Computer Details.");
        (void)data->set_view_mode(ViewMode::report);
    }
    if (header) {
        (void)header->insert_column(0, "Name", ColumnFormat::left, 250);
        (void)header->insert_column(1, "Status", ColumnFormat::left, 100);
        (void)header->insert_column(2, "Details", ColumnFormat::left, 400);
    }
    build_service_rows(component->owner());
    if (data) rows_.insert_into(*data);
}

Result ComputerNode::on_refresh(TarvManSnapIn& snap_in, TarvManComponent*, intptr_t, intptr_t) {
    // Loading comes first, because the rows are made from the environments it leaves.
    load_environments(&snap_in);
    build_service_rows(snap_in);
    return Result::ok;
}

void ComputerNode::set_verbs(Verbs& verbs) {
    (void)verbs.set_state(Verb::refresh, ButtonState::hidden, false);
    (void)verbs.set_state(Verb::refresh, ButtonState::enabled, true);
}

Result ComputerNode::process_command(int32_t command, bool& handled, TarvManSnapIn& snap_in, ItemType) {
    if (command == command::kStartAll) {
        handled = true;
        return static_cast<Result>(start_all_services(snap_in));
    }
    if (command == command::kStopAll) {
        handled = true;
        return static_cast<Result>(stop_all_services(snap_in));
    }
    return Result::ok;
}

Result ComputerNode::enum_tasks(TarvManComponent&, std::string_view, std::unique_ptr<TaskEnumerator>& out) {
    out = std::make_unique<TaskList>(display_name(), TaskKind::computer, 0, 0);
    return Result::ok;
}

Result ComputerNode::task_notify(TarvManSnapIn& snap_in, intptr_t arg, intptr_t) {
    // 1 starts and 2 stops; any other task number does nothing and also returns ok.
    if (arg == 1) start_all_services(snap_in);
    if (arg == 2) stop_all_services(snap_in);
    return Result::ok;
}

}  // namespace tarv::console
