#include "env/trace/trace_selection.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>

#include "util/strings.h"

namespace tarv {
namespace {

using Area = TraceSelection::Area;
constexpr int32_t kOff = TraceSelection::kOff;

constexpr std::array<std::string_view, kTraceAreaCount> kAreaWords{"proc", "sess", "retry", "trans", "sql"};
constexpr std::string_view kOtherKeywords[] = {"log", "logfile", "th", "threshold", "s", "state"};
/// A built-in selection: the areas that it names, with their masks and thresholds.
struct TableEntry {
    TraceArea area;
    Area setting;
};
constexpr TableEntry kDefaults[] = {{kTraceSession, {01}}, {kTraceTransaction, {}}, {kTraceSql, {011, 1'000'000}}};
constexpr TableEntry kOffTable[] = {
    {kTraceProcess, {}}, {kTraceSession, {}}, {kTraceRetry, {}}, {kTraceTransaction, {}}, {kTraceSql, {}}};

/// Off for an area that the default table does not name.
int32_t default_threshold(size_t area) {
    const auto* entry = std::ranges::find(kDefaults, area, &TableEntry::area);
    return entry == std::end(kDefaults) ? kOff : entry->setting.threshold;
}

void change_mask(Area& area, char operation, uint32_t bits) {
    area.mask = operation == '+' ? area.mask | bits : operation == '-' ? area.mask & ~bits : bits;
}

/// '+' traces more and '-' less; as an unsigned number, "off" is the highest threshold.
void change_threshold(Area& area, char operation, int32_t threshold) {
    const uint32_t old = area.threshold, given = threshold;
    area.threshold = static_cast<int32_t>(operation == '+'   ? std::min(old, given)
                                          : operation == '-' ? std::max(old, given)
                                                             : given);
}

class SelectionParser {
public:
    SelectionParser(std::string_view text, char separator, TraceSelection& selection,
                    const TraceSelection::Listener& listener)
        : rest_(text), blanks_(std::string(kWhiteSpace) + separator), areas_(selection.areas), listener_(listener) {}

    void parse() {
        while (!peek().empty() && statement()) {
        }
    }

private:
    bool statement() {
        if (take("log") || take("logfile")) return file_name();
        if (const auto text = quoted()) {
            listener_.text(*text);
            return true;
        }
        operation_ = take("+") ? '+' : take("-") ? '-' : '=';
        if (operation_ == '=') take("=");

        if (take("default")) return apply_table(kDefaults);
        if (take("off")) return apply_table(kOffTable);
        if (take("all")) return settings(0, kTraceAreaCount);
        if (take("t") || take("type")) {
            const auto area = number();
            return area && (*area >= 0 && *area < std::ssize(areas_) ? settings(*area, 1) : settings(0, 0));
        }
        const std::string_view name = next();
        if (const auto word = std::ranges::find(kAreaWords, name); word != kAreaWords.end()) {
            return settings(word - kAreaWords.begin(), 1);
        }
        return !name.empty() && is_letter(name[0]) && std::ranges::count(kOtherKeywords, name) == 0;
    }

    /// A quoted name may be empty: the trace then goes to standard output.
    bool file_name() {
        std::optional<std::string> name = quoted();
        if (!name && !peek().empty()) name = consume(rest_.find_first_of(blanks_));
        if (name) listener_.log_file(*name);
        return name.has_value();
    }

    /// Each entry is a mask and a threshold setting; '=' first clears what the table does not name.
    bool apply_table(std::span<const TableEntry> table) {
        if (operation_ == '=') areas_.fill({});
        for (const auto& [area, setting] : table) {
            change_mask(areas_[area], operation_, setting.mask);
            change_threshold(areas_[area], operation_, setting.threshold);
        }
        return true;
    }

    /// At least one mask or threshold, for `count` areas.
    bool settings(size_t first, size_t count) {
        for (bool any = false;; any = true) {
            if (take("th") || take("threshold")) {
                if (!threshold(first, count)) return false;
                continue;
            }
            const bool announced = take("s") || take("state");
            const auto mask = number();
            if (!mask) return any && !announced;
            for (Area& area : std::span(areas_).subspan(first, count))
                change_mask(area, operation_, static_cast<uint32_t>(*mask));
        }
    }

    bool threshold(size_t first, size_t count) {
        const bool by_default = take("default");
        double seconds = -1;
        if (!by_default && !take("off")) {
            if (!is_number(peek())) return false;
            seconds = std::strtod(std::string(next()).c_str(), nullptr);
        }
        const int32_t given =
            seconds < 0 ? kOff : static_cast<int32_t>(std::min<double>(seconds * 1e6 + 0.5, INT32_MAX));
        for (size_t i = first; i < first + count; ++i)
            change_threshold(areas_[i], operation_, by_default ? default_threshold(i) : given);
        return true;
    }

    std::optional<int64_t> number() {
        if (!is_number(peek()) || peek().find('.') != std::string_view::npos) return std::nullopt;
        return std::strtoll(std::string(next()).c_str(), nullptr, 0);
    }

    std::optional<std::string> quoted() {
        const std::string_view quote = peek();
        if (quote != "\"" && quote != "'") return std::nullopt;
        for (size_t at = 1; at < rest_.size(); at += rest_[at] == '\\' ? 2 : 1) {
            if (rest_[at] == quote[0]) return std::string(consume(at + 1).substr(1, at - 1));
        }
        return std::nullopt;
    }

    static bool is_number(std::string_view text) {
        if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
        if (text.starts_with('.')) text.remove_prefix(1);
        return !text.empty() && is_digit(text[0]);
    }

    /// The next number, name or other character.
    std::string_view peek() {
        rest_ = trim_left(rest_, blanks_);
        if (rest_.starts_with("0x")) return rest_.substr(0, rest_.find_first_not_of("0123456789abcdefABCDEF", 2));
        if (is_number(rest_)) return rest_.substr(0, rest_.find_first_not_of("0123456789.", 1));
        if (rest_.empty() || !is_letter(rest_[0])) return rest_.substr(0, 1);
        return {rest_.begin(), std::ranges::find_if_not(rest_, [](char c) { return is_letter(c) || is_digit(c); })};
    }

    std::string_view consume(size_t length) {
        const std::string_view taken = rest_.substr(0, length);
        rest_.remove_prefix(taken.size());
        return taken;
    }

    std::string_view next() { return consume(peek().size()); }
    bool take(std::string_view token) { return peek() == token && !next().empty(); }

    std::string_view rest_;
    std::string blanks_;
    std::array<Area, kTraceAreaCount>& areas_;
    const TraceSelection::Listener& listener_;
    char operation_ = '=';
};

}  // namespace

void TraceSelection::apply(std::string_view statements, char separator, const Listener& listener) {
    SelectionParser(statements, separator, *this, listener).parse();
}

std::string TraceSelection::text() const {
    std::string text = "all 0";
    for (size_t i = kTraceSession; i < areas.size(); ++i) {
        if (areas[i].mask == 0) continue;
        text += formatted(" %s %#o th ", kAreaWords[i].data(), areas[i].mask);
        const std::string seconds = formatted("%f", areas[i].threshold / 1e6);
        text += areas[i].threshold < 0 ? "off" : trim_right(trim_right(seconds, "0"), ".");
    }
    return text;
}

}  // namespace tarv
