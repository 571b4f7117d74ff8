/*
 * Builds the variables of an environment by laying the values of its registry key over those
 * already known. The core, build_environment, reads and writes variables through a getter and a
 * setter, so the same steps serve a whole sorted block and the lookup of a single name. In both
 * uses the getter sees what the setter has stored so far, so a registry value can refer to one set
 * before it. The block's functions share one order of names, and al_env_block_set relies on the
 * block being sorted by it.
 */
#include "env/settings/environment_block.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/process.h"
#include "platform/process_variables.h"
#include "util/strings.h"

namespace tarv {

using platform::RegistryData;

namespace {

constexpr std::string_view kInheritedPath = "%PATH%";
constexpr size_t kComparedNameLength = 63;
constexpr size_t kExpansionRoom = 520;

std::string_view name_of(std::string_view setting) {
    return setting.substr(0, setting.find('='));
}

int folded(char c) {
    return static_cast<unsigned char>(to_lower(c));
}

// When one name is the beginning of the other, the shorter sorts first: for PATH and PATHEXT the
// left side has run out and the right has not, which gives 0 - 1 = -1. Both are cut first, so
// names that differ only after the 63rd character count as the same variable.
int compare_names(std::string_view a, std::string_view b) {
    a = a.substr(0, kComparedNameLength);
    b = b.substr(0, kComparedNameLength);
    const auto [left, right] = std::ranges::mismatch(a, b, [](char x, char y) { return folded(x) == folded(y); });
    if (left != a.end() && right != b.end()) return folded(*left) - folded(*right);
    return int{left != a.end()} - int{right != b.end()};
}

bool names_equal(std::string_view a, std::string_view b) {
    return compare_names(a, b) == 0;
}

/// The block's order, and among names that compare equal that of the texts, so that a copy does not depend on the
/// order in which the process holds its variables.
bool sorts_before(std::string_view a, std::string_view b) {
    const int names = compare_names(name_of(a), name_of(b));
    return names != 0 ? names < 0 : a < b;
}

std::string_view value_of(std::string_view setting) {
    // A setting without '=' has an empty value: the position after its name is limited to the end
    // of the text.
    return setting.substr(std::min(name_of(setting).size() + 1, setting.size()));
}

/// The value of the process's own variable of that name whose text sorts first, which a copy of them would hold; of
/// the others only the names are read.
std::optional<std::string> own_value(std::string_view name) {
    const char* first = nullptr;
    for (const char* own : platform::variables_in_place()) {
        const char* equals = std::strchr(own, '=');
        const std::string_view own_name = equals ? std::string_view(own, equals - own) : std::string_view(own);
        // Equal names are decided by the whole text, as in sorts_before, so this finds the entry
        // that stands first in a sorted copy: of "Path=/a" and "PATH=/b" it is the second, because
        // 'A' sorts before 'a'.
        if (names_equal(own_name, name) && (!first || std::strcmp(own, first) < 0)) first = own;
    }
    return first ? std::optional<std::string>(value_of(first)) : std::nullopt;
}

// Turns each kind of registry data into text. A 32-bit number is printed as signed, so 0xffffffff
// becomes "-1", while a 64-bit one is printed as unsigned. The first text of a list is returned
// without expansion, and an empty list gives an empty text.
struct TextOfData {
    const VariableGetter& get;

    std::string operator()(const std::string& text) const { return reg_expand_percent_vars(text, get); }
    std::string operator()(const platform::ExpandableText& value) const { return (*this)(value.text); }
    std::string operator()(uint32_t number) const { return std::to_string(static_cast<int32_t>(number)); }
    std::string operator()(uint64_t number) const { return std::to_string(number); }
    std::string operator()(const std::vector<std::string>& texts) const { return texts.empty() ? "" : texts.front(); }
};

// Expands the registry's PATH and appends the inherited one, unless the raw text already places it
// with %PATH% in any case. With /usr/bin inherited, "/opt/bin" becomes "/opt/bin:/usr/bin", and
// "%Path%:/x" becomes "/usr/bin:/x" with nothing appended.
std::string path_value(const RegistryData& data, const VariableGetter& get) {
    // This getter knows no name, so the references stay as written and the test for %PATH% below
    // can still find them.
    const std::string raw = reg_data_text(data, [](std::string_view) { return std::nullopt; });
    // Whatever its case in the text, the name is asked for as "PATH", since a getter may
    // distinguish case.
    const auto get_path = [&](std::string_view name) { return get(equal_ignoring_case(name, "PATH") ? "PATH" : name); };
    std::string path = reg_expand_percent_vars(raw, get_path);

    const auto inherited = get("PATH");
    if (!inherited || to_upper(raw).find(kInheritedPath) != std::string::npos) return path;
    if (!path.empty() && !path.ends_with(':')) path += ':';
    return path + *inherited;
}

/// What a value takes in the registry: a text with its NUL, a list with the NUL of each text and a last one.
struct DataSize {
    size_t operator()(const std::string& text) const { return text.size() + 1; }
    size_t operator()(const platform::ExpandableText& value) const { return value.text.size() + 1; }
    size_t operator()(uint32_t) const { return sizeof(uint32_t); }
    size_t operator()(uint64_t) const { return sizeof(uint64_t); }
    size_t operator()(const std::vector<std::string>& texts) const {
        size_t size = 1;
        for (const std::string& text : texts) size += text.size() + 1;
        return size;
    }
};

/// The room of a value's text once expanded, its NUL with it: that of the longest value, and 520 bytes and this
/// process's PATH besides, which a path takes in. A block whose PATH a logon's session has replaced takes in that
/// one, and has room for the longer of the two.
size_t room_for_values(const std::vector<platform::RegistryValue>& values, const VariableGetter& get) {
    size_t longest = 0;
    for (const platform::RegistryValue& value : values) longest = std::max(longest, std::visit(DataSize{}, value.data));
    const char* const path = platform::get_variable("PATH");
    const size_t inherited = get("PATH").value_or("").size();
    // With a longest value of 30 bytes and a PATH of 100, the room is 30 + 1 + 520 + 100 = 651, so
    // a text of 650 characters still passes and one of 651 fails the build.
    return longest + 1 + kExpansionRoom + std::max(path ? std::strlen(path) : 0, inherited);
}

BuildResult build_environment(bool with_identity, std::string_view env, std::string_view qrv, const VariableSetter& set,
                              const VariableGetter& get, int flags) {
    // The identity is set before the key is looked up, so it remains set when the result is
    // kNoKey.
    if (with_identity && !(set("QRV_NAME", env) && set("QRV", qrv))) return BuildResult::kSetFailed;

    const std::string key = reg_path(env, "Environment");
    const auto hive = platform::read_registry(reg_hive(RegRoot::kMachine, flags));
    if (!hive || !hive->has_key(key)) return BuildResult::kNoKey;

    // With identity, %QRV% and %QRV_NAME% stand for this call's arguments, even if the key holds
    // values of those names that have been set in the meantime.
    const VariableGetter resolve = [&](std::string_view name) -> std::optional<std::string> {
        if (with_identity && equal_ignoring_case(name, "QRV_NAME")) return std::string(env);
        if (with_identity && equal_ignoring_case(name, "QRV")) return std::string(qrv);
        return get(name);
    };
    const std::vector<platform::RegistryValue> values = hive->values(key);
    // Measured before the loop, because the loop may replace the PATH that `get` returns.
    const size_t room = room_for_values(values, get);
    for (const auto& [name, data] : values) {
        const bool is_path = equal_ignoring_case(name, "PATH");
        const std::string text = is_path ? path_value(data, resolve) : reg_data_text(data, resolve);
        // A text that is too long stops the build here; the values before it have already been
        // handed to `set`.
        if (text.size() >= room) return BuildResult::kFailed;
        if (!set(is_path ? "PATH" : name, text)) return BuildResult::kSetFailed;
    }
    return BuildResult::kDone;
}

}  // namespace

// Works in one pass, and inserted values are not expanded again. For an unknown name only the
// first '%' is copied, so its closing '%' can still open the next reference: with A=1, "50%x%A%"
// becomes "50%x1". An empty name, as in "%%", is not looked up, and both signs stay.
std::string reg_expand_percent_vars(std::string_view text, const VariableGetter& get) {
    std::string out;
    while (!text.empty()) {
        const size_t close = text.front() == '%' ? text.find('%', 1) : std::string_view::npos;
        const auto value = close != std::string_view::npos && close > 1 ? get(text.substr(1, close - 1)) : std::nullopt;
        out += value ? *value : text.substr(0, 1);
        text.remove_prefix(value ? close + 1 : 1);
    }
    return out;
}

std::string reg_data_text(const RegistryData& data, const VariableGetter& get) {
    return std::visit(TextOfData{get}, data);
}

BuildResult reg_build_environment(bool with_identity, std::string_view env, std::string_view qrv,
                                  const VariableSetter& set, const VariableGetter& get, int flags) {
    try {
        return build_environment(with_identity, env, qrv, set, get, flags);
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like a text that does not fit; what was set until then
        // stays set.
        return BuildResult::kFailed;
    }
}

int al_env_block_cmp_name(std::string_view entry, std::string_view name) {
    return compare_names(name_of(entry), name);
}

EnvironmentBlock al_env_block_own() {
    EnvironmentBlock block = platform::all_variables();
    std::ranges::sort(block, sorts_before);
    return block;
}

bool al_env_block_extend(EnvironmentBlock& block, std::string_view env, std::string_view qrv, int flags) {
    const auto set = [&](std::string_view name, std::string_view value) {
        al_env_block_set(block, name, value);
        return true;
    };
    const auto get = [&](std::string_view name) { return al_env_block_get(block, name); };
    // A missing key is no failure: the block then gains only QRV_NAME and QRV.
    return reg_build_environment(true, env, qrv, set, get, flags) != BuildResult::kFailed;
}

std::optional<EnvironmentBlock> al_env_block_copy(std::string_view env, std::string_view qrv, int flags) {
    EnvironmentBlock block = al_env_block_own();
    if (!al_env_block_extend(block, env, qrv, flags)) return std::nullopt;
    return block;
}

// The block must be sorted, as the place is found by binary search. A replaced entry takes the new
// spelling of the name: setting "path" to "/x" turns "PATH=/y" into "path=/x". Further entries
// with an equal name stay behind it, unchanged.
void al_env_block_set(EnvironmentBlock& block, std::string_view name, std::string_view value) {
    std::string setting = std::string(name).append("=").append(value);
    const auto place = std::ranges::lower_bound(block, name, [](std::string_view entry, std::string_view wanted) {
        return al_env_block_cmp_name(entry, wanted) < 0;
    });
    if (place != block.end() && al_env_block_cmp_name(*place, name) == 0) {
        *place = std::move(setting);
    } else {
        block.insert(place, std::move(setting));
    }
}

std::optional<std::string> al_env_block_get(const EnvironmentBlock& block, std::string_view name) {
    const auto setting =
        std::ranges::find_if(block, [&](std::string_view entry) { return al_env_block_cmp_name(entry, name) == 0; });
    if (setting == block.end()) return std::nullopt;
    return std::string(value_of(*setting));
}

std::optional<std::string> al_env_block_value(std::string_view env, std::string_view qrv, std::string_view name,
                                              int flags) {
    // What the registry sets, over this process's variables as they stand. A name that was set stands first among
    // those that compare equal in the block, and of the process's own the one whose text sorts first; a block never
    // holds a name with a '='.
    std::vector<std::pair<std::string, std::string>> set_values;
    const auto place_of = [&](std::string_view wanted) {
        return std::ranges::find_if(set_values, [&](const auto& set) { return names_equal(set.first, wanted); });
    };
    const auto get = [&](std::string_view wanted) -> std::optional<std::string> {
        if (wanted.find('=') != std::string_view::npos) return std::nullopt;
        // Set values hide the process's own. With FOO=a in the process and FOO=%FOO%:b in the
        // registry, the build still reads "a" here and stores "a:b", which the last lookup then
        // returns.
        if (const auto set = place_of(wanted); set != set_values.end()) return set->second;
        return own_value(wanted);
    };
    const auto set = [&](std::string_view wanted, std::string_view value) {
        if (const auto earlier = place_of(wanted); earlier != set_values.end()) {
            *earlier = {std::string(wanted), std::string(value)};
        } else {
            set_values.emplace_back(wanted, value);
        }
        return true;
    };
    // Without a key the lookup goes on, and finds the identity or the process's own variable.
    if (reg_build_environment(true, env, qrv, set, get, flags) == BuildResult::kFailed) return std::nullopt;
    return get(name);
}

}  // namespace tarv
