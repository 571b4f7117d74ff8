/*
 * Turns row changes and table actions into byte images, gathers them per table while a transaction
 * runs, and writes them into the trails at commit. A table's images sit in a buffer of limited
 * size; full buffers move to one overflow file that the session's tables share, each table keeping
 * the offsets of its own chunks. commit_session stamps the session if needed, writes its tables
 * one after another, and voids those already written when a later one fails. abort_session drops
 * the images instead. Either one leaves the tables with zero rows once it has walked them, which
 * add_image takes as the start of a new transaction.
 */
#include "driver/audit/transactions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/audit/audit_dumps.h"
#include "driver/audit/audit_log.h"
#include "driver/audit/refusal_log.h"
#include "driver/audit/trail_files.h"
#include "driver/audit/transaction_ids.h"
#include "driver/common/errors.h"
#include "driver/framework/server/session.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "platform/file.h"
#include "util/bytes.h"

namespace tarv::driver {
namespace {

// Set in an element's status byte, this bit makes put_value write five blanks in place of a
// fallback language; otherwise the low six bits are the index of that language.
constexpr uint8_t kLanguageStatusBit = 0x80;
constexpr uint8_t kLanguageIndexMask = 0x3f;

// Codes are cut or padded with blanks to a fixed width, so that the fields behind them stay at
// predictable offsets.
void put_code(std::string& image, std::string_view code) {
    std::string padded(code.substr(0, kLanguageCodeLength));
    padded.resize(kLanguageCodeLength, ' ');
    image += padded;
}

/// All elements of a column; a multi-language element is followed by its own language and the one it falls back on.
void put_value(std::string& image, const AuditColumn& column, std::string_view row) {
    const std::string_view value = row.substr(static_cast<size_t>(column.offset), column.row_bytes());
    if (!column.multi_language()) {
        image += value;
        return;
    }
    // In the row each element is followed by one status byte. With a size of 10 the step is 11:
    // element 1 takes bytes 11 to 20 and its status is byte 21. The status byte itself is not
    // copied to the image, only the codes derived from it.
    const auto step = static_cast<size_t>(column.size) + 1;
    for (int32_t i = 0; i < column.depth; ++i) {
        image += value.substr(i * step, static_cast<size_t>(column.size));
        put_code(image, al_lang_code(i));
        const auto status = static_cast<uint8_t>(value[i * step + column.size]);
        put_code(image,
                 status & kLanguageStatusBit ? std::string_view("     ") : al_lang_code(status & kLanguageIndexMask));
    }
}

// The head is 11 bytes: two for the length, left at 0 until finish_length fills them, four for the
// number, four zeros and the letter.
std::string image_head(int32_t number, char letter) {
    std::string image;
    ByteWriter out(image);
    out.write<uint16_t>(0);
    out.write<int32_t>(number);
    out.zeros(4);
    out.bytes({&letter, 1});
    return image;
}

// Must run last, when the image has its final size. The length leaves out its own two bytes: an
// image of 11 bytes stores 9.
void finish_length(std::string& image) {
    store_big_endian<uint16_t>(image.data(), static_cast<uint16_t>(image.size() - 2));
}

// The session's data is made on first need, so a session that never spilt may have none; the other
// functions here therefore look it up with a dynamic_cast and accept null.
AuditSession& session_data(dbs_session& session) {
    if (!session.layer_data) session.layer_data = std::make_unique<AuditSession>();
    return static_cast<AuditSession&>(*session.layer_data);
}

// Writes the buffer as one chunk at the end of the session's overflow file and empties it. The
// buffer must be exactly full, because offsets advance by kImageBufferSize and write_table reads
// whole chunks back. If two tables spill in turn, A, B, A, then A keeps offsets 0 and 2 *
// kImageBufferSize, and B keeps kImageBufferSize. On failure the buffer and the offsets stay as
// they were.
bool spill(dbs_session& session, const AuditDd& dd, AuditTable& table) {
    AuditSession& own = session_data(session);
    if (table.spilt_chunks.empty())
        log_mesg("FLUSH_TO_OFLOW", 0, "Overflow file required. Sess %s Table %s\n", session.name.c_str(),
                 dd.name().c_str());
    if (!own.overflow) {
        // Unnamed, so that no name in the temporary directory can be planted beforehand.
        platform::Result<platform::Descriptor> file = platform::open_unnamed_file(al_get_qrv_tmp().value_or("/tmp"));
        if (!file) {
            dbs_errno = file.error().number;
            log_mesg("OFLOW_OPEN", 1, "Session %s Overflow file %s open failed\n", session.name.c_str(), "(unnamed)");
            return false;
        }
        own.overflow = std::move(*file);
        own.next_chunk = 0;
    }
    if (!platform::write_at(own.overflow.number(), table.buffer, own.next_chunk)) {
        // EIO stands in when errno is 0, so that a failed write never leaves `dbs_errno` at 0.
        dbs_errno = errno != 0 ? errno : EIO;
        log_mesg("FLUSH_TO_OFLOW", 1, "Write to oflow failed. Sess %s Table %s\n", session.name.c_str(),
                 dd.name().c_str());
        return false;
    }
    table.spilt_chunks.push_back(own.next_chunk);
    own.next_chunk += static_cast<int64_t>(kImageBufferSize);
    table.buffer.clear();
    return true;
}

// Zero rows is the mark of an untouched table: commit_session skips it, and add_image starts a
// fresh header.
void clear_table(AuditTable& table) {
    table.header.rows = 0;
    table.header.status = 0;
    table.header.bytes = 0;
    table.buffer.clear();
    table.spilt_chunks.clear();
}

// Borrowed pointers into the session's tables, valid only while that list and its layer data stay
// unchanged.
struct Work {
    dbs_table* table;
    AuditDd* dd;
    AuditTable* audit;
};

std::vector<Work> tables_of(dbs_session& session) {
    std::vector<Work> work;
    for (auto& [dd, table] : session.tables) {
        auto* audit = dynamic_cast<AuditDd*>(table.dd.layer_data.get());
        auto* own = dynamic_cast<AuditTable*>(table.layer_data.get());
        if (audit && own) work.push_back({&table, audit, own});
    }
    // One fixed order for all sessions: as locks are released only after the last table, two
    // sessions going through the same tables in different orders could each hold what the other
    // waits for.
    std::ranges::sort(work, [](const Work& a, const Work& b) {
        return std::pair(a.dd->table, a.dd->company) < std::pair(b.dd->table, b.dd->company);
    });
    return work;
}

bool write_table(dbs_session& session, const Work& work, WrittenTransaction& written) {
    AuditDd& dd = *work.dd;
    AuditTable& table = *work.audit;
    if (!prepare_trail(dd, table.header.bytes, session.name)) return false;
    // A copy is stamped, so the table's own header stays as it was gathered. Time and identifier
    // come from the session, which gives all tables of one commit the same values.
    TranHeader header = table.header;
    header.status = kTranWritten | kTranHasIdentifier;
    audit_trace("In fill_commit_time_str\n");
    header.date_time = header.commit_time = date_time_of(session.stamp.time);
    audit_trace("Out fill_commit_time_str; [%.*s]\n", static_cast<int>(kDateTimeSize), header.commit_time.data());
    header.gati_first = session.stamp.first;
    header.gati_second = session.stamp.second;
    // Null when nothing was spilt; the lambda then has no chunks to visit and does not dereference
    // it.
    const AuditSession* own = dynamic_cast<const AuditSession*>(session.layer_data.get());
    const auto spilt = [&](const std::function<bool(std::string_view)>& write) {
        const int32_t seq = dd.info.current_seq;
        std::string chunk(kImageBufferSize, '\0');
        for (const int64_t offset : table.spilt_chunks) {
            const platform::Result<size_t> read = platform::read_at(own->overflow.number(), chunk, offset);
            // A short read counts as a failure too, since each chunk was written full; it is
            // reported as EIO.
            if (!read || *read != chunk.size()) {
                dbs_errno = read ? EIO : read.error().number;
                log_mesg("flush_to_file", 1, "read failed on oflow file. Sess %s Tbl %s\n", session.name.c_str(),
                         dd.name().c_str());
            } else if (write(chunk)) {
                // Only a chunk that was both read and written goes on to the next; either failure
                // falls through to the shared message and ends the walk.
                continue;
            } else {
                log_mesg("flush_to_file", 1, "write oflow to seq. failed. Sess. %s Tbl %s Seq %03d\n",
                         session.name.c_str(), dd.name().c_str(), seq);
            }
            log_mesg("flush_to_file", 1, "write_audit_data() failed. Table %s. Seq %03d\n", dd.name().c_str(), seq);
            return false;
        }
        return true;
    };
    const TransactionImages images{table.spilt_chunks.size(), spilt, table.buffer, session.name};
    if (!append_transaction(dd, header, images, written)) return false;
    // The record of the table in the session's list, as the trace has always named it.
    audit_trace("In flush_to_file; updating [%x] %s %03d %03d %d\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(&table)), dd.table.c_str(), dd.company, written.seq,
                written.offset);
    audit_trace("Out flush_to_file\n");
    return true;
}

void cleanup(dbs_session& session, const std::vector<Work>& work) {
    for (const Work& w : work) clear_table(*w.audit);
    if (auto* own = dynamic_cast<AuditSession*>(session.layer_data.get())) {
        // An empty descriptor makes the next spill open a new file and start again at offset 0.
        // This must come after the last read of the chunks.
        own->overflow = {};
        own->next_chunk = 0;
    }
}

}  // namespace

// Deletes and inserts carry all columns of one row. For an update, `row` holds the old row and the
// new one back to back, each dd.row_len long, and each column kept is written as its index, 'Y' or
// 'N', the old value and, if changed, the new one.
std::string make_row_image(const AuditDd& dd, RowImage kind, std::string_view row, int32_t number) {
    std::string image = image_head(number, kind == RowImage::kDelete ? 'D' : kind == RowImage::kInsert ? 'I' : 'U');
    if (kind != RowImage::kUpdate) {
        for (const AuditColumn& column : dd.columns) put_value(image, column, row);
        finish_length(image);
        return image;
    }
    const std::string_view old_row = row.substr(0, static_cast<size_t>(dd.row_len));
    const std::string_view new_row = row.substr(static_cast<size_t>(dd.row_len));
    bool changed_any = false;
    for (size_t j = 0; j < dd.columns.size(); ++j) {
        const AuditColumn& column = dd.columns[j];
        const auto offset = static_cast<size_t>(column.offset);
        const bool changed = old_row.substr(offset, column.row_bytes()) != new_row.substr(offset, column.row_bytes());
        // The first dd.primary columns and those marked `always` are written even when unchanged.
        // With one primary column and a change in column 2 only, the image holds column 0 as 'N'
        // and column 2 as 'Y', and leaves out an ordinary column 1.
        if (!changed && j >= dd.primary && !column.always) continue;
        changed_any |= changed;
        char place[2];
        store_big_endian<uint16_t>(place, static_cast<uint16_t>(j));
        image.append(place, 2);
        image += changed ? 'Y' : 'N';
        put_value(image, column, old_row);
        if (changed) put_value(image, column, new_row);
    }
    // Unchanged primary columns have already been put in the image, so its size cannot tell
    // whether anything changed.
    if (!changed_any) return {};
    finish_length(image);
    return image;
}

std::string make_table_action_image(char letter, int32_t number) {
    std::string image = image_head(number, letter);
    finish_length(image);
    return image;
}

int add_image(dbs_session& session, const AuditDd& dd, AuditTable& table, std::string_view image) {
    if (image.empty()) return 0;
    if (table.header.rows == 0) {
        audit_trace("In insert_table_into_ti_list; table %s %03d\n", dd.table.c_str(), dd.company);
        table.header = {};
        table.header.session = session.name.substr(0, 15);
    }
    const size_t held = table.buffer.size();
    const size_t room = kImageBufferSize - held;
    // An image may straddle two chunks: with 10 bytes of room, one of 25 fills the buffer with 10,
    // the buffer is spilt, and 15 start the next. One that fits exactly leaves a full buffer,
    // which is spilt only when another image arrives.
    table.buffer.append(image.substr(0, room));
    if (image.size() > room) {
        if (!spill(session, dd, table)) {
            // The images before it stay, whole; a piece of this one would be written without being counted.
            table.buffer.resize(held);
            return -1;
        }
        table.buffer.append(image.substr(room));
    }
    // Counted only after the whole image is stored, so that rows and bytes match what the buffer
    // and the chunks hold.
    ++table.header.rows;
    table.header.bytes += static_cast<int32_t>(image.size());
    return 0;
}

int commit_session(dbs_session& session) {
    // Filled again only when every table was written, so a failed commit leaves the list empty.
    session.changed_tables.clear();
    if (session.stamp.first == 0 && session.stamp.second == 0 && session.stamp.time == 0) {
        const std::optional<TransactionId> id = audit_get_transaction_id();
        if (!id) return dbs_fail(E_QDM_AUDIT_COMMIT);
        // An existing stamp is kept. A new one takes its time from the identifier, so the commit
        // time agrees with it even when the shared record has run ahead of the clock.
        session.stamp = {id->first, id->second, id->first};
    }
    const std::vector<Work> work = tables_of(session);
    std::vector<std::pair<AuditDd*, WrittenTransaction>> written;
    const AuditDd* failed = nullptr;
    HeldMessages held;
    for (const Work& w : work) {
        if (w.audit->header.rows == 0) continue;
        WrittenTransaction place;
        held.begin_table();
        if (!write_table(session, w, place)) {
            held.end_table();
            failed = w.dd;
            close_trail_files(*w.dd);
            // Voiding may set `dbs_errno` as well; the value at this point is put back at the end
            // of the block.
            const KeepErrno keep;
            // The failed table is not in this list, since a table is added only after its write
            // succeeded. If A and B were written and C fails, A and B are voided and the tables
            // after C are not tried.
            for (auto& [dd, transaction] : written) static_cast<void>(void_transaction(*dd, transaction));
            log_mesg("Simple Commit", 1, "Sess %s : flush_to_file failed for table %s. ABORT !!\n",
                     session.name.c_str(), w.dd->name().c_str());
            break;
        }
        dump_written("aud_mk_2ph_tbl", *w.dd, place.seq, place.offset,
                     written.empty() ? nullptr : written.back().first);
        written.emplace_back(w.dd, place);
    }
    audit_trace("In aud_rm_2ph_mem\n");
    bool unlocked = true;
    // The `&=` does not short-circuit, so every table is unlocked even after one has failed. This
    // waits until the transactions are all written or voided.
    for (const Work& w : work) unlocked &= unlock_tbl_files(*w.dd);
    cleanup(session, work);
    if (failed) {
        held.refused(*failed);
        return dbs_fail(E_QDM_AUDIT_COMMIT);
    }
    held.release();
    for (const auto& [dd, place] : written)
        session.changed_tables.push_back(
            {dd->table, static_cast<Compnr>(dd->company), static_cast<uint16_t>(place.seq), place.offset});
    // A lock that was not released is only logged: the transactions are in the trails by now, so
    // the commit still succeeds.
    if (!unlocked) log_mesg("Simple Commit", 0, "Sess %s : a trail lock was not released\n", session.name.c_str());
    return 0;
}

// The gathered images are still in the buffers and the overflow file, so releasing the locks and
// clearing both is enough.
void abort_session(dbs_session& session) {
    const std::vector<Work> work = tables_of(session);
    for (const Work& w : work) static_cast<void>(unlock_tbl_files(*w.dd));
    cleanup(session, work);
}

}  // namespace tarv::driver
