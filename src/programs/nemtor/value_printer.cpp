/*
 * Turns fetched values into text and writes them to the result file or to standard error.
 * qpc_put_extvar first decides whether the column's description fits the value, then chooses
 * between fixed widths, the column's own form and a compact form by type. BLOBs take a path of
 * their own: their size is asked for, and with a directory their contents are copied to a numbered
 * file. The transaction given at construction is used for these reads, so it must still be open
 * when a BLOB is printed.
 */
#include "programs/nemtor/value_printer.h"

#include <array>
#include <cerrno>

#include "db/classic/trace.h"
#include "db/client/client.h"
#include "env/settings/variables.h"
#include "env/streams/stream.h"
#include "env/time/time_zone.h"
#include "util/calendar.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kBlobPiece = 2048;
constexpr size_t kDateWidth = 10;
constexpr size_t kRealWidth = 17;
// A date of 10, a blank and a time of 8. Padding to these widths keeps columns aligned when a
// value is missing or out of range.
constexpr size_t kTimeWidth = 19;
constexpr const char* kNoData = "NaData";

std::string date_text(al_daynum day) {
    const std::optional<CalendarDate> date = al_days_to_date(day);
    if (date) return formatted("%04d/%02d/%02d", date->year, date->month, date->day);
    return padded(day == kNoDay ? "" : kNoData, kDateWidth);
}

// Reals, raw bytes and strings return early; what is left is read as an integer.
std::string fixed_width_text(const qpd_column& column, ConstRow element) {
    if (is_real_type(column.type)) return padded(formatted("%-.15f", get_real(column.type, element)), kRealWidth);
    if (column.type == QDM_RAW) return hex_encode(as_text(element));
    if (is_string_type(column.type)) {
        const size_t width = element.size() - (column.multi_language() ? 1 : 0);
        return padded(up_to_nul(as_text(element)), width);
    }
    const int32_t number = get_integer(column.type, element);
    if (column.type == QDM_DATE) return date_text(number);
    if (column.type != QDM_TIME) return formatted("%-10d", number);
    return number < 0 ? padded(kNoData, kTimeWidth) : format_time("%Y/%m/%d %H:%M:%S", tz_gmtime(number));
}

// Offsets count from 1. With full pieces, 5000 bytes are read at 1, 2049 and 4097, the last piece
// holding 904. A piece without bytes ends the copy, as the offset would no longer advance. A size
// of -1 copies nothing.
void copy_blob(int32_t trans_id, BlobLocator locator, int32_t size, al_stream& file) {
    std::array<char, kBlobPiece> piece;
    for (BlobTransfer transfer{locator, 1, piece}; transfer.offset <= size; transfer.offset += transfer.size) {
        if (c_open_cursor(trans_id, kBlobRead, transfer) != 0 || transfer.size <= 0) return;
        swrite(piece.data(), static_cast<size_t>(transfer.size), file);
    }
}

}  // namespace

ValuePrinter::ValuePrinter(std::FILE* file, std::string blob_directory, int32_t trans_id)
    : file_(file),
      blob_directory_(std::move(blob_directory)),
      trans_id_(trans_id),
      fixed_widths_(al_getenv("NQP_FORMAT").has_value()) {}

void ValuePrinter::qpc_put_extvar(const qpd_column* column, const SqlOutput& value) {
    // A sum, or a variable that is named after another column, does not have that column's form.
    const bool same_type = column && (value.type == column->type || value.type == QDM_MULTI_LANGUAGE);
    // Without a column the value is printed by its own type, so bytes of another length are never
    // read in the column's layout.
    if (!same_type || value.bytes.size() != column->size) column = nullptr;
    if (column && fixed_widths_) {
        if (!file_) file_ = stderr;
        write(qpc_put_formatted(*column, value.bytes));
    } else if (file_ || !qp_tracing(kQpTraceCalls)) {
        write(qpc_put_value(column, value));
    }
}

void ValuePrinter::write(const std::string& text) const {
    std::fwrite(text.data(), 1, text.size(), file_ ? file_ : stderr);
}

std::string ValuePrinter::qpc_put_value(const qpd_column* column, const SqlOutput& value) {
    if (value.type == QDM_BLOB) return qpc_put_blob(as_text(value.bytes));
    if (column) return classic::qp_column_value_text(*column, value.bytes);
    const auto text =
        classic::qp_compact_value_text(value.bytes, value.type == QDM_MULTI_LANGUAGE ? QDM_STRING : value.type);
    if (!text) std::fprintf(stderr, "Illegal type %d in put_extvar\n", value.type);
    return text.value_or("");
}

std::string ValuePrinter::qpc_put_formatted(const qpd_column& column, ConstRow value) {
    std::string text;
    // An array column gives one text per element. This relies on the column's size being a whole
    // number of elements, as the caller has compared only the total size.
    for (const size_t size = column.element_size(); !value.empty(); value = value.subspan(size)) {
        const ConstRow element = value.first(size);
        text += column.type == QDM_BLOB ? qpc_put_blob(as_text(element)) : fixed_width_text(column, element);
        text += ' ';
    }
    return text;
}

std::string ValuePrinter::qpc_put_blob(std::string_view locator) {
    BlobTransfer measure{BlobLocator(locator)};
    const int32_t size = c_open_cursor(trans_id_, kBlobSize, measure) == 0 ? measure.size : -1;
    const std::string head = formatted("BLOB(%s size %10d", std::string(locator).c_str(), size);
    if (blob_directory_.empty()) return head + ") ";

    // The number is used up even if the file cannot be written. The first file is 00000000.data.
    const int number = blob_counter_++;
    const std::string path = formatted("%s/%08d.data", blob_directory_.c_str(), number);
    StreamPtr file = sopen_path(path, "wb");
    if (file) copy_blob(trans_id_, measure.locator, size, *file);
    // Closing is part of the test because buffered bytes may fail to be written only then.
    if (!file || sclose(file) != 0) return head + formatted(" file %s open error %d) ", path.c_str(), errno);
    return head + formatted(" file seq nr %08d) ", number);
}

}  // namespace tarv
