/*
 * Logs on, opens the nine dictionary tables of a report run, and positions on the rows that belong
 * to one report. open() stops at the first failure and leaves what is already open to close(),
 * which copes with a partial opening. The key functions copy from the row of reports, so the
 * report must have been read before them.
 */
#include "programs/ravlen/definitions.h"

#include "db/client/client.h"
#include "env/users/user_record.h"
#include "statement/statement.h"
#include "util/strings.h"

namespace tarv::ravlen {

std::string Definitions::open() {
    if (qdm_logon(user_record().name) != 0) return formatted("Can't log on (qdm_errno = %d)", qdm_errno);
    // Set right after the logon, so that close() also logs off when a later step fails.
    logged_on = true;
    sql_init();
    const int32_t session = qdm_start_session("ravlen");
    if (session == 0) return formatted("Can't start a session (qdm_errno = %d)", qdm_errno);
    for (DefinitionTable* table : {&vrcs, &labels, &reports, &texts, &fields, &layouts, &specials, &expressions}) {
        if (!table->open(session))
            return formatted("Can't open t%s (qdm_errno = %d)", table->name().c_str(), qdm_errno);
    }
    if (!fields.change_order(2)) return formatted("Can't change to index 2 in tttadv332 (qdm_errno = %d)", qdm_errno);
    if (!parameters.open(session)) return formatted("Can't open tttadv341 (qdm_errno = %d)", qdm_errno);
    return {};
}

void Definitions::close() {
    for (DefinitionTable* table :
         {&vrcs, &labels, &reports, &texts, &fields, &layouts, &specials, &expressions, &parameters}) {
        table->close();
    }
    if (std::exchange(logged_on, false)) qdm_logoff();
}

void Definitions::set_report_key(DefinitionTable& table) const {
    for (std::string_view column : kReportColumns) table.set(column, reports.text(column));
}

bool Definitions::read_sequence(DefinitionTable& table, int kind, std::string_view field, int sequence,
                                int first) const {
    set_report_key(table);
    table.set("layt", kind);
    table.set("fldn", field);
    table.set("sequ", first);
    table.set("rseq", sequence);
    // The item number sequ is left out, because it changes from row to row within a sequence.
    // DB_GE lands on the next existing row, which may belong to another sequence or report;
    // in_range() turns that into false.
    table.begin_range({"clan", "cpac", "vers", "rele", "cust", "cmod", "crep", "layt", "fldn", "rseq"});
    return table.read(DB_GE) && table.in_range();
}

}  // namespace tarv::ravlen
