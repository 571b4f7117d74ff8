/*
 * Collects which names each source file uses and writes them out as lines of text. Uses arrive
 * either one at a time or as the arguments of a call, where a language argument can mark the one
 * before it. The map holds one entry for each name, kind and file, so repeated uses give one line.
 */
#include "compiler/symbols/where_used.h"

#include "db/common/names.h"
#include "env/files/paths.h"

namespace tarv::compiler {
namespace {

/// The kind of a parameter that gives the language of the argument before it.
constexpr int kLanguageKind = 'l';

}  // namespace

WhereUsed::Key WhereUsed::key_of(std::string_view name, WhereUsedKind kind) const {
    const bool is_table_variable = name.size() == kTableNameLength + 1 && name.starts_with('t');
    // A table's variable is its name with a "t" in front. Dropping that gives both spellings the
    // same key.
    if (kind == WhereUsedKind::kTable && is_table_variable) name.remove_prefix(1);
    return {std::string(name), kind, diagnostics_.position().path()};
}

void WhereUsed::add_where_used(std::string_view name, WhereUsedKind kind) {
    if (!(levels_ & level_bit(static_cast<int>(kind)))) return;
    if (al_base_name(diagnostics_.position().path()).starts_with("zuv_")) return;
    // try_emplace leaves an existing entry alone, so a later use does not clear a language mark
    // already set.
    depends_on_language_.try_emplace(key_of(name, kind), false);
}

void WhereUsed::add_argument(std::optional<std::string_view> name, int kind) {
    if (levels_ == 0) return;
    // Taking the previous argument out on every call means that a language argument counts only
    // directly after the one it belongs to.
    const std::optional<Key> previous = std::exchange(previous_argument_, std::nullopt);
    // The lookup fails when the level mask or the file name kept the previous argument out of the
    // map.
    if (kind == kLanguageKind && previous && depends_on_language_.contains(*previous)) {
        depends_on_language_[*previous] = true;
    } else if (name) {
        add_where_used(*name, static_cast<WhereUsedKind>(kind));
        previous_argument_ = key_of(*name, static_cast<WhereUsedKind>(kind));
    }
}

std::string WhereUsed::text() const {
    std::string includes;
    std::string others;
    for (const auto& [key, depends_on_language] : depends_on_language_) {
        const auto& [name, kind, file] = key;
        const std::string line = formatted("%s|%d|%s", file.c_str(), static_cast<int>(kind), name.c_str());
        // Includes are gathered apart so that they come first; within each group the map's order
        // holds, by name, then kind, then file.
        if (kind != WhereUsedKind::kInclude) {
            others += line + (depends_on_language ? "|lang\n" : "\n");
        } else if (!name.empty()) {
            includes += line + '\n';
        }
    }
    return includes + others;
}

}  // namespace tarv::compiler
