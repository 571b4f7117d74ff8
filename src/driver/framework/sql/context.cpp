#include "driver/framework/sql/context.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/driver_ops.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

SqlDialect& current_dialect() {
    static SqlDialect standard;
    SqlDialect* own = dbs_layer().dialect();
    return own ? *own : standard;
}

}  // namespace

qdb_gen_context::qdb_gen_context(const dbs_sql_request& request) : request(request), dialect(current_dialect()) {
    text.reserve(static_cast<size_t>(std::max(dbs_settings().max_sql_buffer, 0)));
}

void qdb_gen_marker(qdb_gen_context& context) {
    const std::string& marker = dbs_properties().bind_marker;
    ++context.markers;
    context << (marker.empty() ? formatted(":%d", context.markers) : marker);
}

DbStatus qdb_gen_name(qdb_gen_context& context, std::string_view name) {
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return is_letter(c) || is_digit(c) || c == '_'; })) {
        dbs_mesg_printf("\n'%s' cannot be a name in SQL.", std::string(name).c_str());
        return DbFailure{E_QDM_BAD_ARGUMENT};
    }
    context << name;
    return {};
}

}  // namespace tarv::driver
