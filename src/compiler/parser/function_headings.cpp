// The part of Declarations that is about functions and their parameters.

#include "compiler/listing/symbol_dump.h"
#include "compiler/parser/calls.h"
#include "compiler/parser/declarations.h"
#include "compiler/symbols/dictionary_names.h"

namespace tarv::compiler {
namespace {

using namespace object::flag;

// The highest numeric level that set_where_used accepts without an error.
constexpr int32_t kMaxWhereUsedLevel = 32;

}  // namespace

// Starts a heading. The calls that follow are declare_function, then begin_parameter,
// declare_parameter and end_parameter for each parameter, and end_heading last. An empty
// required_parameters_ means that no optional part has begun, so all parameters are required.
void Declarations::begin_function() {
    if (const Function* const outer = symbols_.current_function()) {
        diagnostics_.compile_fatal("FUNCTION within function '%s' not expected.", outer->c_name());
    }
    begin_variables(kFunction);
    expect_name();
    parameters_ = 0;
    required_parameters_.reset();
}

// A refused STATIC is not added to the type, so the heading goes on as if it had not been written.
void Declarations::add_function_storage(uint32_t storage) {
    if (storage == kStatic) return diagnostics_.compile_error("STATIC functions not yet implemented.");
    if (storage == kExtern) unit_.is_dll = true;
    add_storage(storage);
}

// Looks at the flags gathered so far, so the storage must have been added before.
void Declarations::make_result_optional() {
    if (!(type_.flags & kGlobal)) return diagnostics_.compile_error("Optional return only used in system header.");
    type_.is_optional = true;
}

// The first heading fills the function's record; a later one is only compared with it. What
// is_first_declaration_ says here steers all the parameter methods up to end_heading.
void Declarations::declare_function() {
    const std::string& name = unit_.token().text;
    const SymbolRecord* const variable = symbols_.sym_find(nullptr, name);
    // A name may belong to a variable or to a function, but not to both.
    if (variable && variable->state.declared && !symbols_.find_function(name)) report_declared(*variable);

    function_ = &symbols_.function_named(name);
    is_first_declaration_ = !function_->has_prototype();
    if (is_first_declaration_) {
        give_type(*function_);
        // A string result has one dimension, that of its characters; other results have none.
        function_->sizes.resize(function_->has(kString) ? 1 : 0);
        function_->state.optional = type_.is_optional;
        // Drops what the record may have gathered before its first heading, as end_parameter
        // appends to this list.
        function_->parameters.clear();
        function_->names.clear();
    } else {
        compare_results(*function_);
    }
    symbols_.enter_heading(*function_);
}

// Puts the new result type in the scratch record, so the earlier declaration stays as it was. Type
// and domain are compared separately and can both be reported.
void Declarations::compare_results(const Function& earlier) {
    use_scratch(earlier.name);
    give_type(scratch_);
    const auto report = [&](const char* what) {
        diagnostics_.compile_error("Inconsistency in %s of function '%s' line %s(%d)", what, earlier.c_name(),
                                   earlier.position.path(), earlier.position.line);
    };
    if (scratch_.flags != earlier.flags) {
        report("type");
        diagnostics_.compile_error("Flags: %s  Expected %s.",
                                   sym_flag_names(scratch_.flags, {.optional = type_.is_optional}).c_str(),
                                   sym_flag_names(earlier.flags, earlier.state).c_str());
    }
    if (scratch_.domain != earlier.domain) {
        report("domain");
        diagnostics_.compile_error("Domain '%s'  expected '%s'.", domain_name(scratch_.domain).c_str(),
                                   domain_name(earlier.domain).c_str());
    }
}

void Declarations::begin_parameter(uint32_t mode) {
    begin_variables(mode);
    // Parameters of a global function are global too.
    type_.flags |= function_->flags & kGlobal;
}

void Declarations::declare_parameter() {
    const std::string& name = unit_.token().text;
    if (is_first_declaration_) {
        current_ = &symbols_.sym_get(function_, name);
        // Also catches a name that occurs twice in one heading: the first parameter has set this
        // state by the time the second looks it up.
        if (current_->state.declared) report_declared(*current_);
        refuse_builtin_variable(name);
    } else {
        // A repeated heading must not change the real parameter; end_parameter compares the
        // scratch record with it.
        use_scratch(name);
    }
    give_type(*current_);
    current_->state.declared = true;
}

// Characters and levels share one field: "A" is stored as 65 and level 3 as 3. The limit of 32
// keeps the levels below the codes of letters and digits.
void Declarations::set_where_used() {
    const Lexeme& level = unit_.token();
    current_->flags |= kWhereUsed;
    if (level.token == Token::STRING_CONSTANT) {
        current_->where_used_kind = static_cast<uint8_t>(level.text.c_str()[0]);
        return;
    }
    // Read as 64 bits, so that a large number is compared before it is narrowed: 65537 would
    // become 1 in 16 bits and pass.
    const int64_t number = *parse_integer<int64_t>(level.text);
    if (number > kMaxWhereUsedLevel) {
        diagnostics_.compile_error("Where Used level of '%s' should be <= 32.", current_->c_name());
    }
    current_->where_used_kind = static_cast<uint16_t>(number);
}

void Declarations::end_parameter() {
    SymbolRecord& parameter = *current_;
    // Must precede the comparison below, since the earlier parameter got this flag in the same
    // way.
    if (parameter.has(kRefArg) && parameter.has(kString | kArray)) parameter.flags |= kBased;
    if (is_first_declaration_) {
        function_->parameters.push_back(&parameter);
        if (parameter.has(kArray) && !parameter.has(kRefArg)) {
            // Only the first heading needs this check; a repeated one has to match it anyway.
            diagnostics_.compile_error("Array '%s' should be call by reference.", parameter.c_name());
        }
    } else if (parameters_ < function_->parameters.size()) {
        // parameters_ is still the index of this parameter, counted from 0. A surplus one has no
        // partner here and shows up as a wrong count in set_function_arg_counts.
        check_parameter_redeclaration(*function_->parameters[parameters_]);
    }
    ++parameters_;
}

void Declarations::check_parameter_redeclaration(const SymbolRecord& earlier) {
    // The name counts as well: "long a" repeated as "long b" is an error. The tuples hold
    // references, so nothing is copied.
    const auto essence = [](const SymbolRecord& s) { return std::tie(s.name, s.flags, s.domain, s.sizes); };
    if (essence(*current_) == essence(earlier)) return;
    diagnostics_.compile_error("Argument '%s' of function '%s' differs from line %s(%d)", current_->c_name(),
                               function_->c_name(), function_->position.path(), function_->position.line);
}

void Declarations::set_function_arg_counts(uint32_t least, uint32_t most) {
    Function& function = *function_;
    if (is_first_declaration_) {
        function.min_arguments = least;
        function.max_arguments = most;
        // The larger of the two is checked because an open-ended list has kOpenEnded as its
        // maximum, however many parameters are required: with 300 required ones only "least" shows
        // the excess.
        if (const uint32_t count = std::max(least, most); count > Function::kOpenEnded) {
            diagnostics_.compile_error("Too many arguments for function '%s' (%u > 255)", function.c_name(), count);
        }
    } else if (least != function.min_arguments || most != function.max_arguments) {
        diagnostics_.compile_error("Inconsistent number of args function '%s' line %s(%d)", function.c_name(),
                                   function.position.path(), function.position.line);
    }
}

Function* Declarations::end_heading(bool is_open_ended) {
    function_->state.declared = true;
    // Three parameters of which two are required give 2 to 3 arguments; without an optional part
    // it is 3 to 3.
    set_function_arg_counts(required_parameters_.value_or(parameters_),
                            is_open_ended ? Function::kOpenEnded : parameters_);
    // Calls that came before the prototype are checked now, so the type, the parameters and the
    // counts must be complete.
    replay_deferred_checks(unit_, *function_);
    // Set after the comparisons, whose messages quote the position of the earlier heading.
    function_->position = diagnostics_.position();
    symbols_.leave_function();
    return function_;
}

}  // namespace tarv::compiler
