#include "console/pages/page_makers.h"

#include "console/environment_node.h"
#include "console/pages/account_page.h"
#include "console/pages/environment_page.h"
#include "console/pages/protocol_page.h"
#include "console/pages/shm_config_page.h"
#include "console/pages/shm_content_pages.h"
#include "console/pages/version_page.h"
#include "console/service_library.h"
#include "console/sheets.h"

namespace tarv::console {

namespace {

constexpr int kLoginKind = 1;
constexpr int kSharedMemoryKind = 3;
constexpr int kJobDaemonKind = 4;
constexpr size_t kAccountSize = 260;

Result environment_pages(PageSink& sheet, NotifyHandle handle, EnvironmentNode& node) {
    Result result = sheet.add_page(std::make_unique<EnvironmentPage>(handle, node.name(), node.registry_view()));
    if (!succeeded(result)) return result;
    return sheet.add_page(std::make_unique<VersionPage>(std::move(handle), node.name(), node.registry_view()));
}

/// The account that the service starts as; empty when it cannot be read.
std::string start_account(const ServiceNode& node) {
    char account[kAccountSize] = "";
    const auto read = service_library().start_name;
    if (!read || !read(node.service_name().c_str(), account)) return {};
    return account;
}

Result service_pages(PageSink& sheet, NotifyHandle handle, ServiceNode& node, TarvManSnapIn& snap_in) {
    switch (node.service_class().kind) {
        case kLoginKind: {
            Result result = sheet.add_page(std::make_unique<ProtocolPage>(handle, node, snap_in));
            if (!succeeded(result)) return result;
            return sheet.add_page(std::make_unique<LoginAccountPage>(std::move(handle), start_account(node)));
        }
        case kSharedMemoryKind: {
            const std::string& name = node.environment();
            Result result = sheet.add_page(std::make_unique<ShmConfigPage>(handle, name, node, snap_in));
            if (succeeded(result))
                result = sheet.add_page(std::make_unique<ShmObjectsPage>(handle, name, node, snap_in));
            if (!succeeded(result)) return result;
            return sheet.add_page(std::make_unique<ShmAreasPage>(std::move(handle), name, node, snap_in));
        }
        case kJobDaemonKind:
            return sheet.add_page(
                std::make_unique<JobDaemonAccountPage>(std::move(handle), start_account(node), node, snap_in));
        default: return Result::unexpected;
    }
}

}  // namespace

void install_page_makers() {
    sheet_makers().environment = environment_pages;
    sheet_makers().service = service_pages;
}

void remove_page_makers() {
    sheet_makers() = SheetMakers();
}

}  // namespace tarv::console
