#include "vm/process/process.h"

#include "env/users/user_record.h"
#include "util/strings.h"
#include "vm/machine.h"
#include "vm/objects/instance.h"

namespace tarv {
namespace {

constexpr size_t kPoolAreaSize = 16384;
constexpr char kSuperUser = 'S';

constexpr const char* kColourNames[kMalColorCount] = {
    "general",
    "alloc.mem()",
    "program variables",
    "table fields",
    "table structures",
    "debug/profile/trace",
    "MLV symbols",
    "string stack",
    "address stack",
    "symbol stack",
    "function table",
    "alloc.mem(DAL)",
    "alloc.mem(calendars)",
    "alloc.mem(boosters)",
    "alloc.mem(4GLE)",
    "graphs",
};

void* allocate_in(const Pool& pool, size_t size, PoolColour colour, int flags) {
    const auto at_least_one = static_cast<int64_t>(std::max<size_t>(size, 1));
    return mal_allocater_c(static_cast<int>(colour), at_least_one, kMalById | kMalZero | flags, pool.id());
}

}  // namespace

const char* proc_colour_name(int colour) {
    return kColourNames[colour];
}

mir_process::mir_process(int32_t pid, std::string_view name)
    : pool(formatted("proc:%d:%s", pid, std::string(name).c_str()), kPoolAreaSize, Pool::Kind::kArena,
           proc_colour_name),
      pid(pid) {}

mir_process::~mir_process() {
    extensions.clean_up_through(CleanUp::kLast);
    for (const std::unique_ptr<oic_instance>& instance : instances) machine().objects.oic_release(*instance->object);
}

void* mir_process::mir_alloc(size_t size, PoolColour colour) {
    return allocate_in(pool, size, colour, 0);
}

void* mir_process::mir_alloc_temp(size_t size, PoolColour colour) {
    return allocate_in(pool, size, colour, kMalHeader);
}

mir_symbol* mir_process::find_global(std::string_view name) const {
    return globals.find(name);
}

std::optional<int16_t> mir_switch_company(mir_process& process, int16_t company) {
    if (user_record().usertype != kSuperUser) {
        PermissionPort* const permissions = ports().permissions;
        const std::string_view session = std::string_view(process.session_name).substr(0, kMaxProcessName);
        if (!permissions ||
            !permissions->allowed_to_start_session_in_company(without_trailing_blanks(session), company)) {
            return std::nullopt;
        }
    }
    return std::exchange(process.company, company);
}

}  // namespace tarv
