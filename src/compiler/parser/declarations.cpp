// Types and variables.

#include "compiler/parser/declarations.h"

#include "compiler/listing/symbol_dump.h"
#include "compiler/parser/type_checks.h"
#include "compiler/symbols/dictionary_names.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/driver_rules.h"
#include "env/files/paths.h"

namespace tarv::compiler {

using namespace object::flag;

// Resets the whole type, so that no flag, domain or extension of an earlier declaration carries
// over. The add_ methods then build it up, and give_type copies it into each name declared with
// it.
void Declarations::begin_variables(uint32_t storage) {
    type_ = {};
    add_storage(storage);
}

void Declarations::add_storage(uint32_t storage) {
    type_.flags |= storage;
    // Only system headers, known by the start of their base name, may declare globals. The flag
    // stays set after the report.
    if (storage != kGlobal) return;
    const std::string_view file = al_base_name(diagnostics_.position().path());
    if (!file.starts_with("zuv_") && !file.starts_with("izuv")) {
        diagnostics_.compile_error("GLOBAL only expected in system header.");
    }
}

void Declarations::add_type(uint32_t flags) {
    type_.flags |= flags;
    expect_name();
}

void Declarations::add_domain_type() {
    const std::string& name = unit_.token().text;
    symbols_.add_where_used(name, WhereUsedKind::kDomain);
    type_.domain = sym_set_domain(symbols_, diagnostics_, name);
    // The variable takes over the flags of the domain except kDomain, which marks the domain
    // itself. An unknown domain adds no flags.
    if (type_.domain) type_.flags |= type_.domain->flags & ~kDomain;
}

void Declarations::add_extended_type() {
    type_.flags |= kExtended;
    type_.extension = unit_.token().text;
    symbols_.sym_get(symbols_.scope(), type_.extension).tok = Token::EXTENDED_SYMBOL;
}

void Declarations::report_declared(const SymbolRecord& earlier) {
    diagnostics_.compile_error("'%s' already declared at %s(%d).", earlier.c_name(), earlier.position.path(),
                               earlier.position.line);
}

void Declarations::refuse_builtin_variable(const std::string& name) {
    // The null scope is the global one. Just a symbol with the kGlobal flag is refused, so a local
    // may share its name with another kind of global.
    const SymbolRecord* const global = symbols_.sym_find(nullptr, name);
    if (global && global->has(kGlobal)) {
        diagnostics_.compile_error("Built in variable '%s' is already declared.", name.c_str());
    }
}

void Declarations::check_table(const std::string& name) {
    // The name is a "t" followed by the dictionary name, hence the extra character here and the
    // part from index 1 in the lookups. The chain stops at the first failure, but the use is
    // recorded in any case.
    if (name.size() != kTableNameLength + 1 || !name.starts_with('t')) {
        diagnostics_.compile_error("Illegal Table name '%s'; syntax: tppmmmxxx.", name.c_str());
    } else if (const qpd_table* table = qpd_get_table(name.substr(1)); !table) {
        diagnostics_.compile_error("Can't read dd for table '%s'.", name.c_str() + 1);
    } else if (const std::optional<std::string> broken = qpd_driver_rule_broken(*table)) {
        diagnostics_.compile_error("The database drivers refuse table '%s': %s.", name.c_str() + 1,
                                   std::string(trim_right(*broken, ".")).c_str());
    }
    symbols_.add_where_used(name, WhereUsedKind::kTable);
}

void Declarations::give_type(SymbolRecord& symbol) const {
    symbol.flags = type_.flags;
    symbol.extension = type_.extension;
    symbol.domain = type_.domain ? type_.domain->domain : nullptr;
    // The sizes of the domain come first and subscripts are added behind them; without a domain
    // any earlier sizes are cleared.
    symbol.sizes = type_.domain ? type_.domain->sizes : std::vector<uint32_t>();
    symbols_.set_declaring(false);
}

void Declarations::use_scratch(const std::string& name) {
    scratch_ = {.name = name, .position = diagnostics_.position(), .scope = symbols_.scope()};
    current_ = &scratch_;
}

void Declarations::declare_variable() {
    const std::string& name = unit_.token().text;
    current_ = &symbols_.sym_get(symbols_.scope(), name);
    // An extern may be repeated, and end_variable then compares it with the global. Any other
    // repeat is reported, after which the new type replaces that of the existing record.
    if (current_->state.declared && (type_.flags & kExtern)) {
        use_scratch(name);
    } else if (current_->state.declared) {
        report_declared(*current_);
    }
    if (type_.flags & kTable) check_table(name);
    refuse_builtin_variable(name);
    give_type(*current_);
    current_->state.declared = true;
}

void Declarations::add_size(uint32_t size) {
    if (current_->dims() == object::kMaxDimensions) {
        // The surplus size is dropped, so the list stays within the limit.
        return diagnostics_.compile_error("'%s' Max. 4 subscript allowed.", current_->c_name());
    }
    current_->sizes.push_back(size);
}

void Declarations::add_empty_dimension() {
    if (!current_->has(kRefArg)) diagnostics_.compile_error("Empty subscript size not allowed.");
    add_size(0);
}

void Declarations::add_dimension(const expr_desc& size) {
    // The subscript was compiled like any expression, but only its constant is needed, so the code
    // it emitted is taken out again.
    unit_.code.erase(size.code_start, unit_.code.position());
    if (current_->has(kRefArg)) diagnostics_.compile_error("Use empty subscript () for reference argument.");
    if (!size.is_constant || size.type != kLong) {
        diagnostics_.compile_error("Only constants allowed for subscript.");
    } else if (size.constant <= 0) {
        diagnostics_.compile_error("Subscript '0' not allowed.");
    }
    // The size is added even after an error, so the number of dimensions still matches the source.
    add_size(size.constant);
}

// For a string the first size is its length, so one size makes no array: none becomes {1}, {20}
// stays a plain string, and {20, 5} becomes an array of fixed strings. For other types a single
// size is enough.
void Declarations::end_dimensions() {
    SymbolRecord& symbol = *current_;
    if (!symbol.has(kString)) {
        if (symbol.dims() > 0) symbol.flags |= kArray;
    } else if (symbol.dims() == 0) {
        symbol.sizes = {1};
    } else if (symbol.dims() > 1) {
        symbol.flags |= kArray | kFixed;
    }
}

void Declarations::add_attributes(Attributes attributes) {
    // Attribute words need a string, except on a scratch record in a scope without a current
    // function. The flags are added even when the words are refused.
    const bool repeats_parameter = current_ == &scratch_ && !symbols_.current_function() && symbols_.scope();
    if (attributes.words && !current_->has(kString) && !repeats_parameter) {
        diagnostics_.compile_error("'%s' only allowed for strings.", attributes.words);
    }
    current_->flags |= attributes.flags;
}

void Declarations::end_variable() {
    SymbolRecord& variable = *current_;
    if (variable.has(kBased) && variable.has(kString)) variable.flags |= kFixed;
    if (variable.has(kBased) && variable.dims() == 0) diagnostics_.compile_error("BASED variable should be an array.");
    if (!variable.has(kExtern)) return;
    // A local extern needs a link to its global record, and a scratch one a comparison with it. A
    // first extern at global level is itself that record and just gets its number.
    if (variable.scope || current_ == &scratch_) return declare_extern(variable);
    symbols_.sym_number(variable);
}

void Declarations::declare_extern(SymbolRecord& declared) {
    SymbolRecord& global = symbols_.sym_get(nullptr, declared.name);
    if (global.state.declared) {
        compare_externs(declared, global);
    } else {
        diagnostics_.compile_warning(Warning::kExternalAdded, "External variable '%s' added in external symbol table.",
                                     declared.c_name());
        // The first declaration seen in a scope defines the global record, and later ones are
        // compared against it.
        global.flags = declared.flags;
        global.state.declared = true;
        global.domain = declared.domain;
        global.sizes = declared.sizes;
        global.extension = declared.extension;
    }
    declared.external = &global;
    // Marked as used by the declaration itself, whether or not any code refers to it.
    declared.state.used = true;
    symbols_.use_variable(declared);
}

void Declarations::compare_externs(const SymbolRecord& declared, const SymbolRecord& global) {
    const auto difference = [&](const char* kind) {
        return formatted("External '%s' differs from %s declaration at %s(%d).", declared.c_name(), kind,
                         global.position.path(), global.position.line);
    };
    // The exclusive or leaves the type bits that just one side has. LONG against STRING includes
    // kString and is an error at once; LONG against DOUBLE leaves neither string, enumerated nor
    // extended bits and goes to report_boolean_cast.
    const Type differing = declared.type() ^ global.type();
    if ((differing & (kString | kEnumerated | kExtended)) || declared.domain != global.domain ||
        declared.sizes != global.sizes) {
        // Falls through to the prints below, which show both declarations; equal ones return
        // without output.
        diagnostics_.compile_error("%s", difference("global").c_str());
    } else if (differing == 0 || report_boolean_cast(unit_, Warning::kFutureError, difference("earlier").c_str())) {
        return;
    }
    sym_print(declared, unit_.out);
    sym_print(global, unit_.out);
}

void Declarations::make_common(SymbolRecord& variable) {
    if (!variable.has(kBased) || variable.dims() == 0) {
        return diagnostics_.compile_error("Commonvariable '%s' should be based array with specified length.",
                                          variable.c_name());
    }
    // A common variable is extern too, so code that tests kExtern covers it. After an error
    // neither flag is set.
    variable.flags |= kCommon | kExtern;
}

}  // namespace tarv::compiler
