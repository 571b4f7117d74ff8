/*
 * Writes audit data to the audit log as readable text: row images, the audited layout of a table,
 * the info, sequence and transaction headers, and entries of the 2-phase table. Each public
 * function first asks audit_logging about its own flag and returns at once when that is off, then
 * prints a title with or without the caller's name. The header dumps print fields that are already
 * decoded, whereas dump_image walks raw bytes. For that walk dump_element reports how many bytes
 * it took, dump_value adds them up over a column's elements, and dump_image moves on by the sum.
 */
#include "driver/audit/audit_dumps.h"

#include <cstring>

#include "driver/audit/audit_log.h"
#include "driver/framework/dictionary/dictionary.h"
#include "env/time/time_zone.h"
#include "util/bytes.h"
#include "util/calendar.h"

namespace tarv::driver {
namespace {

// A null caller selects the plain title. `named` is used as the format and must hold exactly one
// %s for the caller; `plain` is printed as it stands.
void title(uint32_t flag, const char* named, const char* plain, const char* caller) {
    if (caller) {
        audit_dump(flag, named, caller);
    } else {
        audit_dump(flag, "%s", plain);
    }
}

void dump_date(int32_t day) {
    audit_dump(kAuditImages, "\t<%d>\t", day);
    // Converts only day numbers from 1 to kLastDay. The range tests below come before the test for
    // an empty date, so "Conversion Error" is left for a day within the range that could not be
    // converted.
    const std::optional<CalendarDate> date = day >= 1 && day <= kLastDay ? al_days_to_date(day) : std::nullopt;
    if (day > kLastDay) {
        audit_dump(kAuditImages, "> MAX_DATE (%d)\n", kLastDay);
    } else if (day < 1) {
        audit_dump(kAuditImages, "< MIN_DATE (%d)\n", 1);
    } else if (!date) {
        audit_dump(kAuditImages, "Conversion Error\n");
    } else {
        audit_dump(kAuditImages, "%d/%d/%d\n", date->day, date->month, date->year);
    }
}

void dump_time(int32_t seconds) {
    audit_dump(kAuditImages, "\t<%d>\n", seconds);
    if (seconds < 0) {
        audit_dump(kAuditImages, "< MIN_TIME (%d)\n", 0);
        return;
    }
    // tm counts months from 0 and years from 1900, hence the corrections: tm_mon 0 and tm_year 124
    // print as 1 and 2024.
    const std::tm time = tz_gmtime(seconds);
    audit_dump(kAuditImages, "[%.2d:%.2d:%.2d %d/%d/%d]\n", time.tm_hour, time.tm_min, time.tm_sec, time.tm_mday,
               time.tm_mon + 1, time.tm_year + 1900);
}

/// One element of a column, as the image holds it; returns the bytes that it took.
size_t dump_element(const AuditColumn& column, std::string_view data) {
    const auto size = static_cast<size_t>(column.db_size);
    // A cut-off element prints nothing and takes all that is left: with a db_size of 4 and 3 bytes
    // remaining it returns 3. The caller's data is then empty, and no later column is read from
    // the wrong place.
    if (data.size() < size) return data.size();
    const char* at = data.data();
    switch (column.type) {
        case 1:
        case 11: audit_dump(kAuditImages, "\t<%d>\n", static_cast<unsigned char>(*at)); break;
        case 2: audit_dump(kAuditImages, "\t<%d>\n", load_big_endian<int16_t>(at)); break;
        case 3:
        case 9:
        case 10:
        case 12: audit_dump(kAuditImages, "\t<%d>\n", load_big_endian<int32_t>(at)); break;
        case 4: {
            float value = 0;
            // Copied because the value may lie at any address in the image. The bytes are taken in
            // the machine's own order, while the integers above are read as big-endian.
            std::memcpy(&value, at, sizeof value);
            audit_dump(kAuditImages, "\t<%f>\n", static_cast<double>(value));
            break;
        }
        case 5: {
            double value = 0;
            std::memcpy(&value, at, sizeof value);
            audit_dump(kAuditImages, "\t<%e>\n", value);
            break;
        }
        case 6:
        // The image holds no terminator, so the precision keeps the output within the element; a
        // zero byte inside it ends the text earlier.
        case 14: audit_dump(kAuditImages, "\t<%-.*s>\n", static_cast<int>(size), at); break;
        case 7: dump_date(load_big_endian<int32_t>(at)); break;
        case 8: dump_time(load_big_endian<int32_t>(at)); break;
        // Prints nothing, but the bytes still count in the returned size, so the next column
        // starts where it should.
        case 13: break;
        case 15: {
            std::string hex;
            // Two digits for each byte, high half first. The cast to unsigned keeps the index
            // within 0 to 15: byte 0xA7 becomes "a7".
            for (size_t i = 0; i < size; ++i) {
                static constexpr char kDigits[] = "0123456789abcdef";
                hex += kDigits[static_cast<unsigned char>(at[i]) >> 4];
                hex += kDigits[static_cast<unsigned char>(at[i]) & 15];
            }
            audit_dump(kAuditImages, "\t<%-.*s>\n", static_cast<int>(hex.size()), hex.data());
            break;
        }
        // An unknown type is reported and its db_size still skipped, so the columns after it can
        // be read.
        default: audit_dump(kAuditImages, "Invalid field type %#x\n", column.type);
    }
    return size;
}

// Dumps the `depth` elements of a column one after another and returns the bytes they took, which
// never exceed the data given. With depth 3, db_size 4 and 10 bytes of data, the elements take 4,
// 4 and 2 bytes and the result is 10.
size_t dump_value(const AuditColumn& column, std::string_view data) {
    size_t used = 0;
    for (int32_t i = 0; i < column.depth; ++i) used += dump_element(column, data.substr(std::min(used, data.size())));
    return used;
}

// For 'C', 'R', 'L' and unknown actions this line is the last that dump_image prints, since it
// reads column values only for 'I', 'D' and 'U'.
const char* action_text(char action) {
    switch (action) {
        case 'C': return "Action = Create Table\n\n";
        case 'R': return "Action = Drop Table\n\n";
        case 'L': return "Action = Clear Table\n\n";
        case 'I': return "Action = Insert Row\n\n";
        case 'D': return "Action = Delete Row\n\n";
        case 'U': return "Action = Update Row\n\n";
        default: return "Action = INVALID\n";
    }
}

}  // namespace

// The image starts with the row length in bytes 0 and 1, the SNAT in 2 to 5, the application info
// in 6 to 9 and the action in byte 10; the column data follows from kImageHeaderSize. An image
// shorter than that is skipped without a message, before any of these offsets is read.
void dump_image(const char* caller, const AuditDd& dd, std::string_view image) {
    if (!audit_logging(kAuditImages) || image.size() < kImageHeaderSize) return;
    title(kAuditImages, "\n\t\t*** AUDIT_ROW in %s() ***\n", "\n\t\t*** AUDIT_ROW ***\n", caller);
    audit_dump(kAuditImages, "Row length = %d\n", load_big_endian<uint16_t>(image.data()));
    audit_dump(kAuditImages, "SNAT = %d\n", load_big_endian<int32_t>(image.data() + 2));
    audit_dump(kAuditImages, "Appl Info = ");
    for (int i = 0; i < 4; ++i) audit_dump(kAuditImages, "<%#.2x>", static_cast<unsigned char>(image[6 + i]));
    audit_dump(kAuditImages, "\n");
    const char action = image[10];
    audit_dump(kAuditImages, "%s", action_text(action));
    std::string_view data = image.substr(kImageHeaderSize);
    // Inserts and deletes carry the columns in the order of `dd`, without numbers or lengths. Each
    // position follows from the sizes before it, so `dd` must describe the layout with which the
    // image was written.
    if (action == 'I' || action == 'D') {
        for (const AuditColumn& column : dd.columns) {
            audit_dump(kAuditImages, "Col name <%s> : ", column.name.c_str());
            data.remove_prefix(std::min(data.size(), dump_value(column, data)));
        }
        return;
    }
    // An update is a run of entries: a column number of 2 bytes, a flag byte, the old value and,
    // when the flag is 'Y', the new value. For a single 4-byte element an entry takes 7 bytes
    // unchanged and 11 changed. Fewer than 3 bytes left cannot start another entry and end the
    // loop.
    while (action == 'U' && data.size() >= 3) {
        const uint16_t number = load_big_endian<uint16_t>(data.data());
        const char changed = data[2];
        data.remove_prefix(3);
        // The number is an index from 0 into the audited columns. For an unknown one the length of
        // its values is unknown too, so the rest of the image cannot be read.
        if (number >= dd.columns.size()) return;
        const AuditColumn& column = dd.columns[number];
        audit_dump(kAuditImages, "Field  No. <%d> : ", number);
        audit_dump(kAuditImages, "Col name <%s> : ", column.name.c_str());
        audit_dump(kAuditImages, "OLD VALUE : ");
        data.remove_prefix(std::min(data.size(), dump_value(column, data)));
        // An unchanged column has only its old value, and the next entry follows at once.
        if (changed != 'Y') continue;
        audit_dump(kAuditImages, "NEW VALUE : ");
        data.remove_prefix(std::min(data.size(), dump_value(column, data)));
    }
}

// Sets the audited part of a table beside the whole table: `dd` gives the totals, `audit` the
// audited counts and the column list.
void dump_audit_dd(const char* caller, const AuditDd& audit, const dbs_dd& dd) {
    if (!audit_logging(kAuditTables)) return;
    title(kAuditTables, "\t\t*** Audit DD Information in %s()***\n\n", "\t\t*** Audit DD Information ***\n\n", caller);
    audit_dump(kAuditTables, "a_dd \t\t\t= %p\n", static_cast<const void*>(&audit));
    audit_dump(kAuditTables, "dd\t\t\t= %p\n", static_cast<const void*>(&dd));
    audit_dump(kAuditTables, "Table name \t\t= %s\n", audit.name().c_str());
    audit_dump(kAuditTables, "Total Row length\t= %d\n", dd.row_len);
    audit_dump(kAuditTables, "Audit Row length\t= %d\n", audit.audit_row_len);
    size_t base = 0;
    // Only columns marked kColBase count towards the total, so it may be lower than the size of
    // dd.columns.
    for (const dbs_column& column : dd.columns) base += column.has(kColBase) ? 1 : 0;
    audit_dump(kAuditTables, "Total Columns \t\t= %zu\n", base);
    audit_dump(kAuditTables, "Audited Columns\t\t= %zu\n", audit.columns.size());
    const dbs_index* const primary = dbs_dd_find_index(dd, kPrimaryIndex);
    // A table without a primary index shows 0; size_t{0} keeps the argument in the type that %zu
    // expects.
    audit_dump(kAuditTables, "Total Primary Index Columns \t= %zu\n", primary ? primary->parts.size() : size_t{0});
    audit_dump(kAuditTables, "Audited Primary Index Columns \t= %d\n", audit.primary);
    audit_dump(kAuditTables, "\n\t\t*** Audited Column Information ***\n\n");
    audit_dump(kAuditTables, "%-8s  TYPE  SIZE  DBSZ  DEPT   T*) \n", "NAME");
    for (size_t i = 0; i < audit.columns.size(); ++i) {
        const AuditColumn& column = audit.columns[i];
        audit_dump(kAuditTables, "%-8s  %4d  %4d  %4d  %4d  %4s %s\n", column.name.c_str(), column.type, column.size,
                   column.db_size, column.depth, column.always ? "A" : "C",
                   i < audit.primary ? " (Primary Index Part)" : "");
    }
    audit_dump(kAuditTables, "*) A = Logged Always, C = Logged when Changed\n");
}

void dump_info_header(const char* caller, const InfoHeader& header) {
    if (!audit_logging(kAuditHeaders)) return;
    title(kAuditHeaders, "\n\t\t*** INFO HDR in %s() ***\n", "\n\t\t*** INFO HDR ***\n", caller);
    audit_dump(kAuditHeaders, "Version \t:%.*s\n", 4, header.version.c_str());
    audit_dump(kAuditHeaders, "Table Name \t:%s\n", header.table.c_str());
    audit_dump(kAuditHeaders, "Company Number \t:%d\n", header.company);
    // The status is printed in octal with a leading zero, so 8 appears as 010.
    audit_dump(kAuditHeaders, "Status \t\t:%#o\n", header.status);
    audit_dump(kAuditHeaders, "From seq.\t:%d\n", header.from_seq);
    audit_dump(kAuditHeaders, "To seq.\t\t:%d\n", header.to_seq);
    audit_dump(kAuditHeaders, "End seq.\t:%d\n", header.end_seq);
    audit_dump(kAuditHeaders, "Current seq. \t:%d\n", header.current_seq);
    audit_dump(kAuditHeaders, "Security \t:%d\n", header.security);
    audit_dump(kAuditHeaders, "Max. seq. size \t:%d\n", header.max_seq_size);
    audit_dump(kAuditHeaders, "Curr. offset \t:%d\n", header.current_offset);
    // The quotes make blanks in the reserved text visible.
    audit_dump(kAuditHeaders, "Reserved \t:'%.*s'\n", 4, header.reserved.c_str());
}

void dump_seq_header(const char* caller, const SeqHeader& header) {
    if (!audit_logging(kAuditHeaders)) return;
    title(kAuditHeaders, "\n\t\t*** SEQ HDR in %s() ***\n\n", "\n\t\t*** SEQ HDR ***\n\n", caller);
    audit_dump(kAuditHeaders, "length\t\t: <%d>\n", header.length);
    audit_dump(kAuditHeaders, "seq.  num \t: <%d>\n", header.seq);
    // The precision stops the output after 14 characters, so the time stamp needs no terminator.
    audit_dump(kAuditHeaders, "start datetime\t: <%.14s>\n", header.start.data());
    audit_dump(kAuditHeaders, "end_datetime\t: <%.14s>\n", header.end.data());
    audit_dump(kAuditHeaders, "status    \t: <%#o>\n", header.status);
    audit_dump(kAuditHeaders, "Version   \t: <%.*s>\n", 4, header.version.c_str());
    audit_dump(kAuditHeaders, "Nr. transaction\t: <%u>\n", header.transactions);
    // `appl` is one block of four texts of 4 characters each, without separators: appl1 starts at
    // offset 0 and appl4 at 12.
    for (int i = 0; i < 4; ++i)
        audit_dump(kAuditHeaders, "appl%d  \t\t: <%.*s>\n", i + 1, 4, header.appl.data() + 4 * i);
    audit_dump(kAuditHeaders, "Config \t: <%d> %s\n", header.config, header.config <= kNoStamp ? "(not used)" : "");
    audit_dump(kAuditHeaders, "No. of columns\t: <%zu>\n", header.columns.size());
    audit_dump(kAuditHeaders, "No. of primary\t: <%d>\n", header.primary);
    audit_dump(kAuditHeaders, "\n%-8s TYPE DEPTH DBSZ\n", "NAME");
    // The columns come from the sequence header itself, so this dump needs no table description.
    for (const SeqColumn& column : header.columns)
        audit_dump(kAuditHeaders, "%-8s %4d %5d %4d\n", column.name.c_str(), column.type, column.depth, column.size);
}

void dump_tran_header(const char* caller, const TranHeader& header) {
    if (!audit_logging(kAuditHeaders)) return;
    title(kAuditHeaders, "\n\t\t*** TRAN HDR in %s() ***\n", "\n\t\t*** TRAN HDR ***\n", caller);
    audit_dump(kAuditHeaders, "GATI   \t\t: ( %d, %d )\n", header.gati_first, header.gati_second);
    audit_dump(kAuditHeaders, "unix_id\t\t: %d\n", header.unix_id);
    audit_dump(kAuditHeaders, "kestro_user\t: %s\n", header.user.c_str());
    audit_dump(kAuditHeaders, "date_time \t: %.*s\n", 14, header.date_time.data());
    audit_dump(kAuditHeaders, "commit_time \t: %.*s\n", 14, header.commit_time.data());
    audit_dump(kAuditHeaders, "session   \t: %s\n", header.session.c_str());
    audit_dump(kAuditHeaders, "status  \t: %#o\n", header.status);
    audit_dump(kAuditHeaders, "rows\t\t: %d\n", header.rows);
    audit_dump(kAuditHeaders, "bytes\t\t: %d\n", header.bytes);
    audit_dump(kAuditHeaders, "reserved\t: ");
    // Printed byte by byte in hexadecimal, so unprintable bytes show as well. The cast prevents
    // sign extension, and a zero byte appears as <0>, without the 0x.
    for (const char c : header.reserved) audit_dump(kAuditHeaders, "<%#x>", static_cast<unsigned char>(c));
    audit_dump(kAuditHeaders, "\n");
}

// Prints one entry and at most the name of the one after it; it does not follow the chain further.
// `next` may be null, and its name is read only when it is not. The sequence number is padded to
// three digits, so 7 appears as 007.
void dump_written(const char* caller, const AuditDd& dd, int32_t seq, int32_t offset, const AuditDd* next) {
    if (!audit_logging(kAuditWritten)) return;
    title(kAuditWritten, "\n\t\t*** 2-Phase Table in %s() ***\n", "\n\t\t*** 2-Phase Table ***\n", caller);
    audit_dump(kAuditWritten, "Table Name\t: %s\n", dd.name().c_str());
    audit_dump(kAuditWritten, "Sequence Number : %03d\n", seq);
    audit_dump(kAuditWritten, "Offset\t\t: %d\n", offset);
    audit_dump(kAuditWritten, "Next\t\t: %p\n", static_cast<const void*>(next));
    if (next) audit_dump(kAuditWritten, "Next->tname\t: <%s>\n", next->name().c_str());
}

}  // namespace tarv::driver
