/*
 * Makes and fills global variables that a process has without declaring them. The table
 * kPredefined drives it: init_extern_ptr creates or resets a symbol for each row, and
 * inherit_predefined copies the rows marked as inherited from a parent process.
 * set_predefined_values fills variables by name from the process and the user record, and needs
 * the symbols to be there. set_root_predefined_values writes only the user's identity.
 */
#include "vm/objects/predefined.h"

#include "env/time/clock.h"
#include "env/time/dates.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/objects/symbol_storage.h"
#include "vm/process/globals.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"

namespace tarv {
namespace {

constexpr uint32_t kCommonLong = sym::LONG | sym::COMMON;
constexpr uint32_t kCommonString = sym::STRING | sym::BASED | sym::COMMON;

constexpr PredefinedVariable inherited_long(const char* name) {
    return {name, sym::LONG, 0, true};
}

constexpr PredefinedVariable inherited_string(const char* name, uint32_t length) {
    return {name, sym::STRING, length, true};
}

// A string row states its length and a numeric row leaves it 0. Rows made by the inherited_
// helpers are the ones that inherit_predefined copies; a row written out in braces is not passed
// on to a child process.
constexpr PredefinedVariable kPredefined[] = {
    inherited_long("background"),
    inherited_long("job.process"),
    {"parent", sym::LONG},
    {"language$", kCommonString, 1},
    {"free$", kCommonString, 50},
    {"user.type$", kCommonString, 1},
    {"term$", kCommonString, 3},
    inherited_string("procesinfo$", 200),
    {"user.timer", kCommonLong},
    {"shell.type", kCommonLong},
    {"shell.cmd$", kCommonString, 20},
    {"curr.pacc$", kCommonString, 8},
    {"zoomfield$", sym::STRING, 18},
    {"zoomreturn$", sym::STRING, 18},
    {"prog.name$", sym::STRING, 100},
    {"pid", sym::LONG},
    {"e", sym::LONG},
    {"maxdouble", sym::DOUBLE},
    inherited_long("graphical.mode"),
    inherited_long("spool.id"),
    inherited_long("spool.pr.copies"),
    inherited_long("spool.fontnumber"),
    inherited_long("spool.pg.length"),
    inherited_long("spool.pg.width"),
    inherited_long("spool.left.mrg"),
    inherited_long("spool.date"),
    inherited_long("spool.time"),
    inherited_long("spool.preview"),
    inherited_long("spool.orientation"),
    inherited_string("spool.device", 14),
    inherited_string("spool.report", 20),
    inherited_string("spool.fileout", 100),
    inherited_string("spool.paper.type", 6),
    {"g.use.window.defaults", kCommonLong},
    {"g.text.auth$", kCommonString, 25},
    {"g.def.textg$", kCommonString, 25},
    {"g.def.textf$", kCommonString, 25},
    {"g.stp.old.options", kCommonLong},
    {"g.stp.session.code", kCommonLong},
    {"user.print_delay", kCommonLong},
    {"user.bidi", kCommonLong},
    {"user.all_dev", kCommonLong},
    {"user.locale$", kCommonString, 14},
    {"user.toolbar1", kCommonLong},
    {"user.toolbar2", kCommonLong},
};

constexpr double kMaxDouble = 9.999999999999e75;

/// Whatever an object has declared it as.
void give_type(mir_symbol& symbol, const PredefinedVariable& row) {
    // Wipes the old type, flags and contents in one go, so nothing of an object's own declaration
    // is left. A string then gets a dimension and a length but no storage, while a number is set
    // to use its own value.
    symbol = {};
    symbol.name = row.name;
    symbol.flags = row.flags | sym::EXTERN;
    if (symbol.has(sym::STRING)) {
        symbol.dims = 1;
        symbol.length = row.length;
    } else {
        symbol.use_own_value();
    }
}

/// DDMMYYhhmmss
std::string current_date_text() {
    const std::string month_first = al_getdate_digits();
    // Swaps the first two pairs: 123124093000, the last day of December, becomes 311224093000.
    // There must be at least 4 digits, or substr throws.
    return month_first.substr(2, 2) + month_first.substr(0, 2) + month_first.substr(4);
}

// The language and user type are single characters, so each is passed with an explicit length of 1
// instead of as a terminated string.
void put_user_identity(const UserRecord& user) {
    put_global_sval("term$", user.terminal);
    put_global_sval("language$", {&user.language, 1});
    put_global_sval("user.type$", {&user.usertype, 1});
    put_global_lval("shell.type", user.exec_perms);
    put_global_sval("shell.cmd$", user.shell);
    put_global_sval("curr.pacc$", user.pacc);
}

}  // namespace

std::span<const PredefinedVariable> predefined_variables() {
    return kPredefined;
}

void init_extern_ptr(std::vector<mir_symbol*>& fresh) {
    if (tracing(dbg::kSymbolLoading, 2)) trace_print("\tinit_extern_ptr %zu\n", std::size(kPredefined));
    for (const PredefinedVariable& row : kPredefined) {
        ProcessGlobals& globals = current_process()->globals;
        mir_symbol* symbol = globals.find(row.name);
        // A symbol that exists is kept, so pointers to it stay valid, but give_type below resets
        // it just as it sets up a new one.
        if (!symbol) {
            symbol = fresh.emplace_back(&new_symbol());
            globals.bind(row.name, symbol);
        }
        give_type(*symbol, row);
        if (tracing(dbg::kSymbolLoading, 1)) mir_print_symbol(*symbol, "allocated");
    }
}

void set_predefined_values() {
    const mir_process& process = *current_process();
    // The symbol is dereferenced directly, so init_extern_ptr must have run for this process.
    put_dval(*mir_find_global("maxdouble"), kMaxDouble);
    put_global_lval("pid", process.pid);
    put_global_lval("parent", process.parent);
    // These two are inherited rows. An inherit_predefined that runs later replaces the 1 with the
    // parent's value; one that ran earlier would have its copy overwritten here.
    put_global_lval("spool.fontnumber", 1);
    put_global_lval("spool.pr.copies", 1);
    put_global_sval("main.table$", "t" + process.main_table);
    put_global_sval("zoomfield$", process.zoom_field);
    put_global_sval("zoomreturn$", process.zoom_return);
    // date$ is not in kPredefined, so it is set only when the process has it.
    if (mir_symbol* const date = mir_find_global("date$")) put_sval(*date, current_date_text());

    const UserRecord& user = user_record();
    put_global_sval("logname$", user.name);
    put_user_identity(user);
    put_global_lval("user.timer", user.timer);
    put_global_lval("max.main.windows", user.max_main);
    put_global_lval("g.use.window.defaults", user.stp_win_def);
    put_global_sval("g.text.auth$", user.text_auth);
    put_global_sval("g.def.textg$", user.def_textg);
    put_global_sval("g.def.textf$", user.def_textf);
    put_global_lval("g.stp.old.options", user.stp_old_options);
    put_global_lval("g.stp.session.code", user.stp_session_code);
    put_global_lval("user.print_delay", user.print_delay);
    put_global_lval("user.bidi", user.bidi);
    put_global_lval("user.all_dev", user.all_dev);
    put_global_sval("user.locale$", user.locale);
    put_global_lval("user.toolbar1", user.toolbar1);
    put_global_lval("user.toolbar2", user.toolbar2);
}

void set_root_predefined_values() {
    put_user_identity(user_record());
    al_use_first_weekday_of_user();
}

void inherit_predefined(const mir_process& parent) {
    constexpr uint32_t kPassing = sym::DIRTY_SYM;
    for (const PredefinedVariable& row : kPredefined) {
        mir_symbol* const own = row.inherited ? mir_find_global(row.name) : nullptr;
        const mir_symbol* const parents = own ? parent.find_global(row.name) : nullptr;
        if (!parents) continue;
        // The exclusive or leaves the flags that differ. DIRTY_SYM may differ, as it is taken over
        // below; a LONG against a STRING is reported and not copied.
        if ((own->flags ^ parents->flags) & ~kPassing) {
            mir_fatal(mr_text(MR_DIFFTYPE), row.name);
            continue;
        }
        // Lengths are not part of the flags and may differ, so the child's own size is given.
        mir_copy_ml_symbol(*own, *parents, mir_symbol_size(*own));
        own->take_flags(kPassing, *parents);
    }
}

}  // namespace tarv
