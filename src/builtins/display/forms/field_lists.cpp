#include "builtins/display/forms/field_lists.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

namespace tarv::builtins {
namespace {

constexpr int32_t kTabbedFormType = 5;
constexpr int32_t kArrayFieldFlag = 1;
constexpr int32_t kKeySearchBit = 1;
constexpr size_t kLongestDomain = 14;
constexpr int32_t kStringType = 6;
constexpr int32_t kMultibyteStringType = 14;

int32_t tab_of(const LoadedField& field) {
    return field.number("attrdf.frmn");
}

std::optional<size_t> find_by_uniq(const LoadedForm& form, int32_t uniq) {
    for (std::optional<size_t> at = form.first_field; at; at = form.fields[*at].next)
        if (form.fields[*at].uniq == uniq) return at;
    return std::nullopt;
}

bool unchangeable(const LoadedForm& form) {
    return form.kind == 1 || form.kind == 2;
}

void erase_name(LoadedForm& form, size_t field) {
    auto [begin, end] = form.fields_by_name.equal_range(form.fields[field].text("fattr.currfld$"));
    for (auto it = begin; it != end; ++it)
        if (it->second == field) {
            form.fields_by_name.erase(it);
            return;
        }
}

bool holds_text(const LoadedField& field) {
    const int32_t type = field.number("attr.type");
    return type == kStringType || type == kMultibyteStringType;
}

/// A copy of a text field starts with the source's previous text, as far as its own display length takes it.
void keep_previous_text(const LoadedField& source, LoadedField& copy) {
    if (!holds_text(copy) || !holds_text(source)) return;
    const size_t length = static_cast<size_t>(std::max(copy.display_len, 0));
    const std::string_view previous = std::string_view(source.prev_value).substr(0, source.prev_value.find('\0'));
    copy.prev_value.assign(length + 1, '\0');
    previous.substr(0, std::min(previous.size(), length)).copy(copy.prev_value.data(), length);
}

}  // namespace

std::optional<size_t> next_on_tab(const LoadedForm& form, size_t field) {
    const int32_t tab = tab_of(form.fields[field]);
    std::optional<size_t> at = form.fields[field].next;
    if (tab == 0) return at;
    while (at && tab_of(form.fields[*at]) != tab) at = form.fields[*at].next;
    return at;
}

std::optional<size_t> prev_on_tab(const LoadedForm& form, size_t field) {
    const int32_t tab = tab_of(form.fields[field]);
    std::optional<size_t> at = form.fields[field].prev;
    if (tab == 0) return at;
    while (at && tab_of(form.fields[*at]) != tab) at = form.fields[*at].prev;
    return at;
}

void insert_after(LoadedForm& form, size_t anchor, size_t field) {
    LoadedField& inserted = form.fields[field];
    inserted.prev = anchor;
    inserted.next = form.fields[anchor].next;
    if (inserted.next) form.fields[*inserted.next].prev = field;
    form.fields[anchor].next = field;
}

void unlink_field(LoadedForm& form, size_t field) {
    const LoadedField& removed = form.fields[field];
    if (removed.prev) form.fields[*removed.prev].next = removed.next;
    if (removed.next) form.fields[*removed.next].prev = removed.prev;
}

void renumber_fields(std::span<LoadedForm> forms) {
    int32_t uniq = 0;
    for (LoadedForm& form : forms) {
        int32_t number = 0;
        for (std::optional<size_t> at = form.first_field; at; at = form.fields[*at].next) {
            LoadedField& field = form.fields[*at];
            field.field_no = ++number;
            field.uniq = ++uniq;
            if (FieldValue* value = field.find("attr.uniq")) *value = field.uniq;
        }
    }
}

void join_copy_ring(LoadedForm& form, size_t member, size_t field) {
    size_t before = member;
    while (form.fields[before].copy_ring != member) before = form.fields[before].copy_ring;
    form.fields[field].copy_ring = member;
    form.fields[before].copy_ring = field;
}

size_t master_of(const LoadedForm& form, size_t field) {
    if (form.fields[field].is_copy == 0) return field;
    for (size_t at = form.fields[field].copy_ring; at != field; at = form.fields[at].copy_ring)
        if (form.fields[at].is_copy == 0) return at;
    return field;
}

std::optional<size_t> find_field_by_name(const LoadedForm& form, std::string_view name, LookupMode mode,
                                         int32_t current_tab, int32_t element) {
    auto [begin, end] = form.fields_by_name.equal_range(std::string(name));
    if (begin == end) return std::nullopt;
    size_t found = begin->second;
    const int32_t form_type = [&] {
        const FieldValue* value = form.header.find("fattr.ftype");
        const int32_t* number = value ? std::get_if<int32_t>(value) : nullptr;
        return number ? *number : 0;
    }();
    if (form_type == kTabbedFormType && mode == LookupMode::kSameTab) {
        const int32_t tab = tab_of(form.fields[found]);
        if (tab != 0 && tab != current_tab) {
            auto it = std::next(begin);
            while (it != end && tab_of(form.fields[it->second]) != current_tab) ++it;
            if (it == end) return std::nullopt;
            found = it->second;
        }
    }
    auto answer = [&](size_t field) { return mode == LookupMode::kMaster ? master_of(form, field) : field; };
    // Classic records keep the flag word in the field alone, with no variable to show it.
    const LoadedField& first = form.fields[found];
    if (((first.attr_flags | first.number("attr.flags")) & kArrayFieldFlag) == 0) return answer(found);
    for (std::optional<size_t> at = form.first_field; at;) {
        const LoadedField& field = form.fields[*at];
        if (field.text("fattr.currfld$") == name && std::abs(field.number("attr.element")) == element)
            return answer(*at);
        if (field.flags & kLastField) break;
        at = next_on_tab(form, *at);
    }
    return std::nullopt;
}

int32_t copy_form_field(std::span<LoadedForm> forms, size_t current, int32_t source_uniq, int32_t anchor_uniq,
                        std::string_view name, std::optional<std::string_view> domain, FieldListHost& host) {
    if (current >= forms.size() || !forms[current].first_field) return kNoFieldsInForm;
    LoadedForm& form = forms[current];
    if (unchangeable(form)) return kFormUnchangeable;
    const std::optional<size_t> source = find_by_uniq(form, source_uniq);
    if (!source) return kFieldNotFound;
    const std::optional<size_t> anchor = find_by_uniq(form, anchor_uniq);
    if (!anchor) return kAnchorNotFound;

    LoadedField copy = form.fields[*source];
    const std::string source_name = copy.text("fattr.currfld$");
    if (FieldValue* value = copy.find("fattr.currfld$")) *value = std::string(name);
    if (domain && form.kind != 0) {
        if (FieldValue* value = copy.find("attr.domain$")) *value = std::string(domain->substr(0, kLongestDomain));
        host.format(copy, false);
    }
    if (!domain) {
        host.copy_symbol(form.fields[*source], copy);
    } else if (!host.complete(copy)) {
        // The copy's new domain ended the process: the form stays as it was, and the answer is read by nobody.
        return kFieldNotFound;
    }

    keep_previous_text(form.fields[*source], copy);
    copy.flags &= static_cast<uint8_t>(~(kFirstField | kLastField));
    for (const uint8_t moved : {kEndOfSequence, kLastField})
        if (form.fields[*anchor].flags & moved) {
            form.fields[*anchor].flags &= static_cast<uint8_t>(~moved);
            copy.flags |= moved;
        }
    const size_t index = form.fields.size();
    copy.copy_ring = index;
    copy.is_copy = 0;
    form.fields.push_back(std::move(copy));
    form.fields_by_name.emplace(std::string(name), index);
    insert_after(form, *anchor, index);
    if (name == source_name) {
        form.fields[index].is_copy = 1;
        join_copy_ring(form, *source, index);
    }
    renumber_fields(forms);
    return form.fields[index].uniq;
}

int32_t delete_form_field(std::span<LoadedForm> forms, size_t current, int32_t uniq, FieldListHost& host) {
    if (current >= forms.size() || !forms[current].first_field) return kNoFieldsInForm;
    LoadedForm& form = forms[current];
    if (unchangeable(form)) return kFormUnchangeable;
    const std::optional<size_t> found = find_by_uniq(form, uniq);
    if (!found) return kFieldNotFound;
    LoadedField& field = form.fields[*found];
    unlink_field(form, *found);
    const bool was_first = form.first_field == found;
    if (was_first && field.next) form.first_field = field.next;
    if ((field.flags & kFirstField) && field.next) form.fields[*field.next].flags |= kFirstField;
    if ((field.flags & kLastField) && !was_first && field.prev) form.fields[*field.prev].flags |= kLastField;
    erase_name(form, *found);
    field.flags |= kDeletedField;
    renumber_fields(forms);
    if (field.number("attr.search") & kKeySearchBit) host.mark_key_search(form);
    return 0;
}

}  // namespace tarv::builtins
