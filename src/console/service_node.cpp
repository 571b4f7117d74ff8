#include "console/service_node.h"

#include <array>

#include "console/computer_node.h"
#include "console/messages.h"
#include "console/root_node.h"
#include "console/service_library.h"
#include "console/sheets.h"
#include "console/snap_in.h"
#include "console/tasks.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::console {

const ServiceClass kSharedMemoryClass{3,
                                      true,
                                      12,
                                      11,
                                      13,
                                      "TarvSharedMemory",
                                      "Zelto Halden Shared Memory",
                                      {0xA25E6240, 0xF02D, 0x11D1, {0x81, 0x26, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}}};
const ServiceClass kJobDaemonClass{4,
                                   true,
                                   9,
                                   8,
                                   10,
                                   "TarvJobDaemon",
                                   "Zelto Halden Job Daemon",
                                   {0x272A3FC0, 0xF9BA, 0x11D1, {0x81, 0x31, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}}};
const ServiceClass kLoginServiceClass{1,
                                      false,
                                      15,
                                      14,
                                      16,
                                      "TarvLogicService",
                                      "Zelto Halden Logic Service",
                                      {0x78D7DF60, 0xEF56, 0x11D1, {0x81, 0x25, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}}};

namespace {

constexpr int kPathSize = 260;
constexpr int kDependentsSize = 520;
constexpr int kActiveDependents = 1;
constexpr uint16_t kMachineI386 = 0x14C, kMachineAmd64 = 0x8664;

ServiceLibrary& library() {
    return service_library();
}

/// A refresh of one kind of node that is under way further up this thread's calls.
std::array<bool, 5>& refreshing() {
    static std::array<bool, 5> flags{};
    return flags;
}

std::string path_of(int kind, const std::string& environment, int view) {
    char path[kPathSize] = "";
    if (!library().service_path || !library().service_path(kind, environment.empty() ? nullptr : environment.c_str(),
                                                           path, kPathSize, nullptr, view)) {
        return {};
    }
    return path;
}

int login_view() {
    char installed[kPathSize] = "";
    if (library().installed_path && library().installed_path(1, nullptr, installed, kPathSize)) {
        const std::optional<uint16_t> machine = platform::machine_of_file(installed);
        return machine == kMachineI386 ? 4 : machine == kMachineAmd64 ? 2 : 0;
    }
    for (const int view : {2, 4}) {
        const std::string path = path_of(1, {}, view);
        if (!path.empty() && platform::file_exists(path)) return view;
    }
    return 0;
}

}  // namespace

bool is_installed(int32_t state) {
    return state >= service_state::kStopped && state <= service_state::kRunning;
}

std::string_view state_text(int32_t state) {
    switch (state) {
        case service_state::kStopped:
        case service_state::kStartPending: return "Not running";
        case service_state::kStopPending:
        case service_state::kRunning: return "Running";
        default: return "Not installed";
    }
}

ServiceNode::ServiceNode(Node* parent, const ServiceClass& service_class, std::string_view environment)
    : Node(parent),
      class_(service_class),
      service_name_(service_class.key),
      type_text_(service_class.type_text),
      environment_(environment) {
    std::string display(type_text_);
    if (class_.per_environment) {
        service_name_ += " " + environment_;
        display += " " + environment_;
    }
    set_display_name(std::move(display));
    init_scope_node(*this, class_.stopped_image, class_.stopped_image, 0);
}

ServiceNode::~ServiceNode() {
    if (watcher_) watcher_->stop();
}

int32_t ServiceNode::image() const {
    switch (state_) {
        case service_state::kStopped: return class_.stopped_image;
        case service_state::kStartPending:
        case service_state::kStopPending: {
            const int32_t current = scope_item_.image;
            return current >= image::kFirstPending && current < image::kLastPending ? current + 1
                                                                                    : image::kFirstPending;
        }
        case service_state::kRunning: return class_.running_image;
        default: return class_.not_installed_image;
    }
}

void ServiceNode::update_display(Console* console) {
    const int32_t next = image();
    if (next == scope_item_.image) return;
    scope_item_.image = scope_item_.open_image = next;
    if (console) refresh_scope_image(*console);
}

void ServiceNode::refresh_state(TarvManSnapIn& snap_in) {
    bool& busy = refreshing().at(static_cast<size_t>(class_.kind));
    if (busy) return;
    busy = true;
    int state = 0;
    if (!library().state || library().state(service_name_.c_str(), &state) != 0) state = 0;
    const int32_t previous = std::exchange(state_, state);
    if (state_ != previous) {
        update_display(snap_in.console());
        if (snap_in.console()) update_all_views_select(*snap_in.console());
    }
    busy = false;
}

std::string ServiceNode::executable_path() const {
    return path_of(class_.kind, environment_, registry_view());
}

std::optional<std::string> ServiceNode::executable() const {
    std::string path = executable_path();
    if (path.empty() || !platform::file_exists(path)) return std::nullopt;
    return path;
}

void ServiceNode::insert_if_present(TarvManSnapIn& snap_in, NameSpace& name_space, ScopeHandle parent) {
    refresh_state(snap_in);
    if (!executable()) return;
    scope_item_.image = scope_item_.open_image = image();
    (void)insert_scope_item(name_space, parent);
}

void ServiceNode::report(TarvManSnapIn& snap_in, int32_t caption, int error) {
    const std::string message = failure_message(display_name(), static_cast<uint32_t>(error));
    if (Console* console = snap_in.console()) (void)console->set_status_text(message);
    show_message(snap_in.console(), MessageKind::warning, resources().text(caption), message);
}

int ServiceNode::install(TarvManSnapIn& snap_in) {
    refresh_state(snap_in);
    const std::string path = executable_path();
    const char* environment = environment_.empty() ? nullptr : environment_.c_str();
    const int automatic =
        library().startup_mode ? library().startup_mode(class_.kind, environment, 2, registry_view()) : 1;
    const int error = library().install ? library().install(service_name_.c_str(), display_name().c_str(), path.c_str(),
                                                            nullptr, automatic, account.c_str(), password.c_str())
                                        : kProcedureNotFound;
    if (error != 0) report(snap_in, res::kInstallFailed, error);
    refresh_state(snap_in);
    target_ = service_state::kStopped;
    if (state_ != target_) watch_state(snap_in);
    return 0;
}

int ServiceNode::start(TarvManSnapIn& snap_in) {
    refresh_state(snap_in);
    if (state_ != service_state::kStopped && state_ != service_state::kStopPending) return 0;
    const int error = library().start ? library().start(service_name_.c_str()) : kProcedureNotFound;
    if (error != 0) report(snap_in, res::kStartFailed, error);
    refresh_state(snap_in);
    target_ = service_state::kRunning;
    if (state_ != target_) watch_state(snap_in);
    refresh_neighbours(snap_in);
    return error != 0;
}

int ServiceNode::stop_safely(TarvManSnapIn& snap_in, bool wait) {
    char names[kDependentsSize] = "", displays[kDependentsSize] = "";
    int names_size = kDependentsSize, displays_size = kDependentsSize;
    const int count = library().dependents ? library().dependents(service_name_.c_str(), kActiveDependents, names,
                                                                  &names_size, displays, &displays_size)
                                           : -1;
    const bool listed = names[0] != '\0' || count > 0;
    if (listed) {
        std::string text =
            "You need to stop the following dependent service(s) first before this service can be stopped:\n\n";
        for (const char* name = displays; name < displays + std::min(displays_size, kDependentsSize) && *name;
             name += std::char_traits<char>::length(name) + 1) {
            text.append(name).append("\n");
        }
        BoxAnswer answer = BoxAnswer::none;
        if (Console* console = snap_in.console()) {
            (void)console->message_box(text, service_name_, {BoxIcon::information, BoxButtons::ok}, answer);
        }
        return kDependentsRunning;
    }
    return library().stop ? library().stop(service_name_.c_str(), wait) : kProcedureNotFound;
}

int ServiceNode::stop(TarvManSnapIn& snap_in, bool wait) {
    refresh_state(snap_in);
    if (state_ != service_state::kRunning && state_ != service_state::kStartPending) return 0;
    const int error = stop_safely(snap_in, wait);
    // A stop that dependents refuse has been shown already; nothing is sent, so nothing is to be watched.
    if (error == kDependentsRunning) return 1;
    if (error != 0) report(snap_in, res::kStopFailed, error);
    refresh_state(snap_in);
    target_ = service_state::kStopped;
    if (state_ != target_) watch_state(snap_in);
    refresh_neighbours(snap_in);
    return error != 0;
}

int ServiceNode::remove(TarvManSnapIn& snap_in) {
    if (state_ == service_state::kRunning) {
        const int error = stop_safely(snap_in, true);
        if (error == kDependentsRunning) return 1;
        if (error != 0) {
            report(snap_in, res::kStopFailed, error);
            return 1;
        }
    }
    const int error = library().remove ? library().remove(service_name_.c_str()) : kProcedureNotFound;
    if (error != 0) report(snap_in, res::kRemoveFailed, error);
    refresh_state(snap_in);
    target_ = service_state::kNone;
    if (state_ != target_) watch_state(snap_in);
    return error != 0;
}

int ServiceNode::stop_and_remove(TarvManSnapIn& snap_in) {
    refresh_state(snap_in);
    if (state_ == service_state::kRunning || state_ == service_state::kStartPending) {
        const int error = stop_safely(snap_in, true);
        if (error == kDependentsRunning) return 1;
        if (error != 0) {
            report(snap_in, res::kStopFailed, error);
            return 1;
        }
        refresh_state(snap_in);
    }
    return remove(snap_in);
}

int ServiceNode::show_details(TarvManSnapIn& snap_in) {
    refresh_state(snap_in);
    std::string path = executable_path();
    if (path.size() > kPathSize - 1) path.resize(kPathSize - 1);
    show_message(snap_in.console(), MessageKind::plain, display_name(),
                 format_resource_string(res::kServiceDetails, {path}));
    return 0;
}

void ServiceNode::set_environment(TarvManSnapIn& snap_in, std::string_view environment,
                                  std::optional<std::string_view> type_text) {
    environment_ = environment;
    service_name_ = std::string(class_.key) + " " + environment_;
    if (type_text) type_text_ = *type_text;
    set_display_name(type_text_ + " " + environment_);
    refresh_state(snap_in);
}

bool ServiceNode::watching() const {
    return watcher_ && !watcher_->finished();
}

void ServiceNode::watch_state(TarvManSnapIn& snap_in) {
    if (watching()) return;
    if (watcher_) {
        watcher_->stop();
        watcher_.reset();
    }
    NotifyHandle handle = snap_in.notify_handle();
    if (!handle) return;
    watcher_ = std::make_shared<ServiceWatcher>(*this, std::move(handle), snap_in.post_office());
    watcher_->start();
}

void ServiceNode::refresh_neighbours(TarvManSnapIn& snap_in) {
    if (!class_.per_environment) return;
    auto* environment = dynamic_cast<EnvironmentNode*>(parent());
    if (!environment) return;
    if (environment->shared_memory()) environment->shared_memory()->refresh_state(snap_in);
    if (environment->job_daemon()) environment->job_daemon()->refresh_state(snap_in);
    snap_in.root().computer().login_service().refresh_state(snap_in);
}

Result ServiceNode::get_result_view_type(std::string& view_type, int32_t& options) {
    view_type = "res://" + console_program_path() + "/default.htm#svc";
    options = 1;
    return Result::ok;
}

Result ServiceNode::create_property_pages(PageSink& sheet, NotifyHandle handle, TarvManSnapIn& snap_in) {
    const auto& maker = sheet_makers().service;
    if (!maker) return Result::unexpected;
    return maker(sheet, std::move(handle), *this, snap_in);
}

Result ServiceNode::on_select(TarvManSnapIn& snap_in, TarvManComponent* component, Verbs* verbs, bool scope,
                              bool select) {
    if (!select) return Result::ok;
    if (verbs) set_verbs(*verbs);
    if (scope) refresh_state(snap_in);
    (void)component;
    return Result::ok;
}

Result ServiceNode::enum_tasks(TarvManComponent&, std::string_view, std::unique_ptr<TaskEnumerator>& out) {
    out = std::make_unique<TaskList>(display_name(), TaskKind::service, 0, state_);
    return Result::ok;
}

Result ServiceNode::task_notify(TarvManSnapIn& snap_in, intptr_t arg, intptr_t) {
    switch (arg) {
        case 0: install(snap_in); break;
        case 1: start(snap_in); break;
        case 2: stop(snap_in, false); break;
        case 3:
            if (stop(snap_in, false) == 0) remove(snap_in);
            break;
        default: break;
    }
    return Result::ok;
}

Result ServiceNode::process_command(int32_t command, bool& handled, TarvManSnapIn& snap_in, ItemType) {
    handled = true;
    switch (command) {
        case command::kStartService: return static_cast<Result>(start(snap_in));
        case command::kStopService: return static_cast<Result>(stop(snap_in, false));
        case command::kInstallService: return static_cast<Result>(install(snap_in));
        case command::kRemoveService: {
            if (const int stopped = stop(snap_in, false); stopped != 0) return static_cast<Result>(stopped);
            return static_cast<Result>(remove(snap_in));
        }
        case command::kServiceDetails: return static_cast<Result>(show_details(snap_in));
        default: return Result::ok;
    }
}

void ServiceNode::update_menu_state(TarvManSnapIn& snap_in, int32_t command, uint32_t& flags) {
    refresh_state(snap_in);
    bool grey = false;
    switch (command) {
        case command::kStopService: grey = state_ != service_state::kRunning; break;
        case command::kStartService: grey = state_ != service_state::kStopped; break;
        case command::kInstallService: grey = is_installed(state_); break;
        case command::kRemoveService: grey = !is_installed(state_); break;
        default: break;
    }
    if (grey) flags |= menu_flag::grayed | menu_flag::disabled;
}

bool ServiceNode::update_toolbar_button(TarvManSnapIn& snap_in, int32_t command, ButtonState state) {
    if (state != ButtonState::enabled && state != ButtonState::indeterminate) return false;
    refresh_state(snap_in);
    bool enabled = false;
    switch (command) {
        case command::kStopService: enabled = state_ == service_state::kRunning; break;
        case command::kStartService: enabled = state_ == service_state::kStopped; break;
        case command::kInstallService: enabled = !is_installed(state_); break;
        case command::kRemoveService: enabled = is_installed(state_); break;
        case command::kServiceDetails: enabled = true; break;
        default: break;
    }
    return state == ButtonState::enabled ? enabled : !enabled;
}

ServiceWatcher::ServiceWatcher(ServiceNode& node, NotifyHandle handle, PostOffice& office)
    : node_(&node), handle_(std::move(handle)), office_(office) {}

ServiceWatcher::~ServiceWatcher() {
    if (thread_.joinable()) thread_.detach();
}

void ServiceWatcher::start() {
    thread_ = std::thread([this, self = shared_from_this()] { run(); });
}

void ServiceWatcher::stop() {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    node_ = nullptr;
    woken_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool ServiceWatcher::finished() const {
    // Once a tick has decided to stop, no tick follows, though the thread may not have seen it yet.
    const std::lock_guard lock(mutex_);
    return finished_ || !keep_watching_ || cancelled_;
}

/// The tick, which a test may shorten as it shortens the other fixed pauses.
std::chrono::milliseconds tick_duration() {
    return platform::get_variable("TARV_SKIP_PAUSES") ? std::chrono::milliseconds(1) : ServiceWatcher::kTick;
}

void ServiceWatcher::run() {
    const std::chrono::milliseconds tick = tick_duration();
    std::unique_lock lock(mutex_);
    while (keep_watching_ && !cancelled_) {
        if (woken_.wait_for(lock, tick, [&] { return cancelled_; })) break;
        completed_ = false;
        lock.unlock();
        const bool posted = office_.post(*handle_, shared_from_this());
        lock.lock();
        if (!posted) break;
        woken_.wait(lock, [&] { return completed_ || cancelled_; });
    }
    finished_ = true;
}

void ServiceWatcher::apply(TarvManSnapIn& snap_in) {
    ServiceNode* node = node_;
    if (!node) return;
    const int32_t current = node->scope_item().image;
    bool keep = true;
    if (current < image::kFirstPending || current >= image::kLastPending) {
        keep = node->target_state() != node->state();
        if (keep) {
            node->refresh_state(snap_in);
            keep = node->target_state() != node->state();
        }
    }
    if (++ticks_ >= kMostTicks) keep = false;
    if (keep) node->update_display(snap_in.console());
    const std::lock_guard lock(mutex_);
    keep_watching_ = keep;
}

void ServiceWatcher::complete() {
    {
        const std::lock_guard lock(mutex_);
        completed_ = true;
    }
    woken_.notify_all();
}

SharedMemoryNode::SharedMemoryNode(Node* parent, std::string_view environment)
    : ServiceNode(parent, kSharedMemoryClass, environment) {}

int SharedMemoryNode::registry_view() const {
    const auto* environment = dynamic_cast<const EnvironmentNode*>(parent());
    return environment ? environment->registry_view() : 2;
}

JobDaemonNode::JobDaemonNode(Node* parent, std::string_view environment)
    : ServiceNode(parent, kJobDaemonClass, environment) {}

int JobDaemonNode::registry_view() const {
    const auto* environment = dynamic_cast<const EnvironmentNode*>(parent());
    return environment ? environment->registry_view() : 2;
}

std::array<int, 4> version_numbers(std::string_view text) {
    std::array<int, 4> numbers{};
    for (int& number : numbers) {
        const size_t dot = text.find('.');
        number = parse_integer<int>(text.substr(0, dot)).value_or(0);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return numbers;
}

Result JobDaemonNode::create_property_pages(PageSink& sheet, NotifyHandle handle, TarvManSnapIn& snap_in) {
    const auto* environment = dynamic_cast<const EnvironmentNode*>(parent());
    if (this->environment().empty() || !environment || environment->directory().empty()) return Result::unexpected;
    const std::optional<std::string> program = executable();
    char version[kPathSize] = "";
    const bool known = program && library().binary_version && library().binary_version(program->c_str(), version);
    const std::array<int, 4> numbers = version_numbers(version);
    if (known && (numbers[0] > 7 || numbers[1] > 5)) return ServiceNode::create_property_pages(sheet, handle, snap_in);
    show_message(snap_in.console(), MessageKind::error, resources().text(res::kSnapInName),
                 resources().text(res::kCannotConnect));
    return Result::unexpected;
}

LoginServiceNode::LoginServiceNode(Node* parent) : ServiceNode(parent, kLoginServiceClass, {}), view_(login_view()) {}

}  // namespace tarv::console
