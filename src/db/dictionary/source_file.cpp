#include "db/dictionary/source_file.h"

#include <algorithm>
#include <cstdlib>

#include "db/common/names.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kValueOffset = 6;

}  // namespace

int32_t leading_decimal(std::string_view text) {
    return static_cast<int32_t>(std::strtoll(std::string(text).c_str(), nullptr, 10));
}

bool SourceLine::key_is(std::string_view pattern) const {
    return std::ranges::equal(pattern, text.substr(1, pattern.size()),
                              [](char wanted, char found) { return wanted == '.' || wanted == found; });
}

std::string_view SourceLine::value() const {
    return text.substr(std::min(text.size(), kValueOffset));
}

char SourceLine::letter() const {
    return value().empty() ? '\0' : value().front();
}

int32_t SourceLine::integer() const {
    return leading_decimal(value());
}

std::vector<std::string_view> SourceLine::names() const {
    std::vector<std::string_view> names;
    for (size_t slot = 0; slot < value().size(); slot += kFieldNameLength) {
        const std::string_view name = without_trailing_blanks(value().substr(slot, kFieldNameLength));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

SourceFile::SourceFile(std::string name, std::string_view text) : name_(std::move(name)) {
    int number = 0;
    for (const std::string_view line : split_lines(text)) {
        ++number;
        if (const std::string_view content = up_to_nul(line); !content.empty()) lines_.push_back({content, number});
    }
}

std::span<const SourceLine> SourceFile::take_lines(size_t count) {
    const auto taken = std::span(lines_).subspan(next_, std::min(count, lines_.size() - next_));
    next_ += taken.size();
    return taken;
}

std::span<const SourceLine> SourceFile::take_attributes() {
    const auto rest = std::span(lines_).subspan(next_);
    return take_lines(static_cast<size_t>(std::ranges::find_if_not(rest, &SourceLine::is_attribute) - rest.begin()));
}

std::vector<SourceEntry> SourceFile::take_section(char tag) {
    std::vector<SourceEntry> entries;
    while (at(tag)) {
        const SourceLine line = lines_[next_++];
        entries.push_back({line, take_attributes()});
    }
    return entries;
}

void SourceFile::warn_of_unread(std::string_view tags) const {
    const auto rest = std::span(lines_).subspan(next_);
    const auto matters = [tags](const SourceLine& line) { return tags.find(line.tag()) != std::string_view::npos; };
    if (std::ranges::none_of(rest, matters)) return;
    const std::string reason = formatted("tag '%c' is unknown or out of order; the rest is ignored", rest[0].tag());
    log_mesg("DD", kLogWarning, "%s", describe(rest[0].number, reason).c_str());
}

std::string SourceFile::describe(int line, std::string_view reason) const {
    std::string text(trim_right(reason, "\n"));
    return text + (line > 0 ? formatted(" (%s, line %d)", name_.c_str(), line) : " (" + name_ + ")");
}

}  // namespace tarv
