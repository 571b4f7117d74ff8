/*
 * Fills the table through which an object's code reaches its variables, in two stages.
 * bind_externals ties externals to the globals of the current process when an instance is made;
 * call_function_args supplies the other variables of a function before it is first entered. Both
 * collect the symbols that they had to make in a list, which gets its storage afterwards: from the
 * caller in the first stage, from FunctionBinder in the second. A failure does not end the pass,
 * so one run can report several problems.
 */
#include "vm/objects/binding.h"

#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/objects/symbol_storage.h"
#include "vm/ports.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

/// The print line of reports is ten times as long as the programs declare it.
constexpr std::string_view kPrintLine = "spool.pr.line";
constexpr uint32_t kPrintLineFactor = 10;
// What bind_external makes of a print line that is declared with length 500: 500 * 10.
constexpr uint32_t kPrintLineLength = 5000;

bool traces_symbols() {
    return tracing(dbg::kSymbolLoading, 2);
}

void explain_conflict(const mir_symbol& global, const char* what, const std::string& detail) {
    tell_user(MessageKind::kError, "Load DLL: Incompatible %s in link external '%s'", what, global.name);
    tell_user(MessageKind::kError, "%s", detail.c_str());
}

// Compares the flags, then the number of dimensions, then their sizes, and reports only the first
// difference. The sizes are compared in pairs, which needs equal counts.
bool oic_extern_conflict(const mir_symbol& global, const object::Symbol& declaration) {
    constexpr uint32_t kMustAgree = sym::kType | sym::ARRAY | sym::EXTERN | sym::TSS_STRING;
    const uint32_t flags = flags_of_declaration(declaration);
    // The exclusive or leaves the bits that differ, and the mask drops those that are free to. An
    // array against a single value is a conflict; a difference in BASED alone is not.
    if ((flags ^ global.flags) & kMustAgree) {
        explain_conflict(global, "types",
                         formatted("Flags %s expected %s\n", mir_symbol_flag_names(flags).c_str(),
                                   mir_symbol_flag_names(global.flags).c_str()));
        return true;
    }
    // A lengthened print line no longer has the size that programs declare, so its dimensions are
    // not compared. Its type flags have been checked by now.
    if (global.has(sym::STRING) && global.name == kPrintLine && global.length == kPrintLineLength) return false;

    const std::vector<int32_t> declared = dimensions_of_declaration(declaration);
    const std::vector<int32_t> present = symbol_dimensions(global);
    if (declared.size() != present.size()) {
        explain_conflict(global, "array dimensions",
                         formatted("No of array dimensions %zu expected %zu\n", declared.size(), present.size()));
        return true;
    }
    // Goes from the last dimension to the first, and is skipped for BASED, where only the count
    // must agree. Declared (10, 3) against present (10, 4) stops at index 1 and reports subscript
    // 2, source 4, external 3.
    for (size_t dimension = flags & sym::BASED ? 0 : declared.size(); dimension-- > 0;) {
        if (declared[dimension] == present[dimension]) continue;
        explain_conflict(global, "array subscripts",
                         formatted("Load DLL: Subscripts %zu, source %d, external %d", dimension + 1,
                                   present[dimension], declared[dimension]));
        return true;
    }
    return false;
}

// A global without EXTERN counts as absent, even when the name matches.
mir_symbol* find_external(const object::Symbol& declaration) {
    mir_symbol* const global = current_process()->find_global(declaration.name);
    return global && global->has(sym::EXTERN) ? global : nullptr;
}

// Enters the symbol among the globals before it has storage; `fresh` must reach alloc_symbols
// before any code uses it. When the symbol cannot be read, nothing is entered and the result is
// null.
mir_symbol* make_external(const object::Symbol& declaration, std::vector<mir_symbol*>& fresh) {
    mir_symbol* const symbol = read_symbol_from_core(declaration);
    if (!symbol) return nullptr;
    current_process()->globals.bind(symbol->name, symbol);
    fresh.push_back(symbol);
    return symbol;
}

/// A conflict is reported, and the global is bound all the same; `agrees` tells of it.
mir_symbol* bind_external(const oic_instance& instance, const object::Symbol& declaration,
                          std::vector<mir_symbol*>& fresh, bool& agrees) {
    if (mir_symbol* const global = find_external(declaration)) {
        if (oic_extern_conflict(*global, declaration)) {
            mir_fatal("Dynamic Link failure external symbol '%s' in DLL object '%s'", global->name, instance.name());
            // Only cleared, never set to true, so a caller can pass the same flag through a whole
            // loop.
            agrees = false;
        }
        if (traces_symbols()) mir_print_symbol(*global, "link to external   ");
        return global;
    }
    mir_symbol* const symbol = make_external(declaration, fresh);
    if (!symbol) return nullptr;
    const bool is_plain_string = (symbol->flags & (sym::STRING | sym::ARRAY)) == sym::STRING;
    // Must come before the storage is allocated, so that it covers the longer line. The limit
    // keeps the product within a signed 32-bit integer: 214748364 * 10 is 2147483640. A global
    // that was already there has been returned above, so it is not lengthened twice.
    if (is_plain_string && symbol->name == kPrintLine && symbol->length <= INT32_MAX / kPrintLineFactor) {
        symbol->length *= kPrintLineFactor;
    }
    if (traces_symbols()) mir_print_symbol(*symbol, "reading from object");
    return symbol;
}

/// The variables of one function.
class FunctionBinder {
public:
    explicit FunctionBinder(oic_instance& instance) : instance_(instance) {}

    // `number_of` takes the symbol number out of a list element. By default the element is the
    // number itself; arguments are records and need their `symbol` member.
    template <class Numbers, class Projection = std::identity>
    bool bind_all(const char* what, const Numbers& numbers, uint32_t scope_flag, Projection number_of = {}) {
        if (traces_symbols() && !numbers.empty()) trace_print("\tallocating function %s %zu\n", what, numbers.size());
        // Each symbol that cannot be made is reported, and the others are made still.
        bool bound = true;
        for (const auto& number : numbers) bound &= bind(std::invoke(number_of, number), scope_flag);
        return bound;
    }

    void allocate() { alloc_symbols(fresh_, instance_.name()); }

private:
    bool bind(uint16_t number, uint32_t scope_flag) {
        // A reference into the instance's table, so that the assignment below fills the slot.
        // Functions that use the same number share the variable: the first one entered makes it,
        // and the others find it here.
        mir_symbol*& entry = instance_.symbols[number];
        const bool was_bound = entry != nullptr;
        if (!was_bound) entry = find_or_make(instance_.object->file.symbols[number], scope_flag);
        if (entry && traces_symbols())
            mir_print_symbol(*entry, was_bound ? "ext. used in object" : "reading from object");
        return entry != nullptr;
    }

    // The flags decide where a variable comes from: a field of a record buffer, a global of the
    // process, or a new symbol. Only new symbols join `fresh_`; those that were found must not be
    // allocated again.
    mir_symbol* find_or_make(const object::Symbol& declaration, uint32_t scope_flag) {
        if (declaration.flags & object::flag::kDdName) return find_field(declaration.name);
        if (declaration.flags & object::flag::kExtern) {
            mir_symbol* const global = find_external(declaration);
            return global ? global : make_external(declaration, fresh_);
        }
        mir_symbol* const symbol = read_symbol_from_core(declaration);
        if (!symbol) return nullptr;
        fresh_.push_back(symbol);
        // A symbol without a name gets neither the scope flag nor an entry in `local_names`, and
        // is reached by its number alone.
        if (*symbol->name) {
            symbol->flags |= scope_flag;
            instance_.local_names.emplace(symbol->name, symbol);
        }
        return symbol;
    }

    static mir_symbol* find_field(const std::string& name) {
        DatabasePort* const database = ports().database;
        // Without a database port no field can be found, so each one asked for ends in the fatal
        // error below.
        mir_symbol* const field = database ? database->find_record_buffer(*current_process(), name) : nullptr;
        if (!field) mir_fatal("Undefined symbol dd_name '%s'\n", name.c_str());
        return field;
    }

    oic_instance& instance_;
    std::vector<mir_symbol*> fresh_;
};

}  // namespace

bool bind_externals(oic_instance& instance, std::vector<mir_symbol*>& fresh) {
    const std::vector<object::Symbol>& declarations = instance.object->file.symbols;
    if (traces_symbols()) trace_print("\tread_object_from_core: reading %zu external symbols\n", declarations.size());
    bool bound = true;
    for (size_t number = 0; number < declarations.size(); ++number) {
        // A symbol passed over here keeps its null entry until call_function_args fills it.
        if (!object::is_bound_on_load(declarations[number].flags)) continue;
        // `bound` goes in as `agrees`: a conflict clears it although the symbol returned is not
        // null. The next line adds the case of a null.
        instance.symbols[number] = bind_external(instance, declarations[number], fresh, bound);
        bound &= instance.symbols[number] != nullptr;
    }
    return bound;
}

// The function must not be external, because `routine` is read without a test for null.
bool call_function_args(oic_instance& instance, FunctionEntry& function) {
    const object::SubLink& link = function.routine->link;
    FunctionBinder binder(instance);
    bool bound = binder.bind_all("arguments", link.arguments, 0, &object::SubLink::Argument::symbol);
    // `&=` still runs the right-hand side after a failure, where `&&` would skip the remaining
    // lists.
    bound &= binder.bind_all("locals", link.locals, 0);
    bound &= binder.bind_all("externals", link.statics, sym::GLOBALSCOPE);
    // Needed after a failure too. What was made is already in the instance's table, so the next
    // attempt would take it as bound and not allocate it.
    binder.allocate();
    // An entry left empty would be used by the function's code: its next call tries again.
    function.has_symbols = bound;
    // An interrupted processor makes the call fail even when every variable is bound;
    // `has_symbols` stays true in that case.
    return bound && !current_cpu().is_interrupted();
}

}  // namespace tarv
