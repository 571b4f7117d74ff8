/*
 * Turns names into records and records into the numbers that emitted code carries. Lookups try the
 * reserved names first, then the current function's names, then the program's. The scanner asks
 * here for every identifier, so what it gets depends on the scope and the declaring flag that the
 * parser has set by then. Numbering is separate and lazy: a record gets its number when it is
 * first used, and a variable used in a body is also put on that function's lists.
 */
#include "compiler/symbols/symbol_table.h"

#include "compiler/symbols/dictionary_names.h"

namespace tarv::compiler {
namespace {

template <class Record>
Record* find_in(const StringMap<Record*>& names, std::string_view name) {
    const auto found = names.find(name);
    return found == names.end() ? nullptr : found->second;
}

}  // namespace

// The record goes into a deque because growing one at its end leaves references to its elements
// valid. The name maps, the lists and `records_` all keep plain pointers to it.
template <class Record>
Record& SymbolTable::sym_declare(std::deque<Record>& store, Function* scope, std::string_view name, Token tok,
                                 uint32_t flags) {
    Record& record = store.emplace_back();
    record.tok = tok;
    record.name = name;
    record.flags = flags;
    record.position = diagnostics_.position();
    record.scope = scope;
    records_.push_back(&record);
    return record;
}

// Reserved names win over variables, so a local cannot hide a function or a domain. An unknown
// name followed by "(" in a body becomes a function record without a prototype, provided that
// is_call_name agrees; otherwise it is tried as a domain value. A name that stays unknown comes
// back as NAME with a null symbol.
ScannerClient::Name SymbolTable::lex_lookup_identifier(std::string_view name, bool before_parenthesis) {
    SymbolRecord* symbol = find_in(reserved_names_, name);
    if (!symbol) symbol = find_variable(name);
    if (!symbol && !declaring_) {
        if (before_parenthesis && in_body_ && is_call_name(*this, name)) {
            symbol = &function_named(name);
        } else {
            symbol = resolve_domain_value(*this, name);
        }
    }
    return {symbol ? symbol->tok : Token::NAME, symbol};
}

// The first mention makes the record, whether that is a jump or the label itself, so both share
// one record. The number is the label's index in `label_list_`: the first label of a body gets 0.
Label* SymbolTable::lex_lookup_label(std::string_view name) {
    Label*& label = label_names_[std::string(name)];
    if (!label) {
        label = &sym_declare(labels_, scope_, name, Token::LABEL_NAME, flag::kLabelName);
        label->number = label_list_.size();
        label_list_.push_back(label);
    }
    return label;
}

// Labels belong to one body, so their names and numbers start afresh here. The old Label records
// stay in `labels_`, and pointers to them remain good.
void SymbolTable::enter_body(Function& function) {
    scope_ = &function;
    in_body_ = true;
    label_names_.clear();
    label_list_.clear();
}

void SymbolTable::leave_function() {
    scope_ = nullptr;
    in_body_ = false;
    declaring_ = false;
}

SymbolRecord* SymbolTable::sym_find(const Function* scope, std::string_view name) const {
    return find_in(scope ? scope->names : global_names_, name);
}

SymbolRecord* SymbolTable::find_variable(std::string_view name) const {
    SymbolRecord* const local = scope_ ? sym_find(scope_, name) : nullptr;
    return local ? local : sym_find(nullptr, name);
}

// Looks in the global scope only, so a local of the same name does not get in the way.
SymbolRecord* SymbolTable::find_table(std::string_view name) const {
    SymbolRecord* const symbol = sym_find(nullptr, name);
    return symbol && symbol->has(flag::kTable) ? symbol : nullptr;
}

Function* SymbolTable::find_function(std::string_view name) const {
    return as_function(find_in(reserved_names_, name));
}

SymbolRecord& SymbolTable::sym_get(Function* scope, std::string_view name) {
    SymbolRecord*& symbol = (scope ? scope->names : global_names_)[std::string(name)];
    if (!symbol) {
        // The type comes from the name alone: "name$" starts as a string, while "name" has no type
        // bits until a declaration sets them.
        const uint32_t flags = flag::kIdentName | (name.ends_with('$') ? flag::kString : 0);
        symbol = &sym_declare(plain_records_, scope, name, Token::NAME, flags);
    }
    return *symbol;
}

Function& SymbolTable::function_named(std::string_view name) {
    SymbolRecord*& symbol = reserved_names_[std::string(name)];
    // The slot may be empty or hold something other than a function, such as a domain. In both
    // cases it now points to a new function record, while a replaced record stays in `records_`.
    if (!as_function(symbol)) {
        symbol = &sym_declare(functions_, nullptr, name, Token::FUNCTION_NAME, flag::kFunction | flag::kIdentName);
    }
    return *as_function(symbol);
}

SymbolRecord& SymbolTable::declare_domain(std::string_view name) {
    SymbolRecord*& symbol = reserved_names_[std::string(name)];
    if (!symbol) symbol = &sym_declare(plain_records_, nullptr, name, Token::DOMAIN_NAME, flag::kDomain);
    return *symbol;
}

uint16_t SymbolTable::use_variable(SymbolRecord& variable) {
    // An "extern" inside a function has no storage of its own, so the number and the listing go to
    // the program's variable.
    SymbolRecord& storage = variable.external ? *variable.external : variable;
    sym_number(storage);
    // `listed_by` keeps a variable from being listed twice for the body being compiled, without a
    // search of the list. Outside a body the variable is only numbered.
    if (Function* const function = current_function(); function && storage.listed_by != function) {
        // Globals have no scope and so go to `statics`, along with the function's own static and
        // extern variables.
        const bool is_local = storage.scope && !storage.has(flag::kExtern | flag::kStatic | flag::kGlobal);
        (is_local ? function->locals : function->statics).push_back(&storage);
        storage.listed_by = function;
    }
    return storage.number;
}

void SymbolTable::sym_number(SymbolRecord& variable) {
    if (variable.state.used) return;
    if (symbol_list.size() == object::kMaxSymbols) {
        diagnostics_.compile_fatal("%s: Too many symbols (maximum = 32767)", variable.c_name());
    }
    variable.state.used = true;
    variable.number = symbol_list.size();
    symbol_list.push_back(&variable);
}

void SymbolTable::func_number(Function& function) {
    if (std::exchange(function.state.used, true)) return;
    // Built-ins are numbered in a list of their own, so a built-in and a program function can both
    // have the number 0.
    if (function.is_builtin()) {
        function.number = builtin_list.number_of(function.name);
        return;
    }
    // Numbers are 16 bits wide. The last function accepted gets 65534, and the next one ends the
    // compilation.
    if (function_list.size() == UINT16_MAX) {
        diagnostics_.compile_fatal("%s: Too many functions (maximum = %d)", function.c_name(), UINT16_MAX);
    }
    function.number = function_list.size();
    function_list.push_back(&function);
}

uint16_t SymbolTable::find_builtin_prototype(const char* name) {
    Function* const builtin = find_function(name);
    if (!builtin || !builtin->is_builtin()) {
        diagnostics_.compile_fatal("Missing Prototype of built in function '%s'", name);
    }
    func_number(*builtin);
    return builtin_list.number_of(name);
}

}  // namespace tarv::compiler
