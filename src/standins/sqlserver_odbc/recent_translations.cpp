#include "standins/sqlserver_odbc/recent_translations.h"

#include <mutex>

#include "util/strings.h"

namespace tarv::sqlserver_odbc {
namespace {

/// Enough for the statements of a layer's operations; the texts of queries come and go.
constexpr size_t kKeptTexts = 256;

struct RecentTranslations {
    std::mutex guard;
    StringMap<Translation> by_text;
};

RecentTranslations& recent() {
    // Not destroyed at exit, as a host may end while a connection still prepares.
    static auto& instance = *new RecentTranslations;
    return instance;
}

/// A statement of administration may show the server's settings of the moment, and may hold a password; a query of
/// the server's properties holds them as they are now.
bool may_be_kept(const std::variant<Translation, Refusal>& translated) {
    const auto* translation = std::get_if<Translation>(&translated);
    return translation && translation->verb != Verb::kAdminister && !translation->holds_password &&
           !translation->of_the_moment;
}

}  // namespace

std::variant<Translation, Refusal> recent_translation(std::string_view sql) {
    RecentTranslations& kept = recent();
    {
        const std::lock_guard lock(kept.guard);
        if (const auto found = kept.by_text.find(sql); found != kept.by_text.end()) return found->second;
    }
    std::variant<Translation, Refusal> translated = translate(sql);
    if (!may_be_kept(translated)) return translated;
    const std::lock_guard lock(kept.guard);
    if (kept.by_text.size() >= kKeptTexts) kept.by_text.clear();
    kept.by_text.emplace(sql, std::get<Translation>(translated));
    return translated;
}

}  // namespace tarv::sqlserver_odbc
