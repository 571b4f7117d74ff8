/*
 * Represents one environment as a scope node that owns up to two services and acts on them as a
 * pair. Which services exist is settled at construction by whether their programs are found, so
 * later code tests the pointers first. Building, selecting or renaming the node makes its
 * environment the current one for the process. Renaming is the most involved path: the services
 * are taken down, the registry tree is renamed through the service library, and the services are
 * set up again in reverse order.
 */
#include "console/environment_node.h"

#include "console/computer_node.h"
#include "console/messages.h"
#include "console/service_library.h"
#include "console/sheets.h"
#include "console/snap_in.h"
#include "console/tasks.h"
#include "env/settings/registry.h"

namespace tarv::console {

EnvironmentNode::EnvironmentNode(ComputerNode* parent, std::string name, int registry_view, int install_type)
    : Node(parent), view_(registry_view), install_type_(install_type) {
    set_display_name(std::move(name));
    init_scope_node(*this, image::kEnvironment, image::kEnvironment, 2);
    // Done before the service nodes are built, since the registry functions take the current
    // environment as their default.
    make_current();
    shared_memory_ = std::make_unique<SharedMemoryNode>(this, display_name());
    // The scope item starts with 2 children and loses one for each program that is missing, so an
    // environment with only a job daemon ends at 1.
    if (!shared_memory_->executable()) {
        shared_memory_.reset();
        --scope_item_.children;
    }
    job_daemon_ = std::make_unique<JobDaemonNode>(this, display_name());
    if (!job_daemon_->executable()) {
        job_daemon_.reset();
        --scope_item_.children;
    }
}

EnvironmentNode::~EnvironmentNode() {
    shared_memory_.reset();
    job_daemon_.reset();
}

Guid EnvironmentNode::node_type() const {
    return {0x463090F0, 0xDF8F, 0x11D1, {0x81, 0x12, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}};
}

void EnvironmentNode::make_current() const {
    set_current_environment(display_name(), view_);
}

std::string EnvironmentNode::directory() const {
    return reg_query_value(display_name(), "", "QRV", view_).value_or("");
}

// Tries both services even if the first fails, and returns 1 if a start failed, otherwise 0. A
// missing or uninstalled service is not a failure.
int EnvironmentNode::start_services(TarvManSnapIn& snap_in) {
    bool failed = false;
    for (ServiceNode* service :
         {static_cast<ServiceNode*>(shared_memory_.get()), static_cast<ServiceNode*>(job_daemon_.get())}) {
        if (!service) continue;
        service->refresh_state(snap_in);
        if (is_installed(service->state())) failed |= service->start(snap_in) != 0;
    }
    return failed;
}

int EnvironmentNode::stop_services(TarvManSnapIn& snap_in) {
    bool failed = false;
    for (ServiceNode* service :
         {static_cast<ServiceNode*>(job_daemon_.get()), static_cast<ServiceNode*>(shared_memory_.get())}) {
        if (!service) continue;
        service->refresh_state(snap_in);
        if (is_installed(service->state())) failed |= service->stop(snap_in, false) != 0;
    }
    return failed;
}

// Shows each service's state as it was last read; nothing is refreshed here.
void EnvironmentNode::build_detail_rows(TarvManSnapIn& snap_in) {
    Console* console = snap_in.console();
    rows_.begin();
    rows_.add(this, console, "Name of Current QRV", display_name(), std::nullopt);
    rows_.add(this, console, "Current QRV Directory", directory(), std::nullopt);
    for (ServiceNode* service :
         {static_cast<ServiceNode*>(shared_memory_.get()), static_cast<ServiceNode*>(job_daemon_.get())}) {
        if (service)
            rows_.add(this, console, std::string(service->type_name()), std::string(state_text(service->state())),
                      std::nullopt);
    }
}

Result EnvironmentNode::get_result_view_type(std::string& view_type, int32_t& options) {
    view_type = install_type_ == 2 || install_type_ == 3 ? "res://" + console_program_path() + "/horizontal.htm#qrv"
                                                         : std::string();
    options = 1;
    return Result::ok;
}

Result EnvironmentNode::create_property_pages(PageSink& sheet, NotifyHandle handle, TarvManSnapIn&) {
    const auto& maker = sheet_makers().environment;
    if (!maker) return Result::unexpected;
    return maker(sheet, std::move(handle), *this);
}

Result EnvironmentNode::on_expand(TarvManSnapIn& snap_in, NameSpace& name_space, ScopeHandle own) {
    scope_item_.handle = own;
    if (shared_memory_) shared_memory_->insert_if_present(snap_in, name_space, own);
    if (job_daemon_) job_daemon_->insert_if_present(snap_in, name_space, own);
    return Result::ok;
}

void EnvironmentNode::on_listpad(TarvManComponent* component, Header* header, ResultData* data) {
    if (!component) return;
    if (data) (void)data->set_description_text(resources().text(res::kQrvDetails));
    if (header) {
        (void)header->insert_column(0, resources().text(res::kNameColumn), ColumnFormat::left, 200);
        (void)header->insert_column(1, resources().text(res::kValueColumn), ColumnFormat::left, 1000);
    }
    build_detail_rows(component->owner());
    if (data) rows_.insert_into(*data);
}

// The flags remember what was installed and running, so that only this is restored. A failed
// rename still goes through the restoring steps, then under the old name, and returns no.
Result EnvironmentNode::on_rename(TarvManSnapIn& snap_in, const std::string& name, bool) {
    if (name == display_name()) return Result::no;
    if (show_message(snap_in.console(), MessageKind::question, "Confirm Operation",
                     "You have chosen to rename the Environment. It would result in removing all the services\nand "
                     "reinstalling to reflect new name. Are you sure you want to continue?") != BoxAnswer::yes) {
        return Result::no;
    }
    bool shm_installed = false, shm_running = false, jobs_installed = false, jobs_running = false;
    if (shared_memory_) {
        shared_memory_->refresh_state(snap_in);
        shm_installed = is_installed(shared_memory_->state());
    }
    if (job_daemon_) {
        job_daemon_->refresh_state(snap_in);
        jobs_installed = is_installed(job_daemon_->state());
        // Noted before stop_and_remove, after which the running state would be gone; it decides
        // whether the service is started again below.
        jobs_running = job_daemon_->state() == service_state::kRunning;
        if (jobs_installed) job_daemon_->stop_and_remove(snap_in);
    }
    if (shm_installed) {
        // The state is read a second time, after the job daemon has been taken down, and the
        // running flag comes from this reading.
        shared_memory_->refresh_state(snap_in);
        shm_running = shared_memory_->state() == service_state::kRunning;
        shared_memory_->stop_and_remove(snap_in);
    }
    const ServiceLibrary& library = service_library();
    // A library without this function counts as a failed rename, as does a result of 0 or less.
    const bool renamed =
        library.rename_environment && library.rename_environment(display_name().c_str(), name.c_str(), view_) > 0;
    if (renamed) {
        // The nodes must take the new name before they are installed again below.
        if (job_daemon_) job_daemon_->set_environment(snap_in, name, kJobDaemonClass.type_text);
        if (shared_memory_) shared_memory_->set_environment(snap_in, name, kSharedMemoryClass.type_text);
    } else {
        report_operation_failure(snap_in.console(), static_cast<int32_t>(Operation::rename), "", 0);
    }
    // Each flag was set only where the node exists, so the pointers need no check. The shared
    // memory comes back first, then the job daemon.
    if (shm_installed) shared_memory_->install(snap_in);
    if (shm_running) shared_memory_->start(snap_in);
    if (jobs_installed) job_daemon_->install(snap_in);
    if (jobs_running) job_daemon_->start(snap_in);
    if (!renamed) return Result::no;
    // Not changed earlier, as the library call above needs the old name. From here on directory()
    // looks under the new one, and its answer goes into the environment file.
    set_display_name(name);
    make_current();
    if (library.write_environment_file) {
        library.write_environment_file(name.c_str(), view_, directory().c_str());
    }
    // The new name appears in this node's own rows and in the computer's service rows, so both are
    // rebuilt.
    build_detail_rows(snap_in);
    if (auto* computer = dynamic_cast<ComputerNode*>(parent())) computer->build_service_rows(snap_in);
    return Result::ok;
}

Result EnvironmentNode::on_select(TarvManSnapIn&, TarvManComponent*, Verbs* verbs, bool, bool select) {
    // Losing the selection changes nothing, so the environment chosen last stays current.
    if (!select) return Result::ok;
    if (verbs) set_verbs(*verbs);
    make_current();
    return Result::ok;
}

void EnvironmentNode::set_verbs(Verbs& verbs) {
    for (const Verb verb : {Verb::rename, Verb::properties}) {
        (void)verbs.set_state(verb, ButtonState::hidden, false);
        (void)verbs.set_state(verb, ButtonState::enabled, true);
    }
}

Result EnvironmentNode::process_command(int32_t command, bool& handled, TarvManSnapIn& snap_in, ItemType) {
    handled = true;
    if (command == command::kStartQrv) return static_cast<Result>(start_services(snap_in));
    if (command == command::kStopQrv) return static_cast<Result>(stop_services(snap_in));
    return Result::ok;
}

Result EnvironmentNode::enum_tasks(TarvManComponent&, std::string_view, std::unique_ptr<TaskEnumerator>& out) {
    out = std::make_unique<TaskList>(display_name(), TaskKind::environment, 0, has_services() ? 1 : 0);
    return Result::ok;
}

Result EnvironmentNode::task_notify(TarvManSnapIn& snap_in, intptr_t arg, intptr_t) {
    // The service call is part of the condition: with arg 1 a successful start makes it false, the
    // second test then fails on arg, and nothing is reported.
    if (arg == 1 && start_services(snap_in)) {
        report_operation_failure(snap_in.console(), static_cast<int32_t>(Operation::start), display_name(), 0);
    } else if (arg == 2 && stop_services(snap_in)) {
        report_operation_failure(snap_in.console(), static_cast<int32_t>(Operation::stop), display_name(), 0);
    }
    return Result::ok;
}

}  // namespace tarv::console
