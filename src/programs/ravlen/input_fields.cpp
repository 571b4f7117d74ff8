#include <algorithm>

#include "db/client/client.h"
#include "db/dictionary/dictionary.h"
#include "programs/ravlen/generator.h"
#include "util/strings.h"

namespace tarv::ravlen {
namespace {

constexpr int kMaxFields = 511;
constexpr int kFieldLimit = 512;
constexpr char kSeparator = '\x02';

enum SortMode { kNotSorted = 1, kAscending, kDescending, kLevelOnly };

uint32_t type_class(ColumnType type) {
    switch (type) {
        case QDM_CHAR:
        case QDM_SHORT:
        case QDM_LONG:
        case QDM_TIME:
        case QDM_LONG_U: return kLongClass;
        case QDM_FLOAT:
        case QDM_DOUBLE: return kDoubleClass;
        case QDM_STRING:
        case QDM_MBSTRING: return kStringClass;
        case QDM_DATE: return kDateClass;
        case QDM_ENUM: return kEnumClass;
        case QDM_BSET: return kSetClass;
        default: return 0;
    }
}

int record_share(const qpd_domain& domain) {
    switch (type_class(domain.type)) {
        case kDoubleClass: return 30;
        case kStringClass: return domain.type == QDM_STRING ? domain.clen + 1 : 4 * domain.clen + 4;
        default: return 12;
    }
}

const char* const kSortErrors[] = {
    "Illegal option in command line of sort",      "Something is wrong with redirect in sort",
    "The sort process was aborted by a signal",    "There are too many fields to process in sort",
    "The end field is before the beginning field", "No more files can be created in this moment",
    "Sort failed due to errors in read()",         "Sort failed due to errors in write()",
};

}  // namespace

bool is_field_name(std::string_view text) {
    if (text.size() < 10 || text[8] != '.') return false;
    for (size_t at = 0; at < 8; ++at) {
        if (at < 5 ? !is_letter(text[at]) : !is_digit(text[at])) return false;
    }
    return std::ranges::all_of(text.substr(9), [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
}

InputField* Generator::find_field(std::string_view name) {
    const auto found = std::ranges::find_if(fields_, [&](const auto& field) { return field->name == name; });
    return found == fields_.end() ? nullptr : found->get();
}

bool Generator::is_integer_class(const InputField& field) const {
    return (field.kind & kLongClass) != 0;
}

void Generator::read_input_fields() {
    DefinitionTable& table = tables_.fields;
    for (std::string_view column : {"cpac", "vers", "rele", "cust", "cmod", "crep"}) {
        table.set(column, tables_.reports.text(column));
    }
    table.set("srto", 0);
    table.set("fldn", "");
    table.begin_range({"cpac", "vers", "rele", "cust", "cmod", "crep"});
    for (bool found = table.read(DB_GE); found && table.in_range(); found = table.read(DB_NEXT)) {
        const std::string name = table.trimmed("fldn");
        std::string domain_name;
        int elements = 0;
        if (name.size() > 7 && is_field_name(name)) {
            if (const qpd_column* const column = qpd_get_field(name); column && column->domain) {
                elements = column->dept;
                domain_name = column->domain->qualified_name();
            }
        }
        if (domain_name.empty()) {
            domain_name = std::string(without_trailing_blanks(table.text("pacd") + table.text("cdom")));
            elements = table.number("dept");
        }
        elements = std::max(elements, 1);
        const qpd_domain_file* const file = qpd_get_domain(domain_name.substr(0, 2));
        const qpd_domain* const domain = file ? file->find(std::string_view(domain_name).substr(2)) : nullptr;
        if (!domain) {
            error("Domain '%s' in report input not found in DD (qdm_errno = %d)", domain_name.c_str(), qdm_errno);
            error("Input field '%s' has unknown domain '%s'", name.c_str(), domain_name.c_str());
            continue;
        }
        InputField* const field = add_input_field(name, domain, domain_name, elements);
        const int mode = table.number("srtm");
        if (mode != kNotSorted) add_sort_item(*field, mode);

        const int count = static_cast<int>(fields_.size());
        if ((flags_ & kSorted) ? count + extra_elements_ >= kFieldLimit : count >= kFieldLimit) {
            error("Too many report input fields. Max = %d\n", kMaxFields);
            if ((flags_ & kSorted) && extra_elements_ > 0) error("Reduce number of fields or array elements.\n");
            throw AbnormalEnd{};
        }
    }
    if (!(flags_ & kSorted) && static_cast<int>(fields_.size()) + extra_elements_ >= kFieldLimit) {
        warning("It is not possible to sort this report;");
        warning("number of fields + array elements >= %d", kFieldLimit);
    }
    if (fields_.empty()) error("No Report Input Fields defined.");
}

InputField* Generator::add_input_field(const std::string& name, const qpd_domain* domain,
                                       const std::string& domain_name, int elements) {
    auto field = std::make_unique<InputField>();
    field->name = name;
    field->domain = domain;
    field->domain_name = domain_name;
    field->elements = elements;
    const uint32_t kind = type_class(domain->type);
    if (kind == 0) {
        error("Input Field '%s' has bad domain '%s' type '%c'", name.c_str(), domain_name.c_str(),
              static_cast<char>(domain->type));
    }
    field->kind |= kind;
    if (kind == kStringClass) field->string_length = domain->clen;
    record_size_ += record_share(*domain) * elements;
    field->number = static_cast<int>(fields_.size()) + 1;
    field->sort_position = field->number + extra_elements_;
    extra_elements_ += elements - 1;

    // A column of a table already entered is a table field; the first field named after a table enters it.
    if (name.size() > 9 && name[8] == '.' && tables_declared_.contains(name.substr(0, 8))) {
        field->kind |= kTableField;
    } else if (name.size() >= 8 && std::ranges::all_of(name.substr(0, 5), is_letter) &&
               std::ranges::all_of(name.substr(5, 3), is_digit)) {
        field->kind |= kTableField;
        if (tables_declared_.emplace(name.substr(0, 8), field->number).second) {
            decl("table\tt%s", name.substr(0, 8).c_str());
        }
    }
    fields_.push_back(std::move(field));
    return fields_.back().get();
}

void Generator::add_sort_item(InputField& field, int mode) {
    if (sort_.empty()) code("\nfunction extern r.sort()\n{\n");
    sort_.push_back({field.number, mode == kLevelOnly ? kAscending : mode});
    const int level = static_cast<int>(sort_.size());
    line("r.sorttab(%d) = %d", level, field.number);
    field.sort_level = level;
    if (mode != kLevelOnly) {
        flags_ |= kSorted;
        last_sorted_ = level;
    }
    if (field.elements > 1) error("Array field '%s' can't be used as sort item.", field.name.c_str());
}

void Generator::sort_command() {
    std::string keys;
    for (int level = 1; level <= last_sorted_; ++level) {
        const SortItem& item = sort_[level - 1];
        const InputField& field = *fields_[item.field - 1];
        std::string options = item.mode == kDescending ? "r" : "";
        if ((field.kind & (kLongClass | kDoubleClass)) != 0) options += 'n';
        keys += formatted(" +%d%s -%d", field.sort_position - 1, options.c_str(), field.sort_position);
    }
    const int counter = static_cast<int>(fields_.size()) + extra_elements_;
    keys += formatted(" +%dn -%d", counter, counter + 1);
    line("e = run.tarv.prog( \"sort\", \"-t%c %s \" & r.datafile$ & \" -o \" & r.datafile$, RP_WAIT )", kSeparator,
         keys.c_str());
    line_text("if ( e < 0 ) then");
    line("\tmessage(\"Sorterror %s: %s.\", e )", "%d", "The sort process can not start");
    line_text("endif");
    line_text("if ( e > 0 ) then");
    line_text("\ton case e");
    for (int code = 1; code <= 8; ++code) {
        line("\tcase\t%d:", code);
        line("\t\tmessage(\"Sorterror %s: %s.\", e )", "%d", kSortErrors[code - 1]);
        line_text("\t\tbreak");
    }
    line_text("\tdefault:");
    line("\t\tmessage(\"Sorterror %s: %s.\", e )", "%d", "The sort process was aborted");
    line_text("\t\tbreak");
    line_text("\tendcase");
    line_text("endif");
}

int Generator::mark_field_layouts() {
    DefinitionTable& table = tables_.layouts;
    tables_.set_report_key(table);
    table.set("layt", 1);
    table.set("fldn", "");
    table.set("rseq", 1);
    table.begin_range({"clan", "cpac", "vers", "rele", "cust", "cmod", "crep"});
    int highest = 0;
    for (bool found = table.read(DB_GE); found && table.in_range(); found = table.read(DB_NEXT)) {
        const int kind = table.number("layt");
        if (kind != kLayoutBeforeField && kind != kLayoutAfterField) continue;
        InputField* const field = find_field(table.trimmed("fldn"));
        if (!field || field->sort_level == 0) continue;
        if (kind == kLayoutBeforeField) {
            field->before_mark = true;
            flags_ |= kBeforeField;
        } else {
            field->after_mark = true;
            flags_ |= kAfterField;
        }
        flags_ |= kControlBreaks;
        highest = std::max(highest, field->sort_level);
    }
    return highest;
}

void Generator::break_control(int highest) {
    if (!(flags_ & (kControlBreaks | kSuppressBySort))) return;
    code("\nfunction extern r.break.control()\n{\n");
    const auto field_at = [&](int level) { return fields_[sort_[level - 1].field - 1]->name.c_str(); };
    if (flags_ & kControlBreaks) {
        for (int level = 1; level <= highest; ++level) {
            line("if (changed(%s)) then", field_at(level));
            line("\tr.change.no = %d", level);
            line_text("\tr.execute.breaks()");
            line_text("\treturn");
            line_text("endif");
        }
    }
    const int levels = static_cast<int>(sort_.size());
    if (highest < levels) {
        line_text("if ( lattr.autoreset ) then");
        ++indent_;
        for (int level = highest + 1; level <= levels; ++level) {
            line("if (changed(%s)) then", field_at(level));
            line("\tr.reset.detail(%d)", level);
            line_text("\treturn");
            line_text("endif");
        }
        --indent_;
        line_text("endif");
    }
    code("}\n");
}

void Generator::befores_afters() {
    const auto dispatch = [&](bool before) {
        code(before ? "\nfunction extern r.befores()\n{\n" : "\nfunction extern r.afters()\n{\n");
        int case_number = 0;
        for (const auto& field : fields_) {
            if (!(before ? field->before_mark : field->after_mark)) continue;
            if (case_number == 0) {
                code(before ? "\ton case r.fieldtab(r.sorttab(r.bef.no),1)\n"
                            : "\ton case r.fieldtab(r.sorttab(r.aft.no),2)\n");
            }
            line("case %d:", ++case_number);
            line(before ? "\tr.s.before.%s()" : "\tr.s.after.%s()", field->name.c_str());
            line_text("\tbreak");
        }
        if (case_number > 0) line_text("\tendcase");
        code("\n}\n");
    };
    if (flags_ & kBeforeField) dispatch(true);
    if (flags_ & kAfterField) dispatch(false);
}

void Generator::extern_fields() {
    for (const auto& field : fields_) {
        if (field->kind & kTableField) continue;
        if (field->elements < 2) {
            decl("extern\tdomain\t%s\t%s", field->domain_name.c_str(), field->name.c_str());
        } else {
            decl("extern\tdomain\t%s\t%s(%d)", field->domain_name.c_str(), field->name.c_str(), field->elements);
        }
    }
}

}  // namespace tarv::ravlen
