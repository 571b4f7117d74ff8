#include "driver/framework/server/system_commands.h"

#include <utility>

#include "db/protocol/server_messages.h"
#include "driver/common/errors.h"
#include "driver/common/resources.h"
#include "driver/framework/dictionary/shared_cache.h"
#include "driver/framework/layer_status.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/host_names.h"
#include "env/system/system_description.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kMaxSettingLength = 4095;

enum Inquiry : int32_t {
    kInquireDatabaseClient = 102,
    kInquireSystemName = 105,
    kInquireSystemVersion = 106,
    kInquireHostName = 107,
    kInquireHostAddress = 108,
    kInquireBuildSystem = 111,
};

void put_variable(std::string_view setting) {
    const size_t equals = setting.find('=');
    if (equals != std::string_view::npos && equals > 0)
        al_setenv(setting.substr(0, equals), setting.substr(equals + 1));
}

/// What cannot be changed now goes into the environment, where the attach and the database's library will find it.
void apply_setting(std::string_view setting) {
    if (!dbs_res_change_if_possible(setting)) put_variable(setting);
}

DbStatus check_version(int32_t version) {
    if (version == kProtocolVersion) return {};
    log_mesg("version", 0, "Incompatible versions of client (%#o) and server (%#o)", version, kProtocolVersion);
    return DbFailure{E_QDM_WRONG_VERSION};
}

std::string answer_inquiry(int32_t code) {
    switch (code) {
        case kInquireDatabase: return describe_system().database;
        case kInquireDatabaseClient: return "-.-";
        case kInquireSystemName: return describe_system().os_name;
        case kInquireSystemVersion: return describe_system().os_version;
        case kInquireHostName: return get_host_name();
        case kInquireHostAddress: return describe_system().host_address;
        case kInquireBuildSystem: return describe_system().built_on;
        case kInquireRelease: return describe_system().release;
        case kInquirePortVersion: return describe_system().port_version;
        default: return {};
    }
}

DbStatus exec_server(int32_t kind, std::string& text) {
    const std::string request = std::exchange(text, {});
    ByteReader data(request);
    switch (kind) {
        case kSystemSetting: apply_setting(up_to_nul(request).substr(0, kMaxSettingLength)); break;
        case kSystemVersion:
            if (const auto version = data.read<int32_t>(); data.ok()) return check_version(version);
            break;
        case kSystemEnvironment:
            data.skip(data.read<uint8_t>());
            for (const std::string_view setting : split(up_to_nul(data.rest()), kSettingSeparator))
                put_variable(setting);
            break;
        case kSystemInvalidateTable:
            if (const std::string_view name = data.padded_string(kTableNameLength); data.ok())
                dbs_shm_dd_invalidate(name);
            break;
        case kSystemInquiry: text = answer_inquiry(data.read<int32_t>()); break;
        default: break;
    }
    return data.ok() ? DbStatus() : DbFailure{E_QDM_BAD_ARGUMENT};
}

}  // namespace

int dbs_exec_server(int32_t kind, std::string& text) {
    return dbs_return(exec_server(kind, text));
}

}  // namespace tarv::driver
