#include "platform/registry.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>

#include "platform/account.h"
#include "platform/file.h"
#include "platform/kept_registry.h"
#include "platform/process.h"

// A hive file has a line [KEY] for each key, followed by its values:
//
//     name=text:any text
//     name=expand:%QRV%/bin
//     name=dword:17
//     name=qword:17
//     name=list:first|second|
//
// A character that would end a name, an item or the line is written as '^' and two hexadecimal digits.

namespace tarv::platform {

namespace {

constexpr char kKeySeparator = '\\';
constexpr char kEscape = '^';
constexpr char kItemEnd = '|';
constexpr std::string_view kNameSpecials = "=[#";
constexpr std::string_view kTypeNames[] = {"text", "expand", "dword", "qword", "list"};
static_assert(std::size(kTypeNames) == std::variant_size_v<RegistryData>);

constexpr char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string folded(std::string_view name) {
    std::string result(name);
    for (char& c : result) c = folded(c);
    return result;
}

/// Compared as their folded forms, without making them: a start looks up and sets a value by name at each line.
auto named(std::string_view name) {
    return [name](const RegistryValue& value) {
        return std::ranges::equal(value.name, name, [](char a, char b) { return folded(a) == folded(b); });
    };
}

std::string escaped(std::string_view text, std::string_view specials = {}) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string result;
    for (const unsigned char c : text) {
        if (c < ' ' || c == kEscape || specials.find(c) != std::string_view::npos) {
            result += {kEscape, kDigits[c >> 4], kDigits[c & 0xf]};
        } else {
            result += c;
        }
    }
    return result;
}

template <class Number>
std::optional<Number> parse_number(std::string_view text, int base) {
    Number number;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), number, base);
    if (error != std::errc() || end != text.end()) return std::nullopt;
    return number;
}

std::string unescaped(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // What comes before the next escape goes as it is.
        const size_t plain = std::min(text.find(kEscape, i), text.size());
        result.append(text.substr(i, plain - i));
        if ((i = plain) == text.size()) break;
        const bool is_escape = i + 2 < text.size();
        const auto code = is_escape ? parse_number<uint8_t>(text.substr(i + 1, 2), 16) : std::nullopt;
        result += code ? static_cast<char>(*code) : text[i];
        if (code) i += 2;
    }
    return result;
}

/// Takes the text before `separator`, and the separator, off the front of `rest`.
std::string_view take_until(std::string_view& rest, char separator) {
    const std::string_view taken = rest.substr(0, rest.find(separator));
    rest.remove_prefix(std::min(taken.size() + 1, rest.size()));
    return taken;
}

struct DataWriter {
    std::string operator()(const std::string& text) const { return escaped(text); }
    std::string operator()(const ExpandableText& value) const { return escaped(value.text); }
    std::string operator()(uint64_t number) const { return std::to_string(number); }
    std::string operator()(const std::vector<std::string>& items) const {
        std::string text;
        for (const std::string& item : items) text += escaped(item, {&kItemEnd, 1}) + kItemEnd;
        return text;
    }
};

template <class Number>
std::optional<RegistryData> parse_number_data(std::string_view text) {
    const auto number =
        text.starts_with("0x") ? parse_number<Number>(text.substr(2), 16) : parse_number<Number>(text, 10);
    if (!number) return std::nullopt;
    return *number;
}

std::optional<RegistryData> parse_data(std::string_view text) {
    const std::string_view type = take_until(text, ':');
    if (type == "text") return unescaped(text);
    if (type == "expand") return ExpandableText{unescaped(text)};
    if (type == "dword") return parse_number_data<uint32_t>(text);
    if (type == "qword") return parse_number_data<uint64_t>(text);
    if (type != "list") return std::nullopt;

    std::vector<std::string> items;
    while (!text.empty()) items.push_back(unescaped(take_until(text, kItemEnd)));
    return items;
}

std::string hive_directory(Hive hive) {
    const char* chosen = get_variable("TARV_REGISTRY");
    if (chosen && *chosen) return chosen;
    if (hive != Hive::kUser) return "/etc/tarv";
    const auto account = current_account();
    return (account ? account->home : "") + "/.config/tarv";
}

}  // namespace

std::optional<RegistryTree> RegistryTree::parse(std::string_view text) {
    RegistryTree tree;
    std::optional<std::string> key;
    while (!text.empty()) {
        std::string_view line = take_until(text, '\n');
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with('#')) continue;

        if (line.starts_with('[') && line.ends_with(']')) {
            key = unescaped(line.substr(1, line.size() - 2));
            tree.create_key(*key);
            continue;
        }
        const std::string name = unescaped(take_until(line, '='));
        auto data = parse_data(line);
        if (!key || !data) return std::nullopt;
        tree.set(*key, name, std::move(*data));
    }
    return tree;
}

std::string RegistryTree::to_text() const {
    std::string text;
    for (const auto& [_, key] : keys_) {
        text += '[' + escaped(key.path) + "]\n";
        for (const auto& [name, data] : key.values) {
            text += escaped(name, kNameSpecials) + '=';
            text += kTypeNames[data.index()];
            text += ':' + std::visit(DataWriter(), data) + '\n';
        }
        text += '\n';
    }
    return text;
}

bool RegistryTree::has_key(std::string_view key) const {
    return keys_.contains(folded(key));
}

std::vector<std::string> RegistryTree::subkeys(std::string_view key) const {
    const std::string prefix = key.empty() ? "" : folded(key) + kKeySeparator;
    std::vector<std::string> names;
    for (auto below = keys_.lower_bound(prefix); below != keys_.end() && below->first.starts_with(prefix); ++below) {
        std::string name = below->second.path.substr(prefix.size());
        if (name.find(kKeySeparator) == std::string::npos) names.push_back(std::move(name));
    }
    return names;
}

std::vector<RegistryValue> RegistryTree::values(std::string_view key) const {
    const auto found = keys_.find(folded(key));
    return found == keys_.end() ? std::vector<RegistryValue>() : found->second.values;
}

const RegistryData* RegistryTree::find(std::string_view key, std::string_view name) const {
    const auto found = keys_.find(folded(key));
    if (found == keys_.end()) return nullptr;
    const auto value = std::ranges::find_if(found->second.values, named(name));
    return value == found->second.values.end() ? nullptr : &value->data;
}

void RegistryTree::create_key(std::string_view key) {
    if (!keys_.try_emplace(folded(key), Key{std::string(key)}).second) return;
    if (const size_t separator = key.rfind(kKeySeparator); separator != std::string_view::npos) {
        create_key(key.substr(0, separator));
    }
}

void RegistryTree::set(std::string_view key, std::string_view name, RegistryData data) {
    create_key(key);
    auto& values = keys_[folded(key)].values;
    if (const auto value = std::ranges::find_if(values, named(name)); value != values.end()) {
        value->data = std::move(data);
    } else {
        values.push_back({std::string(name), std::move(data)});
    }
}

bool RegistryTree::remove_value(std::string_view key, std::string_view name) {
    const auto found = keys_.find(folded(key));
    return found != keys_.end() && std::erase_if(found->second.values, named(name)) > 0;
}

bool RegistryTree::remove_key(std::string_view key) {
    const std::string prefix = folded(key) + kKeySeparator;
    std::erase_if(keys_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
    return keys_.erase(folded(key)) > 0;
}

std::string registry_path(Hive hive) {
    const std::string directory = hive_directory(hive);
    switch (hive) {
        case Hive::kMachine: return directory + "/machine";
        case Hive::kMachine32: return directory + "/machine32";
        case Hive::kUser: break;
    }
    return directory + "/user." + std::to_string(current_user_id());
}

namespace {

/// The hives as last read. A program's start asks for values of the machine's hive several times; a hive whose file
/// is still the one read is not read and parsed again. A file changed in the second in which it was read may be
/// changed again with nothing in its status to tell, so such a file is not kept.
class ReadHives {
public:
    Result<std::shared_ptr<const RegistryTree>> read(const std::string& path) {
        if (const auto kept = kept_status(path)) {
            const auto status = file_status(path);
            if (!status) {
                if (status.error().number == ENOENT) return empty_tree();
                return status.error();
            }
            const std::lock_guard lock(mutex_);
            if (const auto still = hives_.find(path); still != hives_.end() && unchanged(still->second.status, *status))
                return still->second.tree;
        }
        return read_anew(path);
    }

private:
    struct Kept {
        FileStatus status;
        std::shared_ptr<const RegistryTree> tree;
    };

    static std::shared_ptr<const RegistryTree> empty_tree() {
        static const auto empty = std::make_shared<const RegistryTree>();
        return empty;
    }

    std::optional<FileStatus> kept_status(const std::string& path) {
        const std::lock_guard lock(mutex_);
        const auto kept = hives_.find(path);
        if (kept == hives_.end()) return std::nullopt;
        return kept->second.status;
    }

    static bool unchanged(const FileStatus& kept, const FileStatus& now) {
        return kept.is_same_file(now) && kept.size == now.size && kept.modified == now.modified &&
               kept.modified_ns == now.modified_ns && kept.changed == now.changed;
    }

    Result<std::shared_ptr<const RegistryTree>> read_anew(const std::string& path) {
        const auto file = open_file(path);
        if (!file) {
            if (file.error().number == ENOENT) return empty_tree();
            return file.error();
        }
        const auto status = file_status(file->number());
        if (!status) return status.error();
        const auto text = read_to_end(file->number());
        if (!text) return text.error();
        auto parsed = RegistryTree::parse(*text);
        if (!parsed) return Error{EILSEQ};
        auto tree = std::make_shared<const RegistryTree>(std::move(*parsed));

        const std::lock_guard lock(mutex_);
        const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        if (status->modified < now && status->changed < now && status->size == static_cast<int64_t>(text->size()))
            hives_.insert_or_assign(path, Kept{*status, tree});
        else
            hives_.erase(path);
        return tree;
    }

    std::mutex mutex_;
    std::map<std::string, Kept> hives_;
};

ReadHives& read_hives() {
    static ReadHives hives;
    return hives;
}

}  // namespace

Result<std::shared_ptr<const RegistryTree>> read_registry_kept(Hive hive) {
    return read_hives().read(registry_path(hive));
}

Result<RegistryTree> read_registry(Hive hive) {
    const auto kept = read_registry_kept(hive);
    if (!kept) return kept.error();
    return RegistryTree(**kept);
}

Status update_registry(Hive hive, const std::function<Status(RegistryTree&)>& change) {
    if (const Status made = make_directories(hive_directory(hive)); !made) return made;

    // The hive itself cannot carry the lock, since it is replaced.
    const std::string path = registry_path(hive);
    const auto lock = open_file(path + ".lock", {.access = Access::kWrite, .create = true});
    if (!lock) return lock.error();
    std::ignore = set_permissions(lock->number(), kFilePermissions);
    if (const Status locked = lock_region(lock->number(), LockType::kExclusive, {}, LockWait::kWait); !locked)
        return locked;

    auto tree = read_registry(hive);
    if (!tree) return tree.error();
    if (const Status changed = change(*tree); !changed) return changed;
    return replace_file(path, tree->to_text());
}

bool may_write_registry(Hive hive) {
    std::string directory = hive_directory(hive);
    while (!file_exists(directory) && directory.find('/', 1) != std::string::npos)
        directory.erase(directory.rfind('/'));
    return static_cast<bool>(check_access(directory, kMayWrite));
}

}  // namespace tarv::platform
