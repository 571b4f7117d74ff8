#include "compiler/parser/argument_check.h"

#include "compiler/parser/calls.h"
#include "compiler/parser/type_checks.h"
#include "compiler/symbols/dictionary_names.h"

namespace tarv::compiler {
namespace {

using namespace object::flag;

/// Each step returns whether the check goes on.
class ArgumentCheck {
public:
    ArgumentCheck(Unit& unit, const Function& function, const expr_desc& argument, uint32_t number)
        : unit_(unit),
          diagnostics_(unit.diagnostics),
          function_(function),
          parameter_(*function.parameters[number - 1]),
          argument_(argument),
          symbol_(argument.symbol),
          number_(number) {}

    void run() {
        const bool is_typed = parameter_.type() != 0;
        if (is_typed && argument_.type == 0 && !find_type()) return;
        if (is_typed && !check_type()) return;
        if (parameter_.has(kRefArg) && !check_reference()) return;
        if (is_typed && symbol_) check_dimensions();
        record_use();
    }

private:
    /// These two built-ins put a variable of any type on the stack.
    bool is_found_at_run_time() const {
        return as_function(symbol_) && (symbol_->name == "push.by.name" || symbol_->name == "link.on.stack");
    }

    bool refuse_value() {
        diagnostics_.compile_error("Argument %u for function '%s' should be call by reference.", number_,
                                   function_.c_name());
        return false;
    }

    void refuse_type() {
        diagnostics_.compile_error("Argument %u for function '%s' has illegal type.", number_, function_.c_name());
    }

    bool find_type() {
        if (!symbol_) diagnostics_.compile_fatal("Check of Unprototyped function arg");
        const Function* const source = as_function(symbol_);
        if (!source) {
            diagnostics_.compile_error("Unknown type of argument %u for function '%s'.", number_, function_.c_name());
        } else if (source->has_prototype()) {
            argument_ = result_of(*source);
        } else {
            if (parameter_.has(kRefArg) && !parameter_.has(kConstArg)) return refuse_value();
            defer_check(unit_, argument_,
                        {.type = parameter_.type(), .dims = parameter_.dims(), .domain = parameter_.domain});
            return false;
        }
        return true;
    }

    bool check_type() {
        const Type wanted = parameter_.type();
        if (are_enumerated(argument_.type, wanted)) {
            if (!argument_.domain || !parameter_.domain || argument_.domain == parameter_.domain) return true;
            refuse_type();
            domain_combination_error(diagnostics_, argument_.domain, parameter_.domain);
            return false;
        }
        if (argument_.type == wanted) return true;
        if (is_found_at_run_time()) {
            diagnostics_.compile_warning(Warning::kArgumentPassing, "%s used to pass argument", symbol_->c_name());
            return true;
        }
        const Cast cast = check_boolean_cast(unit_, argument_.type, wanted);
        if (cast != Cast::kNone) return cast == Cast::kTolerated;
        refuse_type();
        type_combination_error(unit_, argument_.type, kShouldBe, wanted);
        return false;
    }

    bool check_reference() {
        const bool is_variable = symbol_ && !as_function(symbol_);
        const bool takes_any_string = parameter_.has(kConstArg) && parameter_.has(kString);
        if (!is_variable && !takes_any_string) {
            if (!is_found_at_run_time()) return refuse_value();
            diagnostics_.compile_warning(Warning::kArgumentPassing, "%s used as call by reference.", symbol_->c_name());
        }
        if (!symbol_) return true;
        if (symbol_->has(kConstArg) && !parameter_.has(kConstArg)) {
            diagnostics_.compile_error("const '%s' can't be passed as reference to function '%s'.", symbol_->c_name(),
                                       function_.c_name());
            return false;
        }
        if (!function_.is_builtin()) warn_of_sharing();
        return true;
    }

    void warn_of_sharing() {
        const char* const name = symbol_->c_name();
        if (symbol_->has(kExtern | kGlobal) && !symbol_->has(kString | kArray)) {
            diagnostics_.compile_warning(Warning::kExternalByReference,
                                         "External '%s' passed as reference to function '%s'.", name,
                                         function_.c_name());
        }
        if (symbol_->has(kFixed) != parameter_.has(kFixed)) {
            diagnostics_.compile_warning(Warning::kFixedMismatch, "'%s' remains %s in function '%s'", name,
                                         symbol_->has(kFixed) ? "FIXED" : "NOT FIXED", function_.c_name());
        }
    }

    void check_dimensions() {
        if (argument_.dims == parameter_.dims()) return;
        const std::string text = formatted("Argument %u(%s) for function '%s' should have %u dimensions", number_,
                                           symbol_->c_name(), function_.c_name(), parameter_.dims());
        if (is_found_at_run_time()) {
            diagnostics_.compile_warning(Warning::kArgumentPassing, "%s (IGNORED!)", text.c_str());
        } else {
            diagnostics_.compile_error("%s (not %u).", text.c_str(), argument_.dims);
        }
    }

    void record_use() {
        if (!parameter_.has(kWhereUsed)) return;
        std::optional<std::string_view> name;
        if (argument_.is_constant && argument_.type == kString) {
            name = unit_.symbols.string_pool.list()[argument_.constant];
        } else if (symbol_ && symbol_->has(kTable)) {
            name = std::string_view(symbol_->name).substr(1);
        }
        unit_.symbols.where_used().add_argument(name, parameter_.where_used_kind);
    }

    Unit& unit_;
    Diagnostics& diagnostics_;
    const Function& function_;
    const SymbolRecord& parameter_;
    expr_desc argument_;
    SymbolRecord* const symbol_;
    const uint32_t number_;
};

}  // namespace

void domain_combination_error(Diagnostics& diagnostics, const qpd_domain* given, const qpd_domain* wanted) {
    diagnostics.compile_error("Illegal domain combination '%s should be: %s'", domain_name(given).c_str(),
                              domain_name(wanted).c_str());
}

void check_argument(Unit& unit, const Function& function, const expr_desc& argument, uint32_t number) {
    if (number == 1) unit.symbols.where_used().begin_arguments();
    if (number <= function.parameters.size()) {
        ArgumentCheck(unit, function, argument, number).run();
    } else if (function.max_arguments != Function::kOpenEnded) {
        unit.diagnostics.compile_error("Illegal argument %u for function '%s'", number, function.c_name());
    }
}

}  // namespace tarv::compiler
