// The module's start when it is loaded and its end when it is unloaded: its place, the service library, its log, the
// fault path and its language.
#include "console/guard.h"
#include "console/pages/page_makers.h"
#include "console/resources.h"
#include "console/service_library.h"
#include "console/tasks.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/system/language_resources.h"
#include "platform/library.h"
#include "platform/process.h"
#include "programs/kandel/kandel.h"
#include "programs/pindro/pindro.h"
#include "programs/tarvmsg/tarvmsg.h"

namespace tarv::console {
namespace {

constexpr std::string_view kModuleCode = "TVN";
constexpr std::string_view kResourceVersion = "TVN KWRQ37901";

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void fill_service_library() {
    ServiceLibrary& library = service_library();
    library.service_path = TarvSvcPathGetEx2;
    library.service_dir_on_host = GetTarvServiceDirOnHost;
    library.installed_path = GetServiceBinPath;
    library.start_name = GetServiceStartNameEx;
    library.startup_mode = GetStartupModeOfServiceEx;
    library.binary_version = GetBinaryVersion;
    library.state = GetServiceState;
    library.install = InstallServiceEx3;
    library.change = ChangeService;
    library.remove = RemoveService;
    library.start = StartServiceByName;
    library.stop = StopServiceByNameEx;
    library.dependents = GetDependentServices;
    library.rename_environment = RenameEnvRegEx;
    library.write_environment_file = WriteFillEnvBatEx;
    library.check_domain_user = CheckDomainUser;
    library.check_administrator = CheckAdministrator;
    library.login_parameters = TarvLoginGetParameters;
    library.set_login_parameters = TarvLoginSetParameters;
    library.daemon_port = GetDaemonPortFromRegistry;
    library.report_event = TarvMsgReportEvent;
}

void use_language_library(const std::string& directory) {
    wrt_set_resource_dir(directory + "/res");
    wrt_set_resource_version(kResourceVersion);
    const platform::Library* library = wrt_load_resource_dll(kModuleCode);
    if (!library) return;
    auto* table = reinterpret_cast<ResourceTableFunction*>(library->find(kResourceTableExport));
    if (table) resources().use(table());
}

/// One for the module's life, as the window framework's application object was.
class Application {
public:
    Application() {
        reg_set_module_mode();
        (void)platform::set_variable("QRV_REM", "");
        log_start_tool("tarvman", kLogFile);
        catch_faults();
        fill_service_library();
        install_page_makers();
        const std::string directory = directory_of(platform::module_path());
        resources().set_directory(directory);
        load_task_texts();
        use_language_library(directory);
    }
    ~Application() {
        free_task_texts();
        remove_page_makers();
        resources().use(nullptr);
        wrt_free_resource_dll();
        stop_catching_faults();
    }
};

const Application application;

}  // namespace
}  // namespace tarv::console
