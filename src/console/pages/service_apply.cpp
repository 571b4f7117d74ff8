#include "console/pages/service_apply.h"

#include "console/messages.h"
#include "console/pages/page_resources.h"
#include "console/service_library.h"
#include "console/snap_in.h"

namespace tarv::console {

namespace {

constexpr size_t kAccountLimit = 256;
constexpr size_t kPasswordLimit = 64;

void take_account(ServiceNode& node, const NewAccount& account) {
    node.previous_account = node.account;
    node.previous_password = node.password;
    node.account = account.user.substr(0, kAccountLimit);
    node.password = account.password.substr(0, kPasswordLimit);
}

}  // namespace

ServicePropertyChange::ServicePropertyChange(ServiceNode& node, int flags, std::string account, std::string password)
    : node_(node), flags_(flags), account_(std::move(account)), password_(std::move(password)) {}

void ServicePropertyChange::apply(TarvManSnapIn& snap_in) {
    result_ = 0;
    if (flags_ & change_flag::kAccount) {
        node_.refresh_state(snap_in);
        if (is_installed(node_.state())) {
            result_ = change_service_account(node_, snap_in);
        } else {
            node_.refresh_state(snap_in);
            if (is_installed(node_.state())) {
                result_ = node_.remove(snap_in);
                if (result_ == 0) result_ = node_.install(snap_in);
            } else {
                result_ = node_.install(snap_in);
            }
        }
        if (result_ != 0) return;
    }
    if (flags_ & change_flag::kRestart) {
        result_ = node_.stop(snap_in, true);
        if (result_ == 0) result_ = node_.start(snap_in);
    }
}

int change_service_account(ServiceNode& node, TarvManSnapIn& snap_in) {
    const ServiceLibrary& library = service_library();
    const ServiceClass& service = node.service_class();
    const char* environment = service.per_environment ? node.environment().c_str() : nullptr;
    const int automatic =
        library.startup_mode ? library.startup_mode(service.kind, environment, 3, node.registry_view()) : 0;
    const int error = library.change ? library.change(node.service_name().c_str(), node.display_name().c_str(), nullptr,
                                                      automatic != 0, node.account.c_str(), node.password.c_str())
                                     : kProcedureNotFound;
    if (error == 0) return 0;
    node.account = node.previous_account;
    node.password = node.previous_password;
    const std::string message = failure_message(node.display_name(), static_cast<uint32_t>(error));
    if (Console* console = snap_in.console()) (void)console->set_status_text(message);
    show_message(snap_in.console(), MessageKind::warning, page_text(page_res::kChangeFailed), message);
    return 1;
}

bool apply_service_sheet(PageWindow& window, ServiceNode& node, TarvManSnapIn& snap_in, const NotifyHandle& handle,
                         const SheetStep& page_step) {
    int flags = 0;
    window.query_siblings(sibling_query::kCollectChanges, &flags);
    if (flags == change_flag::kRefused) return false;
    const NewAccount* account = nullptr;
    if (flags != 0 && window.query_siblings(sibling_query::kNewAccount, &account) && account) {
        take_account(node, *account);
    }
    if (flags & (change_flag::kRestart | change_flag::kAccount)) {
        const int32_t question =
            flags & change_flag::kAccount ? page_res::kConfirmReinstall : page_res::kConfirmRestart;
        const BoxAnswer answer =
            window.message_box(page_text(question, {node.display_name()}), page_text(page_res::kManagerCaption),
                               {BoxIcon::information, BoxButtons::ok_cancel});
        if (answer != BoxAnswer::ok) return false;
    }
    if (flags == 0) return true;
    auto change = std::make_shared<ServicePropertyChange>(node, flags, account ? account->user : std::string(),
                                                          account ? account->password : std::string());
    if (page_step.run) page_step.run();
    if (!handle || !snap_in.post_office().post(*handle, change)) {
        if (page_step.take_back) page_step.take_back();
        return false;
    }
    window.query_siblings(sibling_query::kChangeApplied, nullptr);
    window.unchanged();
    return true;
}

}  // namespace tarv::console
