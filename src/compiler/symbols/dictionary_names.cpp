/*
 * Turns names from the data dictionary into symbols of the compiler, with the type flags, sizes
 * and domains that the dictionary gives them. Columns, table records and domain values become
 * symbols when their names are resolved, and domains through sym_set_domain. The table of a column
 * must be declared before the column is used. A column or the record of a declared table takes
 * precedence over a domain value of the same name. Resolving a domain value fails without a
 * message, which leaves the caller free to try another meaning; the other failures are reported.
 */
#include "compiler/symbols/dictionary_names.h"

#include <bit>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/enumerations.h"
#include "env/files/paths.h"

namespace tarv::compiler {
namespace {

constexpr std::string_view kRecordPrefix = "rcd.";
constexpr size_t kShortestValueName = 5;

// Multibyte strings get kString as well, so a test for that flag covers both kinds. A type that is
// none of these gives 0.
uint32_t dd_symbol_type(ColumnType type) {
    switch (type) {
        case QDM_ENUM: return flag::kEnum;
        case QDM_BSET: return flag::kBitset;
        case QDM_COMBINED: return flag::kCombined;
        case QDM_MBSTRING: return flag::kString | flag::kTssString;
        case QDM_STRING:
        case QDM_RAW:
        case QDM_BLOB: return flag::kString;
        default: return is_integer_type(type) ? flag::kLong : is_real_type(type) ? flag::kDouble : 0;
    }
}

uint32_t dd_domain_symbol_type(const qpd_domain& domain) {
    // A boolean is a QDM_CHAR domain whose adjust is not 0. Columns do not come through here and
    // go by their column type alone.
    const bool is_boolean = domain.type == QDM_CHAR && domain.adjust != 0;
    return is_boolean ? flag::kBoolean : dd_symbol_type(domain.type);
}

uint32_t dd_column_symbol_type(const qpd_column& column) {
    return dd_symbol_type(column.type) | (column.has(kColumnArray) ? flag::kArray : 0);
}

const qpd_column* find_column(std::string_view name) {
    return qpd_is_field_name(name) ? qpd_get_field(name) : nullptr;
}

bool is_table_record(const SymbolTable& symbols, std::string_view name) {
    return name.starts_with(kRecordPrefix) && symbols.find_table(name.substr(kRecordPrefix.size()));
}

/// Only report scripts may name the columns that a customer has added.
bool may_use(const qpd_column& column, const SymbolTable& symbols, Diagnostics& diagnostics, const std::string& name) {
    // The table's name is the front of the column's name with a 't' before it. The tests run in
    // turn, and only the first failure is reported.
    const std::string table = 't' + name.substr(0, kTableNameLength);
    if (!symbols.find_table(table)) {
        diagnostics.compile_error("Table '%s' not declared for column '%s'", table.c_str(), name.c_str());
    } else if (column.has(kColumnCdf) && !al_base_name(diagnostics.position().path()).starts_with('r')) {
        diagnostics.compile_error("Customer-defined field '%s' not allowed", name.c_str());
    } else if (column.combined()) {
        diagnostics.compile_error("Use of COMBINED type column '%s' not allowed.", name.c_str());
    } else {
        return true;
    }
    return false;
}

SymbolRecord& declare_dd_name(SymbolTable& symbols, std::string_view name, uint32_t type, uint32_t length) {
    SymbolRecord& symbol = symbols.sym_get(nullptr, name);
    symbol.flags = flag::kIdentName | flag::kDdName | flag::kExtern | type;
    symbol.state.declared = true;
    if (symbol.has(flag::kString)) {
        symbol.flags |= flag::kFixed;
        symbol.sizes = {length};
    }
    return symbol;
}

SymbolRecord& declare_column(SymbolTable& symbols, std::string_view name, const qpd_column& column) {
    // A multi-language column counts one less: an element size of 31 gives a length of 30.
    const uint32_t length = column.element_size() - (column.multi_language() ? 1 : 0);
    SymbolRecord& symbol = declare_dd_name(symbols, name, dd_column_symbol_type(column), length);
    // Must come after declare_dd_name, which assigns the sizes of a string: a length of 30 and a
    // depth of 5 give {30, 5}. An array of numbers adds only its depth.
    if (symbol.has(flag::kArray)) symbol.sizes.push_back(column.dept);
    if (symbol.has(kEnumerated)) symbol.domain = column.domain;
    return symbol;
}

}  // namespace

std::string domain_name(const qpd_domain* domain) {
    return domain ? domain->qualified_name() : "";
}

const SymbolRecord* sym_set_domain(SymbolTable& symbols, Diagnostics& diagnostics, const std::string& name) {
    const qpd_domain* const domain = qpd_lookup_domain(name);
    if (!domain) {
        diagnostics.compile_error("Domain '%s' not found in data dictionary.", name.c_str());
        diagnostics.compile_error("Possible missing declaration of table or missing program domain");
        return nullptr;
    }
    if (domain->type == QDM_COMBINED) {
        diagnostics.compile_error("Use of COMBINED type domain '%s' not allowed.", name.c_str());
        return nullptr;
    }
    // Reached only when the domain is usable, so the failures above declare no symbol.
    SymbolRecord& symbol = symbols.declare_domain(name);
    symbol.flags = flag::kDomain | dd_domain_symbol_type(*domain);
    symbol.domain = domain;
    if (symbol.has(flag::kString)) symbol.sizes = {static_cast<uint32_t>(domain->clen)};
    return &symbol;
}

bool is_call_name(const SymbolTable& symbols, std::string_view name) {
    return !find_column(name) && !is_table_record(symbols, name);
}

SymbolRecord* resolve_domain_value(SymbolTable& symbols, std::string_view name) {
    if (name.size() < kShortestValueName || name.find('.') == std::string_view::npos) return nullptr;
    if (!is_call_name(symbols, name) || !qpd_get_domain(name)) return nullptr;
    int32_t value = 0;
    const qpd_domain* const domain = qpd_find_domain(name, &value);
    if (!domain) return nullptr;

    SymbolRecord& symbol = symbols.sym_get(nullptr, name);
    symbol.tok = Token::DOMAIN_VALUE;
    symbol.flags = flag::kIdentName | dd_domain_symbol_type(*domain);
    symbol.domain = domain;
    // Of a bitset only the highest bit is kept: 6 becomes 4, and 0 stays 0. Other values go in
    // unchanged.
    symbol.value = symbol.has(flag::kBitset) ? static_cast<int32_t>(std::bit_floor<uint32_t>(value)) : value;
    return &symbol;
}

SymbolRecord* resolve_dd_name(SymbolTable& symbols, Diagnostics& diagnostics, const std::string& name) {
    if (const qpd_column* const column = find_column(name)) {
        // may_use has already reported why a column is refused, so "not declared" is not added to
        // it.
        return may_use(*column, symbols, diagnostics, name) ? &declare_column(symbols, name, *column) : nullptr;
    }
    if (is_table_record(symbols, name)) return &declare_dd_name(symbols, name, flag::kString, 0);
    diagnostics.compile_error("'%s' not declared", name.c_str());
    return nullptr;
}

std::string domain_name_of(const SymbolTable& symbols, Diagnostics& diagnostics, const std::string& name) {
    const SymbolRecord* const variable = symbols.find_variable(name);
    // A variable without a domain does not end the search, as a column of that name may still have
    // one.
    if (variable && variable->domain) return domain_name(variable->domain);
    const qpd_column* const column = find_column(name);
    if (column && column->domain) return domain_name(column->domain);
    diagnostics.compile_error("'%s' has no domain.", name.c_str());
    return {};
}

}  // namespace tarv::compiler
