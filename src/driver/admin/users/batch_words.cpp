#include "driver/admin/users/batch_words.h"

#include "driver/admin/users/options.h"

namespace tarv::dba {

std::optional<std::vector<std::string_view>> batch_words(std::string_view line) {
    constexpr char kSeparator = '\x01';
    if (line.size() > kLongestBatchLine) return std::nullopt;
    std::vector<std::string_view> words;
    size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos) return words;
    while (at <= line.size()) {
        const size_t end = std::min(line.find_first_of(std::string_view(" \x01", 2), at), line.size());
        if (end - at > kLongestBatchWord || words.size() == kMostBatchWords) return std::nullopt;
        words.push_back(line.substr(at, end - at));
        if (end == line.size()) break;
        // After a blank the next word begins at once, so a line that ends in one ends in an empty word.
        at = end + (line[end] == kSeparator ? 2 : 1);
    }
    return words;
}

namespace {

bool is_secret(char letter) {
    return letter == 'p' || letter == 'P' || letter == 'o' || letter == 'i';
}

/// Replaces the value of the option `letter`, which begins at `value` in `shown`.
void hide(std::string& shown, char letter, size_t value, size_t length) {
    if (is_secret(letter)) {
        shown.replace(value, length, kHidden);
    } else if (letter == 'O') {
        shown.replace(value, length, hidden_env_list(std::string_view(shown).substr(value, length)));
    }
}

}  // namespace

std::string hidden_batch_line(std::string_view line) {
    // The words are cut as they are when the line runs; a line that does not run shows only what cannot be a secret.
    std::string shown(line);
    const auto words = batch_words(line.substr(0, std::min(line.size(), kLongestBatchLine)));
    if (!words) {
        const size_t first = line.find_first_not_of(' ');
        return first == std::string_view::npos ? shown : std::string(line.substr(0, first)).append(kHidden);
    }
    // Right to left, so that the offsets of the words before stay.
    struct Value {
        char letter;
        size_t offset, length;
    };
    std::vector<Value> values;
    // As the options are read: a value that begins with '-' is none, and is read as options, except a password's.
    const auto counts = [](char letter, std::string_view value) {
        return is_secret(letter) || letter == 'b' || letter == 'q' || !value.starts_with('-');
    };
    for (size_t index = 0; index < words->size(); ++index) {
        const std::string_view word = (*words)[index];
        if (word.size() < 2 || word[0] != '-') continue;
        for (size_t at = 1; at < word.size(); ++at) {
            if (!takes_value(word[at])) continue;
            const char letter = word[at];
            if (at + 1 < word.size()) {
                const std::string_view attached = word.substr(at + 1);
                if (!counts(letter, attached)) {
                    ++at;  // the '-', after which the letters are options again
                    continue;
                }
                values.push_back({letter, static_cast<size_t>(attached.data() - line.data()), attached.size()});
            } else if (index + 1 < words->size() && counts(letter, (*words)[index + 1])) {
                const std::string_view next = (*words)[++index];
                values.push_back({letter, static_cast<size_t>(next.data() - line.data()), next.size()});
            }
            break;
        }
    }
    for (auto value = values.rbegin(); value != values.rend(); ++value)
        hide(shown, value->letter, value->offset, value->length);
    return shown;
}

std::string hidden_env_list(std::string_view list) {
    std::string shown;
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string_view piece = list.substr(start, end - start);
        const size_t equals = piece.find('=');
        shown.append(equals == std::string_view::npos ? piece : piece.substr(0, equals + 1));
        if (equals != std::string_view::npos) shown.append(kHidden);
        if (end == list.size()) break;
        shown.push_back(',');
        start = end + 1;
    }
    return shown;
}

std::vector<std::string_view> env_list_pieces(std::string_view list) {
    std::vector<std::string_view> pieces;
    for (size_t start = 0; start < list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        if (end == start) break;
        pieces.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string hidden_info_line(std::string_view line, size_t password_field) {
    size_t start = 0;
    for (size_t field = 0; field < password_field; ++field) {
        start = line.find(':', start);
        if (start == std::string_view::npos) return std::string(line);
        ++start;
    }
    // An enciphered password may hold colons; the group, which follows it, holds none.
    size_t end = line.size();
    while (end > start && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
    if (password_field == 2) {
        const size_t group = line.rfind(':', end);
        end = group == std::string_view::npos || group < start ? end : group;
    }
    return std::string(line.substr(0, start)).append(kHidden).append(line.substr(end));
}

}  // namespace tarv::dba
