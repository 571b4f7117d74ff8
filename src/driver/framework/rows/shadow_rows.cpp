/*
 * Carries inserts, updates and deletions of a table's rows over to its shadow table, which has a
 * row per uuid and language. Inserts and updates build a shadow row from one language slot of the
 * base row: an active language uses the slot of its own index, a language being added uses slot 0.
 * Updates then write just the changed columns, found through `mlf_shadow`, which links a column
 * with its counterpart in both directions. Deletion goes by uuid alone and does not look at the
 * languages.
 */
#include "driver/framework/rows/shadow_rows.h"

#include <utility>

#include "driver/common/log.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/rows/error_detail.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/table.h"
#include "env/texts/data_languages.h"

namespace tarv::driver {
namespace {

/// The shadow row for language `code`, with the values that `row` has in `slot`.
std::string shadow_row_of(const dbs_dd& shadow, std::string_view uuid, std::string_view code, ConstRow row, int slot) {
    std::string shadow_row(shadow.row_len_server, ' ');
    // A column with fewer slots than the language index falls back to the base slot: with a depth
    // of 2, slot 1 is used as it is and slot 2 becomes 0.
    const auto slot_in = [slot](const dbs_column& column) { return slot < column.depth ? slot : 0; };
    for (const dbs_column& column : shadow.columns) {
        const Row value = Row(shadow_row).subspan(column.offset, column.size);
        // Columns without a counterpart in the base table are taken to be the key, so whatever is
        // not the uuid receives the language code.
        if (!column.mlf_shadow) {
            put_text(value, &column == shadow.uuid ? uuid : code);
        } else if (column.has(kColTrin)) {
            // The counterpart of an indicator column is the base table's indicator column, and its
            // `mlf_trin` leads back to the text column. The base row has a one-byte indicator per
            // slot there, which is stored as a language code in the shadow row.
            const dbs_column& source = *column.mlf_shadow->mlf_trin;
            put_text(value, code_of_indicator(row[indicator_offset(source, slot_in(source))]));
        } else {
            const dbs_column& source = *column.mlf_shadow;
            put_text(value, as_text(row.subspan(slot_offset(source, slot_in(source)), source.size)));
        }
    }
    return shadow_row;
}

// Changed columns that are not multi-language have no counterpart and drop out, so the result can
// be shorter than the list of changes, or empty.
std::vector<const dbs_column*> shadow_columns_of(const RowChanges& changes) {
    std::vector<const dbs_column*> columns;
    for (const dbs_column* column : changes.columns) {
        if (column->mlf_shadow) columns.push_back(column->mlf_shadow);
    }
    return columns;
}

/// The changed columns of one row, on their way to its shadow rows.
struct ShadowUpdate {
    dbs_table& shadow;
    std::string_view uuid;
    ConstRow new_row;
    std::vector<const dbs_column*> columns;

    // The key and the new values are both cut out of the same complete shadow row; columns that
    // did not change are left alone in the database.
    DbStatus write(ConstRow shadow_row) const {
        const auto where = shadow_key_columns(shadow.dd);
        return update_by_key(shadow, where, dbs_key_from_row(shadow_row, where), columns,
                             dbs_key_from_row(shadow_row, columns));
    }

    // The row is built from the slot with the language's own index. Without a change no statement
    // is sent and the result is success.
    DbStatus update_active(int language, const std::string& code, bool changed) const {
        dbs_log_trace("\ndo_act_sql_update: update in language %d (%s)%s", language, code.c_str(),
                      changed ? "" : " SKIPPED (no net change)");
        return changed ? write(shadow_row_of(shadow.dd, uuid, code, new_row, language)) : DbStatus();
    }

    DbStatus update_being_added(int language, const std::string& code) const;
};

// Reads the shadow row before writing, because a language being added may not have reached this
// uuid yet. A missing row is no error: the repair creates it later from the base row as it is
// then.
DbStatus ShadowUpdate::update_being_added(int language, const std::string& code) const {
    const std::string wanted = shadow_row_of(shadow.dd, uuid, code, new_row, 0);
    const auto where = shadow_key_columns(shadow.dd);
    std::string present(wanted.size(), '\0');
    const DbStatus read =
        read_by_key(shadow, kStmtListedWhere | kStmtOneRow, where, dbs_key_from_row(wanted, where), present);
    if (!read) {
        if (read.error() == E_QDM_NO_RECORD) {
            dbs_log_trace(
                "\ndo_act_sql_update: update in language %d (%s) BEING ADDED: SKIPPED -> record not yet present",
                language, code.c_str());
        }
        return ignoring_error(E_QDM_NO_RECORD, read);
    }
    dbs_log_trace("\ndo_act_sql_update: update in language %d (%s) BEING ADDED", language, code.c_str());
    // Compares the changed columns alone, since differences elsewhere are not part of this update.
    if (dbs_key_from_row(present, columns) != dbs_key_from_row(wanted, columns)) return write(wanted);
    dbs_log_trace(
        "\ndo_act_sql_update: update in language %d (%s) BEING ADDED SKIPPED, due tounexpected equality of "
        "old and new row for shadow table",
        language, code.c_str());
    return {};
}

// With E as base, D active at index 1 and F being added at index 2, E is skipped, D gets the texts
// of slot 1, and F gets those of slot 0 under its own code.
DbStatus insert_language(dbs_table& table, ConstRow row, int index, uint32_t mode) {
    const DataLanguage& language = al_data_langs()[index];
    const auto trace = [&](const char* remark) {
        dbs_log_trace("\nInsert into the shadow table for language [%s] ('%c')%s", language.code.c_str(),
                      language.status, remark);
    };
    switch (language.status) {
        // The base texts are already in the table's own row, so a shadow row for them would be a
        // second copy.
        case kBaseLanguage: trace(" -- skip base language"); return {};
        case kLanguageBeingDeleted: trace(" -- skip being deleted"); return {};
        case kActiveLanguage:
        case kLanguageBeingAdded: trace(""); break;
        default:
            dbs_log_trace("\nIllegal status [%c] encountered for data language [%s]", language.status,
                          language.code.c_str());
            return DbFailure{E_QDM_ILLEGAL_STATE};
    }
    // The row has no slot for a language being added, so its index must not be used to read one.
    const int slot = language.status == kActiveLanguage ? index : 0;
    const std::string shadow_row = shadow_row_of(table.shadow->dd, uuid_of(table.dd, row), language.code, row, slot);
    if (DbStatus status = insert_row(*table.shadow, shadow_row, mode); !status) return status;
    dbs_log_trace("\nDone inserting into the shadow table");
    return {};
}

}  // namespace

void fill_translation_indicators(const dbs_dd& dd, Row row, std::string_view (*code_of)(char indicator)) {
    // Relies on the dictionary listing the indicator columns last, one per multi-language column:
    // with 10 columns and `n_mlf` of 2 they are columns 8 and 9. Their `mlf_trin` points to the
    // text column they describe.
    for (const dbs_column& column : dd.columns.last(dd.n_mlf)) {
        put_text(row.subspan(column.offset, column.size), code_of(row[indicator_offset(*column.mlf_trin, 0)]));
    }
}

// The result is a view into the row and is valid only as long as that buffer is.
std::string_view uuid_of(const dbs_dd& dd, ConstRow row) {
    return as_text(row.subspan(dd.uuid->offset, kUuidSize));
}

// The order matters: the repair passes key values as the uuid and code joined together, which are
// assigned to the columns in this order.
std::array<const dbs_column*, 2> shadow_key_columns(const dbs_dd& shadow) {
    return {shadow.uuid, shadow.lang};
}

DbStatus insert_shadow_rows(dbs_table& table, ConstRow row, uint32_t mode, uint32_t flags) {
    if (!table.shadow) return {};
    for (int index = 0; index < al_lang_count(); ++index) {
        const DbStatus status = insert_language(table, row, index, mode);
        // A failure that the flags tolerate is passed over for this language, and the remaining
        // languages are still inserted. Any other failure ends the loop with earlier shadow rows
        // already handed over.
        if (!status && !tolerates(status, flags)) return status;
    }
    return {};
}

DbStatus delete_shadow_rows(dbs_table& table, ConstRow stored_row) {
    if (!table.shadow) return {};
    const ColumnList where(&table.shadow->dd.uuid, 1);
    // With the uuid as the whole condition, rows of languages that are being deleted or no longer
    // configured go as well. A row without translations is not an error.
    return ignoring_error(E_QDM_NO_RECORD, delete_by_key(*table.shadow, where, uuid_of(table.dd, stored_row)));
}

void trace_base_language_update(const dbs_dd& dd, const RowChanges& changes) {
    // The logging test comes first because the arguments below build a string and a column list
    // just for the trace.
    if (dd.n_mlf == 0 || !dbs_logging(kDbsLogDebug)) return;
    dbs_log_printf("\ndo_act_sql_update: update in language 0 (%s) no_upd_cols=%zu no_shadow_upd_cols=%zu%s",
                   std::string(al_lang_code(0)).c_str(), changes.columns.size(), shadow_columns_of(changes).size(),
                   changes.base_changed ? "" : " SKIPPED");
}

DbStatus update_shadow_rows(dbs_table& table, ConstRow stored_row, ConstRow new_row, const RowChanges& changes) {
    // Returning here also avoids building updates with an empty column list when nothing has
    // changed.
    if (!table.shadow || changes.columns.empty()) return {};
    const ShadowUpdate update{*table.shadow, uuid_of(table.dd, stored_row), new_row, shadow_columns_of(changes)};
    Outcome outcome;
    // Starts at 1 because language 0 is written with the base row. `changes.languages` is indexed
    // by language and must have an entry for each one.
    for (int index = 1; index < al_lang_count(); ++index) {
        const DataLanguage& language = al_data_langs()[index];
        if (language.status == kActiveLanguage) {
            outcome.note(update.update_active(index, language.code, changes.languages[index]));
        } else if (language.status == kLanguageBeingAdded && changes.languages[0]) {
            const DbStatus added = update.update_being_added(index, language.code);
            outcome.note(added);
            if (!added) return outcome.status();
        }
    }
    return outcome.status();
}

}  // namespace tarv::driver
