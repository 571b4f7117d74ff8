#include "driver/admin/msql/server_host.h"

#include "util/strings.h"

namespace tarv::msql_admin {

std::string msql_server_host(std::string_view variable) {
    return replace_all(variable, "\\\\", "\\");
}

}  // namespace tarv::msql_admin
