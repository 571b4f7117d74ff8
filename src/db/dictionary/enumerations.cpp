/*
 * Translates between the values of enumerated domains and their texts and keywords. Texts depend
 * on a language, so both text directions first pick a list with get_enum_def, while constants and
 * ranges use the domain's first list. The domain type then decides: a set is handled bit by bit,
 * another enumeration as one whole value. The conversions to a number give 0 on failure, which a
 * caller can't tell from an element whose value is 0.
 */
#include "db/dictionary/enumerations.h"

#include <algorithm>
#include <vector>

#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/user_record.h"
#include "text/case.h"
#include "text/char_tables.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr char kSetSeparator = '/';

using Elements = std::span<const qpd_enum_element>;

enum class TextMatch { kNone, kPrefix, kEqual };

// Counts how many of the two views ran out at the first difference; the enumerators are ordered to
// fit that count. "open" and "opal" differ inside both, giving 0, kNone; "open" and "op" exhaust
// one, giving 1, kPrefix; equal texts give 2, kEqual.
TextMatch qpd_text_match(std::string_view text, std::string_view pattern, bool fold) {
    const auto folded = [fold](unsigned char c) { return fold ? TSSsb_tolower(c) : c; };
    const auto [in_text, in_pattern] = std::ranges::mismatch(text, pattern, {}, folded, folded);
    const int ended = (in_text == text.end()) + (in_pattern == pattern.end());
    return static_cast<TextMatch>(ended);
}

// An exact match wins even when it comes after a partial one: with "Closed early" listed before
// "Closed", the text "Closed" gives the second. Among partial matches the first in the list wins.
const qpd_enum_element* find_by_beginning(Elements elements, std::string_view text, bool fold) {
    const qpd_enum_element* first_partial = nullptr;
    for (const qpd_enum_element& element : elements) {
        const TextMatch match = qpd_text_match(element.text, text, fold);
        if (match == TextMatch::kEqual) return &element;
        if (match == TextMatch::kPrefix && !first_partial) first_partial = &element;
    }
    return first_partial;
}

const qpd_enum_element* find_by_word(Elements elements, std::string_view text, bool fold) {
    const auto folded = [fold](std::string_view t) { return fold ? with_case(t, LetterCase::kLower) : std::string(t); };
    const std::string word = folded(text);
    // An empty word would be found at position 0 of the first element and so select it.
    if (word.empty()) return nullptr;
    const auto found = std::ranges::find_if(elements, [&](const qpd_enum_element& element) {
        const std::string candidate = folded(element.text);
        const size_t position = candidate.find(word);
        return position == 0 || (position != std::string::npos && candidate[position - 1] == ' ');
    });
    return found != elements.end() ? &*found : nullptr;
}

// Tries the strictest reading first: beginnings in the given case, then in either case, then words
// in the same two ways. The elements are filtered before the search, so a forbidden element can't
// hide a permitted one that matches less well.
int32_t enum_value_of_text(Elements all, std::string_view text, std::string_view allowed) {
    std::vector<qpd_enum_element> elements;
    std::ranges::copy_if(all, std::back_inserter(elements), [allowed](const qpd_enum_element& element) {
        return allowed.empty() || allowed.find(static_cast<char>(element.value)) != std::string_view::npos;
    });
    for (const auto find : {find_by_beginning, find_by_word}) {
        for (const bool fold : {false, true}) {
            if (const qpd_enum_element* const element = find(elements, text, fold)) return element->value;
        }
    }
    return 0;
}

int32_t set_value_of_text(Elements elements, std::string_view text) {
    int32_t bits = 0;
    for (const std::string_view piece : split(text, kSetSeparator)) {
        for (const qpd_enum_element& element : elements) {
            // A piece sets the bits of every element that it begins, and an unknown piece adds
            // nothing. An empty piece has to be skipped, since each text starts with it and all
            // bits would be set.
            if (!piece.empty() && element.text.starts_with(piece)) bits |= element.value;
        }
    }
    return bits;
}

int32_t all_bits(Elements elements) {
    int32_t bits = 0;
    for (const qpd_enum_element& element : elements) bits |= element.value;
    return bits;
}

std::optional<std::string> set_text(Elements elements, int32_t value) {
    // A bit that no element covers makes the whole value invalid: with elements 1, 2 and 4, the
    // value 9 leaves 8 over. The value 0 passes and names no elements.
    if (value & ~all_bits(elements)) return std::nullopt;
    std::vector<std::string_view> texts;
    for (const qpd_enum_element& element : elements) {
        if (element.value & value) texts.push_back(element.text);
    }
    return join(texts, {&kSetSeparator, 1});
}

Elements first_elements(const qpd_domain& domain) {
    return domain.languages.empty() ? Elements() : domain.languages.front().elements;
}

}  // namespace

const qpd_enum_lang* get_enum_def(const qpd_domain& domain, char language) {
    const auto found = std::ranges::find(domain.languages, language, &qpd_enum_lang::language);
    if (found != domain.languages.end()) return &*found;
    log_mesg("get_enum_def", 0, "Language %c error in domain '%s'", language, domain.qualified_name().c_str());
    return nullptr;
}

std::optional<std::string> qpd_get_enum_texts(const qpd_domain& domain, int32_t value, std::optional<char> language) {
    const qpd_enum_lang* const list = get_enum_def(domain, language.value_or(user_record().language));
    if (!list) return std::nullopt;
    if (domain.type == QDM_BSET) return set_text(list->elements, value);
    // A file written by hand need not list its elements in order.
    const auto found = std::ranges::find(list->elements, value, &qpd_enum_element::value);
    return found != list->elements.end() ? std::optional<std::string>(found->text) : std::nullopt;
}

int32_t qpd_enum_value_of_text(const qpd_domain& domain, std::string_view text, std::string_view allowed) {
    const qpd_enum_lang* const list = get_enum_def(domain, user_record().language);
    if (!list) return 0;
    return domain.type == QDM_BSET ? set_value_of_text(list->elements, text)
                                   : enum_value_of_text(list->elements, text, allowed);
}

int32_t qpd_enum_value_of_keyword(const qpd_enum_lang& list, std::string_view keyword) {
    const auto found = std::ranges::find(list.elements, keyword, &qpd_enum_element::keyword);
    return found != list.elements.end() ? found->value : 0;
}

const qpd_domain* qpd_find_domain(std::string_view constant, int32_t* value) {
    std::string_view name = constant;
    const qpd_domain* domain = nullptr;
    // Cuts the name at its last point until a loaded domain fits, so "a.b.c" is tried as "a.b" and
    // then as "a". The keyword is all that follows the domain's name, here "c" or "b.c".
    while (!domain) {
        const size_t point = name.rfind('.');
        if (point == std::string_view::npos) return nullptr;
        name = name.substr(0, point);
        // Only domains already loaded count, on purpose: naming a constant never reads a domain file.
        domain = qpd_lookup_domain_cached(name);
    }
    if (!is_enumerated_type(domain->type)) return nullptr;
    if (!value) return domain;
    *value = qpd_enum_value_of_keyword({.elements = first_elements(*domain)}, constant.substr(name.size() + 1));
    return *value != 0 ? domain : nullptr;
}

std::pair<uint32_t, uint32_t> qpd_enum_range(const qpd_domain& domain) {
    const Elements elements = first_elements(domain);
    if (domain.type == QDM_BSET || elements.empty()) return {0, all_bits(elements)};
    // Ordered as unsigned numbers, to agree with the return type: the elements -1, 1 and 2 give 1
    // and 4294967295.
    const auto [smallest, largest] =
        std::ranges::minmax(elements, {}, [](const qpd_enum_element& e) { return static_cast<uint32_t>(e.value); });
    return {smallest.value, largest.value};
}

}  // namespace tarv
