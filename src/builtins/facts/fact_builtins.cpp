#include "builtins/facts/fact_builtins.h"

#include "db/client/client.h"
#include "env/log/log.h"
#include "env/system/host_addresses.h"
#include "env/system/host_names.h"
#include "env/system/version.h"
#include "platform/system.h"
#include "vm/builtin.h"

namespace tarv::builtins {
namespace {

enum SystemFact : int32_t {
    kSystemName = 1,
    kSystemVersion,
    kHostName,
    kHostAddress,
    kBuildSystem = 7,
    kRelease,
    kPortNumber,
    kProgramName,
};

std::string host_address_text() {
    const uint32_t address = blat_host_addr(get_host_name());
    if (address == 0) return {};
    return formatted("%u.%u.%u.%u", address >> 24, address >> 16 & 0xff, address >> 8 & 0xff, address & 0xff);
}

/// A version text that does not fit the program's text is left out, not cut.
std::string version_text(int field) {
    constexpr size_t kLongest = 255;
    const std::string text = version_field(field);
    return text.size() <= kLongest ? text : std::string();
}

std::string system_fact(int32_t selector) {
    switch (selector) {
        // Programs compare the system's name with the one this runtime has always given, whatever it runs on.
        case kSystemName: return "Windows";
        case kSystemVersion: return platform::system_identity().release;
        case kHostName: return get_host_name();
        case kHostAddress: return host_address_text();
        case kBuildSystem: return version_text(kVersionOsRelease);
        case kRelease: return version_text(kVersionRelease);
        case kPortNumber: return version_text(kVersionPortNumber);
        // The search starts after the first character on purpose: a leading blank or '+' stays in the name.
        case kProgramName: return log_get_progname().substr(0, log_get_progname().find_first_of(" +", 1));
        default: return {};
    }
}

BuiltinResult system_info(BuiltinCall& call) {
    constexpr size_t kMaxText = 255;
    const int32_t selector = call.long_arg(0);
    call.put_string(1, system_fact(selector).substr(0, kMaxText));
    return call.return_bool(selector >= kSystemName && selector <= kProgramName);
}

BuiltinResult count_servers(BuiltinCall& call) {
    return call.return_long(c_count_servers());
}

BuiltinResult server_info(BuiltinCall& call) {
    qdm_errno = 0;
    const std::optional<std::string> fact = c_server_info(call.long_arg(0), call.long_arg(1));
    call.set_error(qdm_errno);
    call.put_string(2, fact.value_or(""));
    return call.return_bool(fact.has_value());
}

constexpr builtin_entry kFactBuiltins[] = {
    {"get.system.info", system_info, "[long] (long selector, ref void text)",
     "get.system.info(selector, text) puts a fact into the text: 1 \"Windows\", 2 the system's release, 3 the host "
     "name, "
     "4 the host's address, 7, 8 and 9 the runtime's build, release and version texts, 10 the name by which the "
     "runtime was started; 5, 6 and other selectors the empty text. 1 for selectors 1-10, else 0."},
    {"get.db.count", count_servers, "long ()", "The number of driver servers that the process is attached to."},
    {"get.db.system.info", server_info, "[long] (long server, long selector, ref void text)",
     "get.db.system.info(server, selector, text) puts a fact of the driver server with the number (from 1) into the "
     "text; 1, or 0."},
};

}  // namespace

BuiltinFamily fact_builtins() {
    return {"system facts", kFactBuiltins};
}

}  // namespace tarv::builtins
