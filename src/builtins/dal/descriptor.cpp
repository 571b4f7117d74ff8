#include "builtins/dal/descriptor.h"

#include <cstdarg>

#include "builtins/database/tables.h"
#include "db/dictionary/defaults.h"
#include "db/dictionary/enumerations.h"
#include "util/strings.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/objects/linker.h"
#include "vm/settings.h"

namespace tarv::builtins {
namespace {

constexpr std::string_view kHookWords[kDalHookCount] = {
    "check",    "make.valid",   "set.defaults", "is.never.applicable", "is.applicable",
    "is.valid", "is.mandatory", "is.readonly",  "is.derived",          "update",
};

constexpr char kEnumLanguage = '2';

FunctionEntry* exported_function(oic_instance* library, std::string_view name) {
    const oic_function* const exported = library ? dll_search_function(*library->object, name) : nullptr;
    return exported && exported->function < library->functions.size() ? &library->functions[exported->function]
                                                                      : nullptr;
}

FunctionEntry* dal_get_hook(const dal_descriptor& dal, const qpd_column& column, std::string_view word) {
    const std::string name = column.name.str() + '.' + std::string(word);
    FunctionEntry* const hook = exported_function(dal.library, name);
    if (hook) dal_trace("dal_get_hook( %s ) -> %p\n", name.c_str(), hook);
    return hook;
}

void attach_library(dal_descriptor& dal, mir_process& process, const std::string& table) {
    const std::string name = 'o' + table;
    oic_instance& caller = *process.cpu.instance;
    dal.library = link_load_hint(name, Quiet::kYes);
    if (!dal.library) return dal_trace("dll '%s' not found\n", name.c_str());

    if (!caller.find_dll(dal.library->instance_number)) caller.dlls.push_back({dal.library, false});
    dal.values[dal_descriptor::kDll] = dal.library->instance_number;
    dal.values[dal_descriptor::kVersion] = exported_function(dal.library, "__get_dal_version") ? 2 : 1;
    dal_trace("version of dal '%s' is %d\n", name.c_str(), dal.values[dal_descriptor::kVersion]);
}

bool is_dal_column(const qpd_table& table, const qpd_column& column) {
    return !column.has(kColumnIndex) && &column != table.refcntu_column && &column != table.refcntd_column &&
           column.name_proper() != "_compnr" && column.name_proper() != "_dlock";
}

void describe_enumeration(const dal_descriptor& dal, dal_field& field) {
    const qpd_column& column = *field.column;
    field.enum_default = leading_long(qpd_default_value(*dal.table, column));
    const qpd_enum_lang* const constants = get_enum_def(*column.domain, kEnumLanguage);
    if (!constants) return;
    for (const qpd_enum_element& constant : constants->elements) {
        FunctionEntry* const hook = dal_get_hook(dal, column, std::string(constant.keyword) + ".is.applicable");
        if (hook) field.constant_hooks.emplace_back(constant.value, hook);
    }
}

dal_field describe_field(const dal_descriptor& dal, const qpd_column& column, mir_symbol& symbol) {
    dal_field field;
    field.column = &column;
    field.symbol = &symbol;
    field.elements.resize(column.multi_language() ? 1 : column.dept);

    const bool is_first_version = dal.values[dal_descriptor::kVersion] == 1;
    for (int hook = 0; hook < kDalHookCount; ++hook) {
        const bool is_known = hook < kSetDefaults || (hook == kSetDefaults) == is_first_version;
        if (is_known) field.hooks[hook] = dal_get_hook(dal, column, kHookWords[hook]);
    }
    field.kind = is_first_version || field.hooks[kCheck] ? dal_field::kByCheckHook : dal_field::kBySeparateHooks;
    if (column.type == QDM_ENUM) describe_enumeration(dal, field);
    return field;
}

}  // namespace

dal_field* dal_descriptor::dal_find_field(std::string_view column) {
    const auto name_of = [](const dal_field& field) { return field.column->name.view(); };
    const auto found = std::ranges::lower_bound(fields, column, {}, name_of);
    return found != fields.end() && name_of(*found) == column ? &*found : nullptr;
}

std::unique_ptr<dal_descriptor> dal_load(mir_process& process, const std::string& table) {
    const pr_table* const entry = find_or_create_pr_table(process, table);
    if (!entry || !entry->fields || entry->fields->fields().empty()) {
        mir_fatal("dal_push: Invalid table name '%s'", table.c_str());
        return nullptr;
    }
    auto dal = std::make_unique<dal_descriptor>();
    dal->table = &entry->table;
    attach_library(*dal, process, table);
    dal->values[dal_descriptor::kKeyCount] = static_cast<int32_t>(entry->table.indexes.size());
    dal->values[dal_descriptor::kRowLength] = entry->table.int_len;

    for (const auto& [column, symbol] : entry->fields->fields()) {
        if (!is_dal_column(entry->table, *column)) continue;
        const dal_field& field = dal->fields.emplace_back(describe_field(*dal, *column, *symbol));
        dal->values[dal_descriptor::kElementCount] += static_cast<int32_t>(field.elements.size());
        dal->values[dal_descriptor::kMakeValidCount] += field.hooks[kMakeValid] != nullptr;
    }
    return dal;
}

void dal_trace(const char* format, ...) {
    if (!settings().trace_dal) return;
    va_list arguments;
    va_start(arguments, format);
    trace_print("%s", vformatted(format, arguments).c_str());
    va_end(arguments);
}

}  // namespace tarv::builtins
