/*
 * Runs dynamic SQL through the function table `esql_calls`, with statements and cursors known to
 * callers by number alone. No handle is kept between calls: the name is rebuilt from the number
 * and, except in PREPARE, looked up again before use, so a null lookup is handled as a failed
 * step. A cursor usually goes through prepare, declare, open, fetch or put, close and free, and
 * nothing here checks that order. Errors mostly pass through fail(), which leaves the mapped code
 * in the shared `dbs_errno`; a later failing step overwrites it.
 */
#include "driver/informix/operations.h"

#include <array>
#include <charconv>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/informix/dumps.h"
#include "driver/informix/errors.h"
#include "driver/informix/library.h"
#include "driver/informix/timeout_watch.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// A call fails when its SQLCODE is negative or 100.
bool failed(int32_t code) {
    // Positive codes other than 100 count as success: 0 and 1 pass, 100 and -1 fail. Steps for
    // which 100 is no failure test `< 0` themselves instead of calling this.
    return code < 0 || code == esql::kNotFound;
}

int fail(const char* operation) {
    // The mapped code goes to `dbs_errno` and the constant -1 to the caller, so a failing step can
    // end with `return fail(...)`.
    dbs_errno = inf_report_last(operation);
    return -1;
}

// A missing descriptor is traced as -1, which keeps it apart from a present one with 0 entries.
int32_t descriptor_count(const esql::Descriptor* descriptor) {
    return descriptor ? descriptor->count : -1;
}

esql::Named* locate(const std::string& name, int32_t usage) {
    return esql_calls.esql_locate(name.c_str(), usage);
}

/// A call with a time-out is watched; an interrupted one leaves the watch to end by itself.
template <class Call>
int32_t watched(int32_t timeout, Call call) {
    // Zero and negative values both mean no time-out, and then no watch is started.
    if (timeout <= 0) return call();
    const uint64_t sequence = inf_start_timeout(timeout);
    const int32_t code = call();
    // The sequence number ties the stop to the watch started for this very call.
    inf_stop_timeout(sequence);
    return code;
}

}  // namespace

namespace {

/// "s%d" or "c%d", made in place: a FETCH names its cursor at each row.
std::string numbered_name(char letter, int32_t number) {
    // Sixteen bytes hold the letter and the longest int32_t, "-2147483648" with 11 characters, so
    // to_chars cannot run out of room and its error code needs no test. For 's' and 42 the result
    // is "s42", cut at `end` without a terminator.
    std::array<char, 16> text{letter};
    const char* end = std::to_chars(text.data() + 1, text.data() + text.size(), number).ptr;
    return {text.data(), static_cast<size_t>(end - text.data())};
}

}  // namespace

std::string inf_statement_name(int32_t number) {
    return numbered_name('s', number);
}

std::string inf_cursor_name(int32_t number) {
    return numbered_name('c', number);
}

int inf_prepare(int32_t statement, const std::string& text, uint32_t flags) {
    dbs_log_flagged(kDbsLogSql, "\nPrepare SQL> %s\n", text.c_str());
    // Both conditions must hold: the caller asks for it with kInfDeferPrepare and the runtime's
    // array setting is 0. With a setting of 1, the flag has no effect.
    const bool defer = (flags & kInfDeferPrepare) && *esql_calls.esql_fetch_array_setting() == 0;
    dbs_log_trace(defer ? "\nESQL> exec sql set deferred_prepare enabled"
                        : "\nESQL> exec sql set deferred_prepare disabled");
    dbs_log_flagged(kDbsLogSql, defer ? "\nSQL> set deferred_prepare enabled" : "\nSQL> set deferred_prepare disabled");
    // The switch is set in both directions before each PREPARE, so a deferral chosen for one
    // statement does not carry over to the next.
    esql_calls.esql_set_deferred_prepare(defer ? 1 : 0);
    const std::string name = inf_statement_name(statement);
    dbs_log_trace("\nESQL> exec sql prepare :%s from :%s", name.c_str(), text.c_str());
    const MeasuredCall measured(StatKind::kParse);
    if (failed(esql_calls.esql_prepare(name.c_str(), text.c_str()))) {
        dbs_log_trace("PREPARE STMT ID : %d ERROR\n", statement);
        return fail("PREPARE_STMT");
    }
    dbs_log_trace("PREPARE STMT ID : %d\n", statement);
    return 0;
}

int inf_declare(int32_t statement, int32_t cursor, uint32_t flags) {
    const std::string cursor_name = inf_cursor_name(cursor);
    esql::Named* declared = locate(cursor_name, esql::kLocateNewCursor);
    // The statement is looked up only once the cursor name is accepted. A null `prepared`
    // therefore stands for either lookup failing, and the one test before the DECLARE covers both.
    esql::Named* prepared = declared ? locate(inf_statement_name(statement), esql::kLocateDeclaredStatement) : nullptr;
    const int32_t options = (flags & kInfWithHold) ? esql::kDeclareWithHold : 0;
    const std::string statement_name = inf_statement_name(statement);
    dbs_log_trace(options ? "\nESQL> exec sql declare :%s cursor with hold for :%s"
                          : "\nESQL> exec sql declare :%s cursor for :%s",
                  cursor_name.c_str(), statement_name.c_str());
    const MeasuredCall measured(StatKind::kDefine);
    if (!prepared || failed(esql_calls.esql_declare(declared, cursor_name.c_str(), prepared, options))) {
        dbs_log_trace("DECLARE CURSOR ID : %d  ON %d ERROR\n", cursor, statement);
        return fail("DECLARE_STMT");
    }
    dbs_log_trace("DECLARE CURSOR ID : %d ON %d\n", cursor, statement);
    return 0;
}

int inf_open(int32_t cursor, const esql::Descriptor* descriptor, uint32_t flags) {
    dbs_log_trace("\ninf_open(): sqlda = %p, sqld = %d\n", static_cast<const void*>(descriptor),
                  descriptor_count(descriptor));
    inf_print_sqlda(descriptor);
    const std::string name = inf_cursor_name(cursor);
    esql::Named* named = locate(name, esql::kLocateCursor);
    const bool using_descriptor = (flags & kInfUsingDescriptor) != 0;
    dbs_log_trace(using_descriptor ? "\nESQL> exec sql open :%s using descriptor sqlda" : "\nESQL> exec sql open :%s",
                  name.c_str());
    // The lambda bounds the measurement: `measured` is destroyed when it returns, so the time of
    // the clean-up close below is not added to the OPEN, and inf_close measures itself.
    const bool opened = [&] {
        const MeasuredCall measured(StatKind::kOpen);
        // Without kInfUsingDescriptor the runtime gets null even if the caller passed a
        // descriptor; that one is then only traced.
        return named && !failed(esql_calls.esql_open(named, using_descriptor ? descriptor : nullptr, using_descriptor));
    }();
    if (opened) {
        dbs_log_trace("\nOPEN CURSOR ID %d\n", cursor);
        return 0;
    }
    // The error is taken before the close, because inf_close overwrites `dbs_errno` when it fails
    // too. Its own result is ignored and the saved code is put back, so the caller sees why the
    // OPEN failed.
    const int32_t error = inf_report_last("OPEN_CURSOR");
    inf_close(cursor);
    dbs_errno = error;
    dbs_log_trace("\nOPEN CURSOR ID %d ERROR\n", cursor);
    return -1;
}

esql::Descriptor* inf_describe(int32_t statement) {
    esql::Named* named = locate(inf_statement_name(statement), esql::kLocateStatement);
    esql::Descriptor* columns = nullptr;
    // Only negative codes fail here, since Informix reports the kind of the described statement as
    // a positive SQLCODE.
    if (!named || esql_calls.esql_describe(named, &columns) < 0) {
        dbs_log_trace("DESCRIBE FAILED\n");
        return nullptr;
    }
    dbs_log_trace("DESCRIBE OK %d\n", descriptor_count(columns));
    return columns;
}

int inf_flush(int32_t cursor) {
    esql::Named* named = locate(inf_cursor_name(cursor), esql::kLocateCursor);
    // A code of 100 is no failure for a flush, so failed() is not used.
    if (!named || esql_calls.esql_flush(named) < 0) {
        dbs_log_trace("FLUSH CURSOR ID %d ERROR\n", cursor);
        return fail("FLUSH_CURSOR");
    }
    dbs_log_trace("\nFLUSH CURSOR ID %d\n", cursor);
    return 0;
}

int inf_fetch(int32_t cursor, const esql::Descriptor* descriptor, int32_t timeout) {
    dbs_log_trace("\ninf_fetch(): sqlda = %p, sqld = %d\n", static_cast<const void*>(descriptor),
                  descriptor_count(descriptor));
    inf_print_sqlda(descriptor);
    if (timeout > 0) dbs_log_trace("inf_fetch : timeout %d\n", timeout);
    const std::string name = inf_cursor_name(cursor);
    esql::Named* named = locate(name, esql::kLocateCursor);
    dbs_log_trace("\nESQL> exec sql fetch :%s using descriptor sqlda", name.c_str());
    const MeasuredCall measured(StatKind::kFetch);
    // The end of the rows, code 100, takes this path as well and returns -1; callers tell it from
    // a real error by `dbs_errno`. A cursor that was not found skips the call and its watch.
    if (!named || failed(watched(timeout, [&] { return esql_calls.esql_fetch(named, descriptor); }))) {
        dbs_log_trace("FETCH CURSOR ID %d ERROR\n", cursor);
        return fail("EXECUTE_STMT");
    }
    dbs_log_trace("FETCH CURSOR ID %d\n", cursor);
    return 0;
}

int inf_execute(int32_t statement, const esql::Descriptor* descriptor, int32_t timeout) {
    dbs_log_trace("\ninf_execute(): sqlda = %p, sqld = %d\n", static_cast<const void*>(descriptor),
                  descriptor_count(descriptor));
    inf_print_sqlda(descriptor);
    if (timeout > 0) dbs_log_trace("\ninf_execute : timeout %d\n", timeout);
    const std::string name = inf_statement_name(statement);
    esql::Named* named = locate(name, esql::kLocateStatement);
    dbs_log_trace("\nESQL> exec sql execute :%s using descriptor sqlda", name.c_str());
    const MeasuredCall measured(StatKind::kExecute);
    // The -1 only fills `code` when the lookup failed, so that no watch is started for a call that
    // is not made.
    const int32_t code = named ? watched(timeout, [&] { return esql_calls.esql_execute(named, descriptor); }) : -1;
    if (!named || failed(code)) {
        dbs_log_trace("EXECUTE STMT ID %d ERROR\n", statement);
        dbs_log_trace("In inf_execute\n");
        return fail("EXECUTE_STMT");
    }
    // Success clears `dbs_errno` here, while the other operations leave an earlier value standing;
    // after those, only the return value tells success.
    dbs_errno = 0;
    dbs_log_trace("EXECUTE STMT ID %d\n", statement);
    return 0;
}

int inf_put(int32_t cursor, const esql::Descriptor* descriptor) {
    esql::Named* named = locate(inf_cursor_name(cursor), esql::kLocateCursor);
    const MeasuredCall measured(StatKind::kExecute);
    if (!named || esql_calls.esql_put(named, descriptor) < 0) {
        dbs_log_trace("\nPUT CURSOR ID %d ERROR\n", cursor);
        return fail("PUT_STMT");
    }
    dbs_log_trace("\nPUT CURSOR ID %d\n", cursor);
    return 0;
}

int inf_close(int32_t cursor) {
    const std::string name = inf_cursor_name(cursor);
    esql::Named* named = locate(name, esql::kLocateCursor);
    // The switch is raised for this one close and lowered before the result is judged, so neither
    // outcome leaves it set for later calls. An early return between the two writes would break
    // that.
    int32_t* close_switch = esql_calls.esql_close_switch();
    *close_switch = 1;
    dbs_log_trace("\nESQL> exec sql close :%s", name.c_str());
    const MeasuredCall measured(StatKind::kClose);
    // When the lookup fails, the code is the one it left in the status. That value need not be
    // negative, hence the separate test of `named` below.
    const int32_t code = named ? esql_calls.esql_close(named) : esql_calls.esql_status()->sqlcode;
    *close_switch = 0;
    if (!named || code < 0) {
        dbs_log_trace("CLOSE CURSOR ID %d ERROR %d\n", cursor, esql_calls.esql_status()->sqlcode);
        return fail("CLOSE_CURSOR");
    }
    dbs_log_trace("CLOSE CURSOR ID %d\n", cursor);
    return 0;
}

int inf_close_if_open(int32_t cursor) {
    const std::string name = inf_cursor_name(cursor);
    esql::Named* named = locate(name, esql::kLocateCursor);
    dbs_log_trace("\nESQL> exec sql close :%s", name.c_str());
    const MeasuredCall measured(StatKind::kClose);
    // Unlike inf_close, this leaves the close switch alone, so the runtime's kCursorNotOpen can be
    // seen and let through below.
    const int32_t code = named ? esql_calls.esql_close(named) : esql_calls.esql_status()->sqlcode;
    if (code < 0 && code != esql::kCursorNotOpen) {
        dbs_log_trace("CLOSE CURSOR ID %d ERROR %d\n", cursor, code);
        return fail("CLOSE_CURSOR");
    }
    dbs_log_trace("CLOSE CURSOR ID %d\n", cursor);
    return 0;
}

int inf_free(int32_t statement, int32_t cursor, uint32_t flags) {
    // A name that cannot be located counts as not freed, the same as a refused FREE.
    const auto free_named = [](const std::string& name, bool traced) {
        if (traced) dbs_log_trace("\nESQL> exec sql free :%s", name.c_str());
        esql::Named* named = locate(name, esql::kLocateToFree);
        return named && esql_calls.esql_free(named) >= 0;
    };
    // Either cursor bit frees cursor and statement; they differ in tracing. With 0x1 the statement
    // is freed untraced, with 0x20 both are traced, and with 0 only the statement goes, silently.
    const bool with_cursor = (flags & (kInfFreeCursor | kInfFreeBoth)) != 0;
    // Within this function the lambda hides the file's failed(code); it takes no code and reports
    // the failure for the pair.
    const auto failed = [&] {
        dbs_log_trace("FREE ID : (%d,%d) ERROR\n", statement, cursor);
        return fail("FREE_STMT");
    };
    // A cursor that cannot be freed keeps its statement; what was freed is told once both are.
    if (with_cursor && !free_named(inf_cursor_name(cursor), true)) return failed();
    // The cursor goes first because it is declared on the statement. If this second step fails,
    // the cursor is already freed although the result is -1.
    if (!free_named(inf_statement_name(statement), (flags & (kInfTraceStatementFree | kInfFreeBoth)) != 0))
        return failed();
    if (with_cursor) dbs_log_trace("FREE CURSOR ID %d\n", cursor);
    if (flags & (kInfTraceStatementFree | kInfFreeBoth)) dbs_log_trace("FREE STMT ID : %d\n", statement);
    return 0;
}

int inf_free_cursor(int32_t cursor) {
    esql::Named* named = locate(inf_cursor_name(cursor), esql::kLocateToFree);
    if (!named || esql_calls.esql_free(named) < 0) {
        // The 0 fills the statement's place in the shared trace format, as no statement is
        // touched.
        dbs_log_trace("FREE ID : (%d,%d) ERROR\n", 0, cursor);
        return fail("FREE_STMT");
    }
    dbs_log_trace("FREE CURSOR ID %d\n", cursor);
    return 0;
}

int inf_db_trans(const char* text, DbTransaction command) {
    // `text` is only logged; what runs is chosen by `command` alone.
    dbs_log_flagged(kDbsLogSql, "SQL> %s\n", text);
    int32_t code = 0;
    switch (command) {
        case DbTransaction::kCommit: code = esql_calls.esql_commit_work(); break;
        case DbTransaction::kRollback: code = esql_calls.esql_rollback_work(); break;
        case DbTransaction::kBegin: code = esql_calls.esql_begin_work(); break;
        default:
            // The value is printed in octal with a leading 0: 10 appears as 012.
            log_mesg("DB_TRANS", 0, "Illegal DB transaction command %#o\n", static_cast<unsigned>(command));
            return -1;
    }
    // A statement that finds nothing to end or begin (100) has failed as much as a refused one.
    if (code < 0 || code == 100) {
        dbs_log_trace("EXECUTE DB TRANS ERROR %d\n", code);
        return fail("EXECUTE_DB_TRANS");
    }
    return 0;
}

int32_t inf_rows_processed() {
    // The count lives in the runtime's status, which later statements overwrite, so read it
    // directly after the statement it belongs to.
    return esql_calls.esql_status()->diagnostics[esql::kRowsProcessed];
}

}  // namespace tarv::driver
