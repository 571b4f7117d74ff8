// console/service_node.h
#pragma once

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "console/node.h"
#include "console/property_change.h"

/// A service of the product as a node: the shared memory and the job daemon of an environment, the login service of
/// the computer. It shows the state that the service was last seen in, installs, starts, stops and removes it through
/// the service library, and after each operation watches it, four times a second, until it reaches the state that the
/// operation aims at, for two minutes at the most.
namespace tarv::console {

class ServiceWatcher;

/// The service control manager's states, and 0 for a service that is not installed or cannot be asked.
namespace service_state {
constexpr int32_t kNone = 0, kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4;
}
bool is_installed(int32_t state);
/// "Not running", "Running" or "Not installed".
std::string_view state_text(int32_t state);

/// What tells the three kinds of service node apart.
struct ServiceClass {
    int kind;  // of the service library: 1 login, 3 shared memory, 4 job daemon
    bool per_environment;
    int32_t stopped_image;
    int32_t running_image;
    int32_t not_installed_image;
    std::string_view key;
    std::string_view type_text;
    Guid node_type;
};

extern const ServiceClass kSharedMemoryClass, kJobDaemonClass, kLoginServiceClass;

class ServiceNode : public Node {
public:
    ServiceNode(Node* parent, const ServiceClass& service_class, std::string_view environment);
    ~ServiceNode() override;

    const ServiceClass& service_class() const { return class_; }
    int32_t state() const { return state_; }
    int32_t target_state() const { return target_; }
    const std::string& service_name() const { return service_name_; }
    const std::string& environment() const { return environment_; }
    virtual int registry_view() const = 0;

    /// The account that an installation uses; empty for the system's. The password is held in memory only.
    std::string account, previous_account, password, previous_password;

    int32_t image() const;
    void update_display(Console* console);
    void refresh_state(TarvManSnapIn& snap_in);
    /// The program's path, when the file is there.
    std::optional<std::string> executable() const;
    /// The path that the service library gives, whether the file is there or not.
    std::string executable_path() const;
    void insert_if_present(TarvManSnapIn& snap_in, NameSpace& name_space, ScopeHandle parent);

    int install(TarvManSnapIn& snap_in);
    int start(TarvManSnapIn& snap_in);
    int stop(TarvManSnapIn& snap_in, bool wait);
    int remove(TarvManSnapIn& snap_in);
    /// Stops, waiting until stopped, and removes only then.
    int stop_and_remove(TarvManSnapIn& snap_in);
    int show_details(TarvManSnapIn& snap_in);
    /// The node takes another environment, and a new type text when one is given.
    void set_environment(TarvManSnapIn& snap_in, std::string_view environment,
                         std::optional<std::string_view> type_text = std::nullopt);
    void watch_state(TarvManSnapIn& snap_in);
    bool watching() const;

    std::string_view type_name() const override { return type_text_; }
    Guid node_type() const override { return class_.node_type; }
    int32_t menu_id() const override { return res::kServiceMenu; }
    int32_t toolbar_id() const override { return res::kServiceToolbar; }
    Result get_result_view_type(std::string& view_type, int32_t& options) override;
    Result create_property_pages(PageSink& sheet, NotifyHandle handle, TarvManSnapIn& snap_in) override;
    Result on_select(TarvManSnapIn& snap_in, TarvManComponent* component, Verbs* verbs, bool scope,
                     bool select) override;
    Result enum_tasks(TarvManComponent& component, std::string_view group,
                      std::unique_ptr<TaskEnumerator>& out) override;
    Result task_notify(TarvManSnapIn& snap_in, intptr_t arg, intptr_t param) override;
    Result process_command(int32_t command, bool& handled, TarvManSnapIn& snap_in, ItemType type) override;
    void update_menu_state(TarvManSnapIn& snap_in, int32_t command, uint32_t& flags) override;
    bool update_toolbar_button(TarvManSnapIn& snap_in, int32_t command, ButtonState state) override;

private:
    void report(TarvManSnapIn& snap_in, int32_t caption, int error);
    /// 0, or the error of the stop; a stop that running dependents refuse is shown and answers `kDependentsRunning`.
    int stop_safely(TarvManSnapIn& snap_in, bool wait);
    void refresh_neighbours(TarvManSnapIn& snap_in);

    const ServiceClass& class_;
    int32_t state_ = service_state::kNone;
    int32_t target_ = service_state::kNone;
    std::string service_name_;
    std::string type_text_;
    std::string environment_;
    std::shared_ptr<ServiceWatcher> watcher_;
};

/// The error that a stop answers when running services depend on the one to stop.
inline constexpr int kDependentsRunning = 1051;

/// Ticks on its own thread and has each tick handled on the main thread, until its node reaches the target state or
/// goes, a post fails, or two minutes have passed.
class ServiceWatcher final : public PropertyChange, public std::enable_shared_from_this<ServiceWatcher> {
public:
    ServiceWatcher(ServiceNode& node, NotifyHandle handle, PostOffice& office);
    ~ServiceWatcher() override;

    void start();
    /// Main thread: the node goes; ends the thread.
    void stop();
    /// Whether the watch is over: no tick is to come.
    bool finished() const;

    void apply(TarvManSnapIn& snap_in) override;
    void complete() override;

    static constexpr auto kTick = std::chrono::milliseconds(250);
    static constexpr int kMostTicks = 480;

private:
    void run();

    ServiceNode* node_;  // the main thread's alone; null once the node has gone
    NotifyHandle handle_;
    PostOffice& office_;
    int ticks_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool keep_watching_ = true;
    bool completed_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
    std::thread thread_;
};

class SharedMemoryNode final : public ServiceNode {
public:
    SharedMemoryNode(Node* parent, std::string_view environment);
    int registry_view() const override;
};

class JobDaemonNode final : public ServiceNode {
public:
    JobDaemonNode(Node* parent, std::string_view environment);
    int registry_view() const override;
    /// Its own pages only for a job daemon of version 7.6 or later; an older one is configured by the client program,
    /// which is not part of this system.
    Result create_property_pages(PageSink& sheet, NotifyHandle handle, TarvManSnapIn& snap_in) override;
};

/// A version text such as "8.6.1.3" as its four numbers; missing ones are 0.
std::array<int, 4> version_numbers(std::string_view text);

class LoginServiceNode final : public ServiceNode {
public:
    explicit LoginServiceNode(Node* parent);
    int registry_view() const override { return view_; }

private:
    int view_;
};

}  // namespace tarv::console
