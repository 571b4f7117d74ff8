#include "programs/gorvand/command_file.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "env/streams/stream.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kBlanks = " \t";

/// Any other line that begins with '#' names a session.
bool is_directive(std::string_view line) {
    return line.starts_with("#d") || line.starts_with("#e") || line.starts_with("#i");
}

}  // namespace

std::optional<int> cmdfile_count_lines(const std::string& name) {
    const StreamPtr file = sopen(name, "rt");
    if (!file) return std::nullopt;
    int lines = 0;
    char chunk[kStreamBufferSize];
    for (int64_t count; (count = sread(chunk, sizeof chunk, *file)) > 0;) {
        lines += static_cast<int>(std::count(chunk, chunk + count, '\n'));
    }
    return lines;
}

std::string_view take_word(std::string_view& rest) {
    rest = trim_left(rest, kBlanks);
    const std::string_view word = rest.substr(0, rest.find_first_of(kBlanks));
    rest.remove_prefix(word.size());
    return word;
}

int32_t leading_number(std::string_view text) {
    return static_cast<int32_t>(std::strtoll(std::string(text).c_str(), nullptr, 10));
}

std::optional<std::string_view> CommandFile::cmdfile_next_line() {
    if (!peek()) return std::nullopt;
    next_.reset();
    current_.swap(line_);
    return current_;
}

std::optional<std::string_view> CommandFile::cmdfile_follow_line(char kind) {
    if (!peek().value_or("").starts_with(kind)) return std::nullopt;
    return cmdfile_next_line()->substr(1);
}

std::optional<std::string_view> CommandFile::peek() {
    while (!next_ && !faulty_ && read_line()) {
        const std::string_view line = line_;
        if (line.starts_with('*')) {
            log_.print("\n%s", std::string(line).c_str());
        } else if (is_directive(line)) {
            const char* const complaint = obey(line.substr(1));
            faulty_ = complaint != nullptr;
            if (complaint) std::fputs(complaint, stderr);
        } else if (!trim(line).empty() && condition_.value_or(transactions_) == transactions_) {
            next_ = line;
        }
    }
    return next_;
}

bool CommandFile::read_line() {
    if (at_end_) return false;
    if (!sgets(line_, *file_, kMaxLineLength + 1)) {
        faulty_ = file_->failed();
        return false;
    }
    ++line_number_;
    if (const size_t nul = line_.find('\0'); nul != std::string::npos) {
        line_.resize(nul);
        at_end_ = true;
    } else if (line_.size() > kMaxLineLength) {
        refusal_ = formatted("\nLine %d of the command file is longer than %zu bytes.\n", line_number_, kMaxLineLength);
        return false;
    }
    return true;
}

const char* CommandFile::obey(std::string_view directive) {
    std::vector<std::string_view> words{take_word(directive)};
    if (words[0] == "define") {
        words.push_back(take_word(directive));
        words.push_back(take_word(directive));
        if (words[1] != "TRANSACTIONS") return "\nIllegal define option.\n";
        if (words[2] != "ON" && words[2] != "OFF") return "\nIllegal TRANSACTION option.\n";
        transactions_ = words[2] == "ON";
    } else if (words[0] == "ifdef" || words[0] == "ifndef") {
        words.push_back(take_word(directive));
        condition_ = words[0] == "ifdef";
    } else if (words[0] == "else") {
        condition_ = !condition_.value_or(false);
    } else if (words[0] == "endif") {
        condition_.reset();
    } else {
        return "\nIllegal '#' option.\n";
    }
    log_.print("\n#%s", join(words, " ").c_str());
    return nullptr;
}

}  // namespace tarv
