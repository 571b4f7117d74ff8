/*
 * Turns the list of changed tables that a commit left in the transaction into rows of ttaud110,
 * one for each entry. The table is opened once, with its columns bound to the members of a single
 * Notification, which is refilled before each insert. The first failure ends the writing and comes
 * back as E_QDM_AUDIT_COMMIT.
 */
#include "db/client/notifications.h"

#include <array>

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/handles.h"
#include "db/client/request_trace.h"
#include "db/client/resources.h"
#include "db/client/row_commands.h"
#include "db/dictionary/dictionary.h"
#include "env/system/tools_version.h"
#include "env/users/user_record.h"

namespace tarv {
namespace {

constexpr std::string_view kTable = "ttaud110";

struct Notification {
    explicit Notification(const dbc_transaction& transaction) : comt(transaction.commit_stamp.time) {
        // Two numbers of up to ten digits fill the 20 characters of trid, the first padded with
        // blanks and the second with zeros: 12 and 345 give eight blanks and then 120000000345.
        put_text(trid, formatted("%10d%010d", transaction.commit_stamp.first, transaction.commit_stamp.second));
        put_text(sess, transaction.name);
        put_text(user, user_record().name);
    }

    void describe_next(const ChangedTable& changed) {
        // Counted up before the row is written, so the rows of one commit are numbered from 1.
        ++tsnr;
        put_text(tabl, plain_version_name(changed.table));
        comp = changed.compnr;
        seqn = changed.seqn;
        trof = changed.trof;
    }

    // The descriptions point into this object, so it must stay in place while the handle opened
    // with them is in use.
    auto fields() {
        return std::to_array<FieldDescription>({
            {"ttaud110.trid", QDM_STRING, trid, sizeof trid},
            {"ttaud110.tsnr", QDM_SHORT, &tsnr},
            {"ttaud110.sess", QDM_STRING, sess, sizeof sess},
            {"ttaud110.user", QDM_STRING, user, sizeof user},
            {"ttaud110.comt", QDM_TIME, &comt},
            {"ttaud110.tabl", QDM_STRING, tabl, sizeof tabl},
            {"ttaud110.comp", QDM_SHORT, &comp},
            {"ttaud110.seqn", QDM_SHORT, &seqn},
            {"ttaud110.trof", QDM_LONG, &trof},
        });
    }

    char trid[20];
    int16_t tsnr = 0;
    char sess[13];
    char user[8];
    int32_t comt;
    char tabl[kTableNameLength];
    int16_t comp = 0;
    uint16_t seqn = 0;
    int32_t trof = 0;
};

DbFailure refuse_commit(const std::string& reason) {
    return c_failure(E_QDM_AUDIT_COMMIT, "audit_write_tnr", "%s\nCan't create transaction notification; ABORT",
                     reason.c_str());
}

DbStatus insert_all(dbc_table_handle& handle, Notification& notification, std::span<const ChangedTable> tables) {
    for (const ChangedTable& changed : tables) {
        notification.describe_next(changed);
        // With audit_per_compnr set, a change in company 812 goes into the ttaud110 of 812,
        // otherwise into that of company 0. The column comp holds 812 either way.
        const Compnr compnr = db_resources().audit_per_compnr != 0 ? changed.compnr : Compnr{0};
        if (c_check_command(handle, DB_INSERT, 0, compnr) != 0) {
            return refuse_commit(formatted("Insert into ttaud110 compnr %03d failed", compnr));
        }
    }
    return {};
}

DbStatus audit_write_tnr(dbc_transaction& transaction, std::span<const ChangedTable> tables) {
    trace_request("write transaction-notifications\n");
    if (!qpd_get_table(kTable)) return refuse_commit("DD of ttaud110 not found;");
    Notification notification(transaction);
    dbc_table_handle* const handle = qdm_open(kTable, kNoCompnr, notification.fields(), transaction.trans_id);
    if (!handle) return refuse_commit("Open ttaud110 failed");
    const DbStatus result = insert_all(*handle, notification, tables);
    static_cast<void>(c_close_cursor_list(*handle));  // a failing close counts as success
    return result;
}

}  // namespace

DbStatus qdm_end_notifications(dbc_transaction& transaction) {
    // The list is emptied before anything is written, so neither a failure nor a zero
    // al_dt_version_flag leaves entries behind for a later commit.
    const std::vector<ChangedTable> tables = std::exchange(transaction.notifications, {});
    return tables.empty() || !al_dt_version_flag() ? DbStatus() : audit_write_tnr(transaction, tables);
}

}  // namespace tarv
