// Result data sets on a stream: a byte count and, unless that is 0, a row count and the stored bytes.
// The layout does not travel; both sides open the same one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/query/rds.h"

namespace tarv {

class al_stream;
class ItemReader;
class ItemWriter;

/// False when the set's storage cannot be read. Write errors stay in the stream. An in-process driver takes the
/// bytes straight from the set, which must therefore stay as it is until the request has been served.
[[nodiscard]] bool rds_send(qp_rds& set, al_stream& stream);

/// Replaces the rows of a set. Where the set was read is left as it was: the caller rewinds it before reading.
/// False, with the set empty, when the stream fails, when the counts do not fit the layout or when the rows
/// cannot be stored; unless the stream failed, all the bytes have then been consumed.
[[nodiscard]] bool rds_receive(qp_rds& set, al_stream& stream);

/// The rows of a set on their way, for a receiver that does not have the layout yet.
struct rds_block {
    int32_t rows = 0;
    std::string bytes;

    bool operator==(const rds_block&) const = default;
};

std::optional<rds_block> rds_to_block(qp_rds& set);

/// As rds_receive().
[[nodiscard]] bool rds_load_block(qp_rds& set, const rds_block& block);

void rds_send_block(const rds_block& block, ItemWriter& out);

/// Nothing for a byte count of 0, after which nothing more is read, and nothing when `skip` is set: the row count
/// and the bytes are then read and dropped. Nothing as well when the stream fails, which `in` tells.
std::optional<rds_block> rds_receive_block(ItemReader& in, bool skip = false);

}  // namespace tarv
