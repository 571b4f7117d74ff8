#include "env/texts/data_languages.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kAbnormalExit = 3;

struct LanguageTable {
    bool read = false;
    std::vector<DataLanguage> languages;
    int32_t available = -1;
    int32_t current = -1;
    bool labels_used = false;

    bool holds(int32_t index) const { return index >= 0 && index < std::ssize(languages); }
};

LanguageTable& table() {
    static LanguageTable& instance = forgettable(*new LanguageTable);
    return instance;
}

[[noreturn]] void give_up(const std::string& message) {
    log_mesg("user", 0, "%s", message.c_str());
    std::exit(kAbnormalExit);
}

DataLanguage parse_line(std::string_view line, int number) {
    const std::string_view code = line.substr(0, line.find(':'));
    const bool well_formed = !code.empty() && code.size() <= kLanguageCodeLength && line.size() > code.size() + 1 &&
                             std::ranges::all_of(code, [](char c) { return is_letter(c) || c == '_' || c == ' '; });
    if (!well_formed) {
        give_up(
            formatted("Invalid line in data_langs (format=lllll:s) line# %d:[%s]", number, std::string(line).c_str()));
    }
    DataLanguage language{normalized_language_code(code), line[code.size() + 1]};
    if (language.code == kUndeterminedLanguageCode) {
        give_up(formatted("Data Language '%s' not allowed", language.code.c_str()));
    }
    return language;
}

std::vector<DataLanguage> parse_languages(std::string_view contents) {
    std::vector<DataLanguage> languages;
    for (int number = 0; std::string_view line : split_lines(contents)) {
        ++number;
        line = trim_left(line, " \t");
        if (line.starts_with('#')) continue;
        const DataLanguage language = parse_line(line, number);
        if (std::string_view("ba+-").find(language.status) == std::string_view::npos) {
            log_mesg("user", 0, "Invalid status %c at language %s in data_langs", language.status,
                     language.code.c_str());
            continue;
        }
        if (language.status == 'b' && std::ranges::count(languages, 'b', &DataLanguage::status) != 0) {
            give_up("Multiple base data languages defined in data_langs");
        }
        if (std::ranges::count(languages, language.code, &DataLanguage::code) != 0) {
            give_up(formatted("duplicate data language [%s]", language.code.c_str()));
        }
        languages.push_back(language);
    }
    return languages;
}

}  // namespace

std::string normalized_language_code(std::string_view code) {
    const size_t country = std::min(code.find('_'), code.size());
    return padded(to_lower(code.substr(0, country)) + to_upper(code.substr(country)), kLanguageCodeLength);
}

void al_read_data_langs() {
    if (table().read) return;
    const StreamPtr file = al_qrv_path_list("lib/data_langs");
    al_read_data_langs(file ? sread_all(*file).value_or("") : "");
}

void al_read_data_langs(std::string_view contents) {
    table() = {.read = true};
    if (contents.empty()) return;

    std::vector<DataLanguage> languages = parse_languages(contents);
    std::ranges::stable_sort(languages, {}, [](const DataLanguage& l) {
        return l.status == 'b' ? 0 : l.status == 'a' ? 1 : 2;
    });
    if (languages.empty() || languages.front().status != 'b') give_up("no base data language defined");
    const auto available = static_cast<int32_t>(1 + std::ranges::count(languages, 'a', &DataLanguage::status));
    if (available > kUndeterminedLanguage) give_up("too many data languages in data_langs");
    table() = {.read = true, .languages = std::move(languages), .available = available};
}

bool al_data_langs_used() {
    return table().available > 0;
}

std::span<const DataLanguage> al_data_langs() {
    return table().languages;
}

int32_t al_available_lang_count() {
    return table().available;
}

int32_t al_lang_count() {
    return al_data_langs_used() ? static_cast<int32_t>(table().languages.size()) : -1;
}

std::string_view al_lang_code(int32_t index) {
    if (index == kUndeterminedLanguage) return kUndeterminedLanguageCode;
    if (!table().holds(index)) return "<erroneous language index>";
    return table().languages[index].code;
}

std::string_view al_lang_label(int32_t index) {
    if (!table().holds(index) || table().languages[index].label.empty()) return al_lang_code(index);
    return table().languages[index].label;
}

void al_set_lang_label(int32_t index, std::string_view label) {
    if (!table().holds(index)) return;
    table().languages[index].label = padded(label, kLanguageCodeLength);
    table().labels_used = true;
}

bool al_lang_labels_used() {
    return table().labels_used;
}

int32_t al_lang_index(std::string_view code) {
    code = without_trailing_blanks(code);
    const auto matches = [&](int32_t index) {
        return equal_ignoring_case(code, without_trailing_blanks(al_lang_code(index)));
    };
    if (matches(kUndeterminedLanguage)) return kUndeterminedLanguage;
    for (int32_t index = 0; index < table().available; ++index) {
        if (matches(index)) return index;
    }
    return -1;
}

int32_t al_current_lang() {
    return al_data_langs_used() ? table().current : -1;
}

void al_set_current_lang(int32_t index) {
    table().current = index;
}

bool al_set_data_lang(std::string_view code) {
    const int32_t index = al_lang_index(code);
    if (index < 0 || index == kUndeterminedLanguage) return false;
    table().current = index;
    return true;
}

}  // namespace tarv
