/*
 * Builds the property pages for the sheet of an environment or a service, and registers the two
 * builders with sheet_makers. A service's kind decides its pages; where one of them shows the
 * start account, that is read first. Pages go to the sink in order, and the first failure ends the
 * sequence and becomes the result. The builders keep no state between calls.
 */
#include "console/pages/page_makers.h"

#include <optional>

#include "console/environment_node.h"
#include "console/messages.h"
#include "console/pages/account_page.h"
#include "console/pages/environment_page.h"
#include "console/pages/page_resources.h"
#include "console/pages/protocol_page.h"
#include "console/pages/shm_config_page.h"
#include "console/pages/shm_content_pages.h"
#include "console/pages/version_page.h"
#include "console/service_library.h"
#include "console/sheets.h"
#include "console/snap_in.h"

namespace tarv::console {

namespace {

constexpr int kLoginKind = 1;
constexpr int kSharedMemoryKind = 3;
constexpr int kJobDaemonKind = 4;
// Includes the terminating zero, so the longest account is 259 bytes, the number that the error
// message names.
constexpr size_t kAccountSize = 260;

Result environment_pages(PageSink& sheet, NotifyHandle handle, EnvironmentNode& node) {
    // This page gets a copy of the handle because the last page takes it by move; a page added
    // later must be made before that move.
    Result result = sheet.add_page(std::make_unique<EnvironmentPage>(handle, node.name(), node.registry_view()));
    if (!succeeded(result)) return result;
    return sheet.add_page(std::make_unique<VersionPage>(std::move(handle), node.name(), node.registry_view()));
}

/// The account that the service starts as; empty when it cannot be read. An account longer than the page takes, as a
/// record edited by hand may hold, is shown as an error, and gives nothing.
std::optional<std::string> start_account(const ServiceNode& node, TarvManSnapIn& snap_in) {
    char account[kAccountSize] = "";
    int size = kAccountSize;
    const auto read = service_library().start_name;
    // A missing library function gives 0, which ends as an empty string, and AccountPage takes
    // that for the system's account. Only a negative result gives nullopt.
    const int result = read ? read(node.service_name().c_str(), account, &size) : 0;
    if (result < 0) {
        show_message(snap_in.console(), MessageKind::error, page_text(page_res::kManagerCaption),
                     page_text(page_res::kAccountTooLong,
                               {node.display_name(), std::to_string(static_cast<int>(kAccountSize) - 1)}));
        return std::nullopt;
    }
    return result > 0 ? std::string(account) : std::string();
}

Result service_pages(PageSink& sheet, NotifyHandle handle, ServiceNode& node, TarvManSnapIn& snap_in) {
    switch (node.service_class().kind) {
        case kLoginKind: {
            // Read before any page is added, so that a failure leaves no half-filled sheet;
            // start_account has already shown the error by then.
            const std::optional<std::string> account = start_account(node, snap_in);
            if (!account) return Result::unexpected;
            Result result = sheet.add_page(std::make_unique<ProtocolPage>(handle, node, snap_in));
            if (!succeeded(result)) return result;
            return sheet.add_page(std::make_unique<LoginAccountPage>(std::move(handle), *account));
        }
        case kSharedMemoryKind: {
            const std::string& name = node.environment();
            Result result = sheet.add_page(std::make_unique<ShmConfigPage>(handle, name, node, snap_in));
            // Skipped if the first page was refused, so that result still holds that failure for
            // the test below.
            if (succeeded(result))
                result = sheet.add_page(std::make_unique<ShmObjectsPage>(handle, name, node, snap_in));
            if (!succeeded(result)) return result;
            return sheet.add_page(std::make_unique<ShmAreasPage>(std::move(handle), name, node, snap_in));
        }
        case kJobDaemonKind: {
            const std::optional<std::string> account = start_account(node, snap_in);
            if (!account) return Result::unexpected;
            return sheet.add_page(std::make_unique<JobDaemonAccountPage>(std::move(handle), *account, node, snap_in));
        }
        default: return Result::unexpected;
    }
}

}  // namespace

void install_page_makers() {
    sheet_makers().environment = environment_pages;
    sheet_makers().service = service_pages;
}

// Puts a default SheetMakers in place of the whole set, not just the two fields installed above,
// so that no pointer to the builders stays behind.
void remove_page_makers() {
    sheet_makers() = SheetMakers();
}

}  // namespace tarv::console
