#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/descriptor.h"
#include "standins/postgres/pipeline.h"

namespace tarv::postgres {

/// The rows that a read took from its server cursor before a commit closed it: the first pieces, up to a number of
/// rows, held at hand, and the rest kept in a file of the process's own, which has no name and goes with it, in the
/// folder of the environment's temporary files, of which only one piece is in memory at a time. They are given back one
/// piece at a time in the order they came, with their columns, lengths and NULLs as the server sent them.
class KeptRows {
public:
    /// Pieces are held at hand while they hold fewer than `rows_at_hand` rows.
    explicit KeptRows(int64_t rows_at_hand) : rows_at_hand_(rows_at_hand) {}

    /// Keeps a piece behind those kept so far. One that cannot be written stays in memory, and the failure to write it
    /// ends the read behind it: false then, and nothing more is kept.
    bool keep(Rows piece);
    /// The read's own failure at the server, behind every row kept.
    void end_with(Failure failure) { failure_ = std::move(failure); }
    bool has_ended() const { return failure_.has_value(); }

    /// The next piece, or the failure behind the last; nothing once all were given.
    std::optional<Reply> next();
    bool has_more() const { return !at_hand_.empty() || next_piece_ < pieces_.size() || unwritten_ || failure_; }

private:
    struct Piece {
        int64_t offset, bytes;
        int rows;
    };

    Outcome open_file();
    Reply read(const Piece& piece) const;

    int64_t rows_at_hand_;
    std::deque<Rows> at_hand_;  // before those of the file

    platform::Descriptor file_;
    std::string directory_;
    Rows columns_;  // no rows: the pieces' descriptions of their columns
    std::vector<Piece> pieces_;
    size_t next_piece_ = 0;
    int64_t end_ = 0;
    std::optional<Rows> unwritten_;
    Outcome failure_;
};

}  // namespace tarv::postgres
