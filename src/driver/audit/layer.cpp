/*
 * Implements the driver interface so that row and table actions become images in an audit trail
 * instead of changes in a database. handle_ddinfo attaches an audit record to a table's
 * dictionary, and the actions on a table without one succeed without doing anything. For an
 * audited table, row_action and table_action build one image each and hand it to add_image, which
 * gathers it for the session. exec_session then passes the session to commit_session or
 * abort_session. The dictionary has to be handled before a cursor is attached, as attach_cursor
 * refuses a table that has audited columns but no record.
 */
#include "driver/audit/layer.h"

#include "db/common/commands.h"
#include "db/common/errors.h"
#include "driver/audit/audit_dumps.h"
#include "driver/audit/audit_log.h"
#include "driver/audit/audit_set.h"
#include "driver/audit/table_setup.h"
#include "driver/audit/trail_files.h"
#include "driver/audit/transaction_ids.h"
#include "driver/audit/transactions.h"
#include "driver/common/errors.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/table.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "platform/process.h"

namespace tarv::driver {
namespace {

constexpr uint32_t kAuditServerLevel = 10;
constexpr int32_t kAuditLimit = 9999;
constexpr int32_t kAuditColumnFormat = 2;
constexpr int32_t kAuditArraySize = 128;

// Gives null both for a dictionary without layer data and for one whose data is of another type;
// the callers take null to mean that the table is not audited.
AuditDd* audit_dd(const dbs_dd& dd) {
    return dynamic_cast<AuditDd*>(dd.layer_data.get());
}

const char* command_name(RowImage kind) {
    return kind == RowImage::kDelete ? "R_DELETE" : kind == RowImage::kInsert ? "R_INSERT" : "R_UPDATE";
}

// The layer object has no fields of its own. What it keeps hangs as layer_data on the session, on
// the session's table and on the dictionary, and goes when they do.
class AuditLayer final : public dbs_driver_ops {
public:
    AuditLayer() {
        dbs_properties() = {
            .column_format = kAuditColumnFormat,
            .max_table_columns = kAuditLimit,
            .max_column_size = kAuditLimit,
            .max_raw_column_size = kAuditLimit,
            .dot_replacement = '.',
        };
        // Set after the assignment above, which replaces the whole record and would put this value
        // back to its default.
        dbs_properties().default_array_size = kAuditArraySize;
        // The resource table keeps its entries for the process.
        static const bool registered = [] {
            // The initializer of a static runs once, so a second layer made in the same process
            // does not register the resource again. A failed registration raises an internal
            // error, but the layer is still made.
            const al_resource retry{"aud_lock_retry", &audit_lock_retry(), "600", 0};
            if (dbs_res_add(retry) == 0) return true;
            dbs_internal_error(Condition::kUnexpected);
            return false;
        }();
        static_cast<void>(registered);
    }

    LayerTraits traits() const override { return {.level = kAuditServerLevel | kLevelAuditServer}; }

    int attach_server() override {
        if (al_getenv("ATTACH_AUDIT_SRV")) {
            log_mesg("ATTACH_AUDIT_SRV", 0, "Attach audit server; pid = %d", platform::process_id());
            platform::stop_for_debugger();
        }
        audit_init_log(platform::process_id());
        // Without the shared memory the server does not start, and the audit set is not read.
        if (!audit_init_seqnr_shm()) return -1;
        audit_set().read_file();
        return 0;
    }

    int detach_server() override {
        audit_close_log();
        return 0;
    }

    int attach_session(dbs_session& session) override {
        // A session that has its record keeps it, with the images that it holds.
        if (!session.layer_data) session.layer_data = std::make_unique<AuditSession>();
        return 0;
    }

    // The end of a session counts as an abort: images not yet committed go the same way as after
    // D_ABORT.
    int detach_session(dbs_session& session) override {
        audit_trace("In detach_session Session %s\n", session.name.c_str());
        abort_session(session);
        return 0;
    }

    // Commits have one phase here, so D_PREPARE is refused with an error. The three commands that
    // return 0 at once need no work, and an unknown one is reported with its whole word, not just
    // the code taken from it.
    int exec_session(dbs_session& session, uint32_t word) override {
        switch (command_code(word)) {
            case D_COMMIT: {
                audit_trace("\n\t----- Session %s : D_COMMIT -----\n\n", session.name.c_str());
                const int result = commit_session(session);
                audit_trace("End commit_tran dbs_errno %d two_phase %d\n", dbs_errno, 0);
                return result;
            }
            case D_ABORT:
                audit_trace("\n\t----- Session %s : D_ABORT -----\n\n", session.name.c_str());
                abort_session(session);
                return 0;
            case D_PREPARE:
                log_mesg("2PHASE_NOT_SUPPORTED", 1, "PREPARE_COMMIT Command is not supported\n");
                return dbs_fail(E_QDM_AUDIT_COMMIT);
            case D_READONLY:
            case D_NOTACTIVE:
            case D_START_TRANS: return 0;
            default:
                audit_trace("EXEC_DB: Wrong DB action for Audit. com_code = %#x -> %d\n", word, command_code(word));
                return dbs_internal_error(Condition::kIllegal, {int64_t{word}});
        }
    }

    int attach_cursor(dbs_cursor& cursor) override {
        AuditDd* const dd = audit_dd(cursor.dd());
        if (!dd) {
            const AuditCount count = get_tbl_audit_info(cursor.dd());
            // A table without audited columns is accepted and gets no AuditTable, so detach_cursor
            // later finds nothing to count down.
            if (count.columns == 0) return 0;
            log_mesg("ATTACH_CURSOR", 1,
                     "Table %s%03d has %d audited columns but no audit DD !! Probably handle_ddinfo had failed\n",
                     cursor.dd().name.c_str(), cursor.dd().log_compnr, count.columns);
            return dbs_fail(E_QDM_AUDIT_SETUP);
        }
        if (!cursor.table.layer_data) cursor.table.layer_data = std::make_unique<AuditTable>();
        auto& table = static_cast<AuditTable&>(*cursor.table.layer_data);
        // Two counts are kept: cursors for each session's table, and sessions for each dictionary.
        // If one session opens two cursors and another opens one, `attachments` is 2 and 1 while
        // `sessions` is 2.
        if (table.attachments++ == 0) {
            audit_trace("In attach_cursor, first cursor in session\n");
            ++dd->sessions;
        }
        return 0;
    }

    int detach_cursor(dbs_cursor& cursor) override {
        AuditDd* const dd = audit_dd(cursor.dd());
        auto* table = dynamic_cast<AuditTable*>(cursor.table.layer_data.get());
        // A record that own_table made has no attachments, and counting it down would take the
        // counts below zero.
        if (!dd || !table || table->attachments == 0) return 0;
        // The AuditTable stays when its last cursor goes, with the images that the commit still
        // needs. Once no session has a cursor on the table, its files become the first to be
        // closed when descriptors run out.
        if (--table->attachments == 0 && --dd->sessions == 0) make_handler_lru(*dd);
        return 0;
    }

    bool has_row_action() const override { return true; }
    int row_action(dbs_cursor& cursor, uint32_t word, int32_t /*argument*/) override {
        AuditDd* const dd = audit_dd(cursor.dd());
        if (!dd) return 0;
        AuditTable& table = own_table(cursor);
        dbs_session& session = cursor.session();
        // `rows` counts the images held: with 32766 another one fits, with 32767 the action is
        // refused before an image is built.
        if (table.header.rows >= kMaxImagesPerTable) return refuse_more(session, *dd);
        RowImage kind;
        switch (command_code(word)) {
            case DB_DELETE: kind = RowImage::kDelete; break;
            case DB_INSERT: kind = RowImage::kInsert; break;
            case DB_UPDATE: kind = RowImage::kUpdate; break;
            default:
                log_mesg("EXEC_ROW", 1, "Wrong Row action for Audit. com_code = %x -> %u\n", word, command_code(word));
                return dbs_fail(E_QDM_ILLEGAL_STATE);
        }
        // For an update the cursor's row holds two whole client rows, for the other actions one.
        // With a row_len of 120, an update needs 240 bytes; a shorter buffer is refused before
        // make_row_image reads from it.
        const size_t needed = static_cast<size_t>(dd->row_len) * (kind == RowImage::kUpdate ? 2 : 1);
        if (cursor.row.size() < needed) return dbs_fail(E_QDM_BAD_ARGUMENT);
        audit_trace("\n\t----- Session %s : %s ON %s -----\n\n", session.name.c_str(), command_name(kind),
                    dd->name().c_str());
        // The framework numbers a row's images by the action that made them: that is the row number of an image.
        if (kind != RowImage::kUpdate && audit_logging(kAuditTrace))
            audit_trace("%s snat ( %d ) row_number( %d )\n", dd->name().c_str(), session.action_sequence,
                        session.action_sequence);
        const std::string image = make_row_image(*dd, kind, cursor.row, session.action_sequence);
        dump_image(kind == RowImage::kUpdate ? "mk_update_row" : "mk_entire_row", *dd, image);
        return add_image(session, *dd, table, image);
    }

    int table_action(dbs_cursor& cursor, uint32_t word, int32_t& /*argument*/) override {
        AuditDd* const dd = audit_dd(cursor.dd());
        if (!dd) return 0;
        AuditTable& table = own_table(cursor);
        dbs_session& session = cursor.session();
        // The same limit as in row_action, as more than 32766 means 32767 or above. Row images and
        // table actions of a transaction share the one count.
        if (table.header.rows > kMaxImagesPerTable - 1) return refuse_more(session, *dd);
        static constexpr struct {
            uint8_t code;
            const char* name;
            char letter;
        } kActions[] = {{T_CRTBL, "T_CREATE", 'C'}, {T_CLTBL, "T_CLEAR", 'L'}, {T_DRTBL, "T_DROP", 'R'}};
        // The letter is what the image stores as its action, and sequence_check.cpp accepts these
        // three as images without row data. A command that matches no entry leaves the loop and is
        // refused below.
        for (const auto& action : kActions) {
            if (action.code != command_code(word)) continue;
            audit_trace("audit_exec_table [%s] snat( %d ), gati( %d, %d )\n", action.name, session.action_sequence,
                        session.stamp.first, session.stamp.second);
            audit_trace("\n\t----- Session %s : %s ON %s -----\n\n", session.name.c_str(), action.name,
                        dd->name().c_str());
            const std::string image = make_table_action_image(action.letter, session.action_sequence);
            dump_image("mk_table_action", *dd, image);
            const int result = add_image(session, *dd, table, image);
            // A failed clear returns the code of add_image as it is, while a failed create or drop
            // returns -1.
            return action.code == T_CLTBL || result == 0 ? result : -1;
        }
        log_mesg("EXEC_TABLE", 1, "Wrong Tbl action for Audit. com_code = %x -> %u\n", word, command_code(word));
        return dbs_fail(E_QDM_ILLEGAL_STATE);
    }

    int handle_ddinfo(dbs_dd& dd) override {
        int32_t error = 0;
        std::unique_ptr<AuditDd> audit = audit_handle_ddinfo(dd, error);
        // The physical name is set before the result is looked at, so a table that is not audited
        // gets it too.
        dd.phys_name = dd.name.str();
        if (error != 0) return dbs_fail(error);
        if (!audit) return 0;
        // The dump has to come before the move, which leaves `audit` empty.
        dump_audit_dd("audit_handle_ddinfo", *audit, dd);
        dd.layer_data = std::move(audit);
        return 0;
    }

    // Columns keep the client's type, as there is no database type to map to; only the size is
    // worked out anew, as the one that an element takes in an image.
    int info(dbs_column& column) override {
        column.db_size = audit_db_size(column);
        column.db_type = column.c_type;
        return 0;
    }

private:
    // Makes the record when an action comes before any attach_cursor has done so. The static cast
    // relies on this layer being the one that fills the table's layer_data.
    static AuditTable& own_table(dbs_cursor& cursor) {
        if (!cursor.table.layer_data) cursor.table.layer_data = std::make_unique<AuditTable>();
        return static_cast<AuditTable&>(*cursor.table.layer_data);
    }

    // Only logs and returns the error. The images gathered so far stay where they are until the
    // session is committed or aborted.
    static int refuse_more(const dbs_session& session, const AuditDd& dd) {
        log_mesg("AUDIT_MAX_ROWS", 1,
                 "Reached maximum audit records/table per\ntransaction. Session %s, table %s Limit = %d. ABORT !!!\n",
                 session.name.c_str(), dd.name().c_str(), kMaxImagesPerTable);
        return dbs_fail(E_QDM_AUDIT_COMMIT);
    }
};

}  // namespace

std::unique_ptr<dbs_driver_ops> audit_init_driver_ops() {
    return std::make_unique<AuditLayer>();
}

}  // namespace tarv::driver
