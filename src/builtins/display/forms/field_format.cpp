#include "builtins/display/forms/field_format.h"

#include "db/common/column_type.h"
#include "db/common/names.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/domain.h"
#include "db/dictionary/table.h"

namespace tarv::builtins {
namespace {

constexpr size_t kTableNameLength = 8;
constexpr size_t kInlineDomainLength = 14;

void set_number(LoadedField& field, std::string_view variable, int32_t value) {
    if (FieldValue* slot = field.find(variable)) *slot = value;
}

void set_text(LoadedField& field, std::string_view variable, std::string_view text) {
    if (FieldValue* slot = field.find(variable)) *slot = std::string(text);
}

char type_letter_of(const LoadedField& field) {
    const std::string letter = field.text("attr.type.letter");
    return letter.empty() ? '\0' : letter.front();
}

const qpd_column* dictionary_column(std::string_view name) {
    if (name.size() <= kTableNameLength + 1 || name[kTableNameLength] != '.' || !qpd_is_field_name(name))
        return nullptr;
    const qpd_table* table = qpd_get_table(name.substr(0, kTableNameLength));
    return table ? qpd_find_column(*table, name.substr(kTableNameLength + 1)) : nullptr;
}

void take_domain(LoadedField& field, const qpd_domain& domain, bool classic) {
    field.domain = &domain;
    set_text(field, "attr.lega$", domain.lechar);
    set_text(field, "attr.ille$", domain.ilchar);
    if (field.text("attr.oformat$").starts_with('0')) set_text(field, "attr.oformat$", domain.oformat);
    set_text(field, "attr.itfo$", domain.iformat);
    set_text(field, "attr.domm$", domain.dom_err);
    field.range = domain.range;
    field.range_text = domain.range_text;
    set_text(field, "attr.conv", std::string(1, domain.convert));
    set_text(field, "attr.adju", std::string(1, domain.adjust));
    if (field.number("attr.difl") != 0)
        set_number(field, "attr.maxlen", domain.p);
    else if (classic)
        set_number(field, "attr.maxlen", field.number("attr.digv"));
    const int32_t type = field.number("attr.type");
    if (type != QDM_STRING && type != QDM_MBSTRING) {
        set_number(field, "attr.digv", domain.digv);
        set_number(field, "attr.diga", domain.diga);
        if (field.number("attr.divf") == 0) set_number(field, "attr.divf", static_cast<int32_t>(domain.div));
        if (field.number("attr.rndm") == 0) set_number(field, "attr.rndm", domain.rn);
    } else if (field.number("attr.mxdl") != 0) {
        set_number(field, "attr.diga", domain.p);
    }
}

}  // namespace

int32_t type_of_letter(char letter) {
    switch (letter) {
        case 's': return 6;
        case 'm': return 14;
        case 'i': return 2;
        case 'l': return 3;
        case 'f': return 4;
        case 'd': return 5;
        case 't': return 7;
        case 'b': return 1;
        case 'e': return 11;
        case 'p': return 12;
        case 'k': return 8;
        case 'B': return 1;
        default: return 0;
    }
}

FieldFormatResult frm_field_format(LoadedField& field, bool classic, bool locale_mode) {
    FieldFormatResult result;
    const std::string name = field.text("fattr.currfld$");
    const qpd_domain* domain = nullptr;
    if (const qpd_column* column = dictionary_column(name)) {
        field.column = column;
        result.has_column = true;
        domain = column->domain;
        set_number(field, "attr.dbase", 1);
        if (column->has(kColumnMandatory)) set_number(field, "attr.mandatory", 1);
        set_number(field, "attr.type", domain ? domain->type : column->type);
        set_number(field, "attr.flags", column->flags);
        if (domain) set_text(field, "attr.domain$", qpd_table_names(*domain).substr(0, kInlineDomainLength));
    } else if (const std::string named = field.text("attr.domain$"); !named.empty()) {
        qpd_get_domain(named);
        domain = qpd_lookup_domain(named);
        if (domain)
            set_number(field, "attr.type", domain->type);
        else
            result.unknown_domain = "field '" + name + "' has an unknown domain '" + named + "'";
    }
    if (field.number("attr.type") == 0) {
        int32_t type = type_of_letter(type_letter_of(field));
        if (locale_mode && type == QDM_MBSTRING) type = QDM_STRING;
        set_number(field, "attr.type", type);
    }
    if (domain) {
        take_domain(field, *domain, classic);
        return result;
    }
    field.range_text = field.text("attr.rang");
    field.range = field.range_text.empty() ? yy_expr() : yy_compile(field.range_text);
    if (classic) set_number(field, "attr.maxlen", field.number("attr.digv"));
    return result;
}

}  // namespace tarv::builtins
