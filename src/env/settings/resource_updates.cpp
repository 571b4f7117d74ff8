#include <algorithm>
#include <type_traits>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resource_registry.h"
#include "util/strings.h"

namespace tarv {

namespace {

struct Command {
    std::string name;
    char operation = ' ';
    std::string value;
};

Command take_command(std::string_view& text) {
    Command command;
    command.name.assign(text.begin(), std::ranges::find_if_not(text, [](char c) { return is_letter(c) || c == '_'; }));
    text.remove_prefix(command.name.size());
    if (text.empty() || is_space(text.front())) return command;

    command.operation = text.front();
    text.remove_prefix(1);
    if (text.starts_with('"') || text.starts_with('\'')) {
        const char quote = text.front();
        text.remove_prefix(1);
        command.value = take_field(text, quote);
    } else {
        command.value = text.substr(0, text.find_first_of(kWhiteSpace));
        text.remove_prefix(command.value.size());
    }
    return command;
}

/// Applies an operation to a variable of whatever type.
struct Change {
    al_resource& resource;
    std::string_view value;
    char operation;

    template <class Variable>
    bool operator()(Variable variable) const {
        using T = std::remove_pointer_t<Variable>;
        constexpr bool kHasBits = std::is_integral_v<T> && sizeof(T) > 1;

        if (resource.flags & (kResourceOctal | kResourceHex) && !resource.was_set()) {
            if constexpr (kHasBits && sizeof(T) <= sizeof(int32_t)) {
                *variable = 0;
            } else if (operation != '=') {
                log_mesg("change resource", 0, "WARNING: No bitwise operators possible for %s (ignored)\n",
                         resource.name.c_str());
                return false;
            }
        }
        if constexpr (kHasBits) {
            const auto bits = static_cast<T>(ldres_to_unsigned(value, resource.flags));
            if (operation == '=') *variable = bits;
            if (operation == '+') *variable |= bits;
            if (operation == '-') *variable &= static_cast<T>(~bits);
            return true;
        } else {
            return store_resource(resource, value, true) == 0;
        }
    }
};

bool change(al_resource& resource, std::string_view value, char operation) {
    value = with_truth_as_number(resource, value);
    al_trace_printf(kTraceResources, "Updating resource '%s' ('%c''%s')\n", resource.name.c_str(), operation,
                    text_for_trace(resource, value).c_str());
    if (resource.convert) {
        al_trace_printf(kTraceResources, "Starting resource conversion function for resource '%s'\n",
                        resource.name.c_str());
        resource.convert(resource, value);
    } else if (!std::visit(Change{resource, value, operation}, resource.value)) {
        return false;
    }
    if (resource.on_change && resource.on_change() < 0) return false;
    resource.flags |= kResourceWasSet;
    return true;
}

}  // namespace

int ldres_change_by_env(std::string_view env_name, std::string_view value, char operation) {
    al_resource* resource = ldres_find_all(env_name, ResourceKey::kEnvName);
    if (resource && resource->flags & kResourceChangeable) return change(*resource, value, operation) ? 0 : -1;
    log_mesg("resource update", 0,
             resource ? "WARNING: Resource '%s' cannot be changed at run time (ignored)\n"
                      : "WARNING: Resource '%s' was not found (ignored)\n",
             std::string(env_name).c_str());
    return -1;
}

int ldres_update(std::string_view commands, ResourceTable table) {
    al_trace_printf(kTraceResources, "Updating resources with command '%s'\n", std::string(commands).c_str());
    const OnlyTable only(table);
    int result = 0;
    while (!(commands = trim_left(commands, " \t\n\v\f\r")).empty()) {
        const auto [name, operation, value] = take_command(commands);
        const std::string text = name + operation + value;
        if (name.empty() || value.empty()) {
            log_mesg("resource update", 0, "Command \"%s\" not correct. (ignored)", text.c_str());
            al_trace_printf(kTraceResources, "Command \"%s\" ignored.\n", text.c_str());
        } else if (ldres_change_by_env(name, value, operation) < 0) {
            log_mesg("resource update", 0, "Command \"%s\" failed. (ignored)", text.c_str());
            al_trace_printf(kTraceResources, "Command \"%s\" failed.\n", text.c_str());
            result = -1;
        }
    }
    return result;
}

}  // namespace tarv
