#include "compiler/code/object_tables.h"

#include <algorithm>

#include "compiler/symbols/dictionary_names.h"
#include "env/time/dates.h"

namespace tarv::compiler {
namespace {

object::Header build_object_header(const Unit& unit) {
    using namespace object::object_flag;
    object::Header header{.relno = unit.options.format, .startdate = static_cast<uint32_t>(al_today())};
    header.object_flags = (unit.switches().transactions ? 0 : kNoTransactions) | (unit.options.debug ? kDebug : 0) |
                          (unit.options.profile ? kProfile : 0) | (unit.is_dll ? kDll : 0) |
                          (unit.switches().sticky ? kSticky : 0);
    header.set_tiv(unit.options.tiv);
    return header;
}

std::string identification(const Unit& unit) {
    const std::tm now = al_getdate();
    return formatted("@(#)%s, %s [%02d:%02d], From tarv", unit.source_path.c_str(),
                     al_format_date(al_today(), "YY/MM/DD").c_str(), now.tm_hour, now.tm_min);
}

object::Declaration declaration_of(const SymbolRecord& symbol) {
    return {symbol.name, domain_name(symbol.domain), symbol.flags, symbol.state, symbol.extension};
}

object::Prototype prototype_of(const Function& function) {
    object::Prototype prototype{declaration_of(function), function.number, static_cast<uint8_t>(function.min_arguments),
                                static_cast<uint8_t>(function.max_arguments)};
    const bool is_open_ended = function.max_arguments == Function::kOpenEnded;
    for (const SymbolRecord* parameter : is_open_ended ? function.required_parameters() : function.parameters) {
        prototype.arguments.push_back({declaration_of(*parameter), parameter->where_used_kind, parameter->sizes});
    }
    prototype.description = function.description;
    return prototype;
}

void add_variables(const SymbolTable& symbols, object::ObjectFile& object) {
    TextList domains;
    for (const SymbolRecord* variable : symbols.symbol_list) {
        if (!variable->state.used) continue;
        object::Symbol& symbol = object.symbols.emplace_back();
        symbol.flags = variable->flags;
        symbol.name = variable->scope ? variable->scope->name + '.' + variable->name : variable->name;
        symbol.extension = variable->extension;
        if (!variable->has(flag::kDdName)) symbol.sizes = variable->sizes;
        if (variable->domain && variable->has(flag::kString)) {
            symbol.domain = domains.number_of(domain_name(variable->domain)) + 1;
        }
    }
    object.domains = domains.texts();
}

/// Returns for each DLL of the list its number in the object, from 1; 0 for one that provides nothing.
std::vector<uint16_t> dll_renumber(const SymbolTable& symbols, object::ObjectFile& object) {
    std::vector<uint16_t> numbers(symbols.dll_list.size());
    for (const Function* function : symbols.function_list) {
        if (function->state.used && function->state.ref_to_dll) numbers[function->dll] = 1;
    }
    for (size_t dll = 0; dll < numbers.size(); ++dll) {
        if (numbers[dll] == 0) continue;
        object.used_dlls.push_back(symbols.dll_list[dll]);
        numbers[dll] = object.used_dlls.size();
    }
    return numbers;
}

void add_functions(const SymbolTable& symbols, object::ObjectFile& object) {
    const std::vector<uint16_t> dll_numbers = dll_renumber(symbols, object);
    for (const Function* function : symbols.function_list) {
        if (!function->state.used) continue;
        object.functions.push_back({.name = function->name, .external = !function->has_body});
        if (function->state.ref_to_dll) object.functions.back().dll = dll_numbers[function->dll];
        if (function->has_body && function->has(flag::kExtern)) object.prototypes.push_back(prototype_of(*function));
    }
    std::ranges::sort(object.prototypes, {}, &object::Prototype::name);
}

}  // namespace

void fill_object_tables(const Unit& unit, object::ObjectFile& object) {
    const SymbolTable& symbols = unit.symbols;
    object.header = build_object_header(unit);
    add_variables(symbols, object);
    add_functions(symbols, object);
    object.builtins = symbols.builtin_list.texts();
    object.doubles = symbols.double_pool.texts();
    object.idents = symbols.ident_list;
    object.idents.insert(object.idents.begin(), identification(unit));
    object.usage = unit.dll_usage_text;
}

}  // namespace tarv::compiler
