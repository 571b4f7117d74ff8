/*
 * Holds the rows of a read in the order they came: the first pieces in memory, the later ones
 * encoded one behind the other in an unnamed file. Keeping a piece notes its offset, length and
 * row count, from which it is later decoded into a fresh result with the columns of the first
 * piece written. A failure waits behind the rows kept before it, so that the reader gets it last.
 */
#include "standins/postgres/kept_rows.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "env/files/directories.h"
#include "platform/file.h"
#include "util/bytes.h"

namespace tarv::postgres {
namespace {

/// A piece goes to the file in writes of about this size, so that it is never held twice.
constexpr size_t kWriteBytes = size_t{1} << 20;
/// Before each value: its length, or this for NULL.
constexpr int32_t kNull = -1;

Failure of_file(const std::string& doing, const std::string& directory, platform::Error error) {
    return Failure{error.number == ENOSPC ? kDiskFull : kFileFailed,
                   formatted("could not %s the rows that a read took before its commit in %s: %s", doing.c_str(),
                             directory.c_str(), error.text().c_str())};
}

}  // namespace

// Called for the first piece that does not stay in memory. The folder is remembered for the
// messages of later failures.
Outcome KeptRows::open_file() {
    directory_ = al_get_qrv_tmp().value_or(platform::temporary_directory());
    auto file = platform::open_unnamed_file(directory_);
    if (!file) return of_file("keep", directory_, file.error());
    file_ = std::move(*file);
    return std::nullopt;
}

bool KeptRows::keep(Rows piece) {
    if (failure_ || unwritten_) return false;
    // The limit is checked before a piece is taken, so the last one may pass it: with 100 rows
    // allowed and pieces of 60, the count goes 100, 40, -20, and the third piece goes to the file.
    // The count never rises again, so the pieces in memory all come before those in the file.
    if (pieces_.empty() && rows_at_hand_ > 0) {
        rows_at_hand_ -= piece.size();
        at_hand_.push_back(std::move(piece));
        return true;
    }
    // Copies the column descriptions without rows; the file holds only lengths and values, so
    // decoding depends on these.
    if (!columns_.result()) columns_ = Rows(PQcopyResult(piece.result(), PG_COPYRES_ATTRS));
    Outcome failed = file_ ? std::nullopt : open_file();
    const Piece kept{end_, 0, piece.size()};
    int64_t offset = end_;
    std::string buffer;
    const auto write = [&] {
        if (failed) return;
        if (platform::Status written = platform::write_at(file_.number(), buffer, offset); !written) {
            failed = of_file("keep", directory_, written.error());
        }
        offset += static_cast<int64_t>(buffer.size());
        buffer.clear();
    };
    for (int row = 0; row < piece.size() && !failed; ++row) {
        for (int column = 0; column < piece.width(); ++column) {
            const std::optional<std::string_view> value = piece.value(row, column);
            char length[sizeof(int32_t)];
            // A row of "ab" and NULL takes 10 bytes: 4 for the length 2, 2 for the text, and 4 for
            // the -1, behind which nothing is stored.
            store_big_endian(length, value ? static_cast<int32_t>(value->size()) : kNull);
            buffer.append(length, sizeof length);
            if (value) buffer.append(*value);
        }
        if (buffer.size() >= kWriteBytes) write();
    }
    write();
    if (failed) {
        // What was written of it stays unread: the piece comes from memory, and the failure behind it.
        unwritten_ = std::move(piece);
        failure_ = std::move(failed);
        return false;
    }
    pieces_.push_back({kept.offset, offset - kept.offset, kept.rows});
    end_ = offset;
    return true;
}

std::optional<Reply> KeptRows::next() {
    if (!at_hand_.empty()) {
        Reply reply{.rows = std::move(at_hand_.front())};
        at_hand_.pop_front();
        return reply;
    }
    if (next_piece_ < pieces_.size()) return read(pieces_[next_piece_++]);
    // The exchange empties the slot, so that the piece is given once and the next call goes on to
    // the failure.
    if (unwritten_) return Reply{.rows = *std::exchange(unwritten_, std::nullopt)};
    if (failure_) return Reply{.failure = *std::exchange(failure_, std::nullopt)};
    return std::nullopt;
}

Reply KeptRows::read(const Piece& piece) const {
    std::string bytes(piece.bytes, '\0');
    const platform::Result<size_t> got = platform::read_at(file_.number(), bytes, piece.offset);
    if (!got) return {.failure = of_file("read back", directory_, got.error())};
    const Failure damaged{
        kFileFailed, formatted("the rows that a read took before its commit are damaged in %s", directory_.c_str())};
    if (*got != bytes.size()) return {.failure = damaged};

    const Failure no_memory{kOutOfMemory, "out of memory for the rows that a read took before its commit"};
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQcopyResult(columns_.result(), PG_COPYRES_ATTRS), &PQclear);
    if (!result) return {.failure = no_memory};
    const int width = columns_.width();
    size_t at = 0;
    for (int row = 0; row < piece.rows; ++row) {
        for (int column = 0; column < width; ++column) {
            // Lengths are compared with the bytes left, not added to the position, which therefore
            // never passes the end and keeps the subtraction from wrapping.
            if (bytes.size() - at < sizeof(int32_t)) return {.failure = damaged};
            const int32_t length = load_big_endian<int32_t>(bytes.data() + at);
            at += sizeof(int32_t);
            if (length < kNull || (length > 0 && bytes.size() - at < static_cast<size_t>(length))) {
                return {.failure = damaged};
            }
            // An empty value that is not NULL needs an address all the same.
            char* value = length == kNull ? nullptr : bytes.data() + at;
            // A row number equal to the result's row count appends a row, so rows must be filled
            // from 0 upwards. libpq copies the value, so the buffer may go when this returns.
            if (!PQsetvalue(result.get(), row, column, value, length)) return {.failure = no_memory};
            at += std::max(length, 0);
        }
    }
    if (at != bytes.size()) return {.failure = damaged};
    return {.rows = Rows(result.release())};
}

}  // namespace tarv::postgres
