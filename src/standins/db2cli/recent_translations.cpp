#include "standins/db2cli/recent_translations.h"

#include <mutex>

#include "util/strings.h"

namespace tarv::db2cli {
namespace {

/// Enough for the statements of a session's cursors; the texts of queries come and go.
constexpr size_t kKeptTexts = 256;

struct RecentTranslations {
    std::mutex guard;
    StringMap<std::shared_ptr<const Translation>> by_text;
};

RecentTranslations& recent() {
    // Not destroyed at exit, as a host may end while a connection still prepares.
    static auto& instance = *new RecentTranslations;
    return instance;
}

bool may_be_kept(const Translation& translation) {
    using Kind = Translation::Kind;
    return translation.kind == Kind::kQuery || translation.kind == Kind::kInsert || translation.kind == Kind::kChange ||
           translation.kind == Kind::kAppend || translation.kind == Kind::kFreeLocator;
}

}  // namespace

std::shared_ptr<const Translation> recent_translation(std::string_view sql) {
    RecentTranslations& kept = recent();
    {
        const std::lock_guard lock(kept.guard);
        if (const auto found = kept.by_text.find(sql); found != kept.by_text.end()) return found->second;
    }
    std::optional<Translation> translated = translate(sql);
    if (!translated) return nullptr;
    auto shared = std::make_shared<const Translation>(std::move(*translated));
    if (!may_be_kept(*shared)) return shared;
    const std::lock_guard lock(kept.guard);
    if (kept.by_text.size() >= kKeptTexts) kept.by_text.clear();
    kept.by_text.emplace(sql, shared);
    return shared;
}

}  // namespace tarv::db2cli
