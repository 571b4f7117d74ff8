// The bodies of the request SQL_VIEW_MESSAGE and of its answer: what follows the frame's ids.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/common/missing_dictionary.h"
#include "db/query/rds_transfer.h"
#include "db/query/view_statement.h"
#include "db/query/wire_items.h"

namespace tarv {

class al_stream;

/// A new value for a host variable or a subquery result. The driver checks the position.
struct ViewBinding {
    uint8_t position = 0;
    ViewValue value;
};

/// The items of a request, in the order in which they are written and must be carried out.
struct ViewRequest {
    enum class Command { kNone, kFetch, kExecute };

    std::vector<uint32_t> breaks;  // view ids
    std::vector<uint32_t> closes;
    std::unique_ptr<ViewStatement> statement;  // apart, as it is large and rarely sent
    bool prepared = false;
    std::optional<uint32_t> row_limit;
    std::optional<Compnr> compnr;
    std::vector<ViewBinding> hostvars;
    std::optional<int32_t> timeout;  // in seconds from now
    std::optional<std::vector<ViewBinding>> subquery_results;
    std::optional<rds_block> input_rows;
    std::optional<std::vector<Compnr>> allowed_compnrs;
    Command command = Command::kNone;

    /// A binding at the end of `hostvars`, which takes the room of one that a request before had; the caller gives it
    /// its value.
    ViewBinding& add_hostvar(uint8_t position);

    /// Empties it but for the room of the lists that most requests have and of the host variables' texts, so that one
    /// which serves again and again allocates nothing for a request like the last.
    void clear();

private:
    std::vector<ViewBinding> spare_hostvars_;  // the last request's, whose texts keep their room
};

/// The request's items, in a writer that has failed when the request has more of something than the format can
/// count, nests too deeply, or holds a set that cannot be read.
ItemWriter encode_view_request(const ViewRequest& request);

/// False, with nothing written, for such a request. Write errors stay in the stream.
[[nodiscard]] bool write_view_request(al_stream& stream, const ViewRequest& request);

/// Reads into `request`, which it clears first. False, with the reason in the trace, when the stream fails or the
/// request is malformed. The stream is then at no known place.
[[nodiscard]] bool read_view_request(al_stream& stream, ViewRequest& request);

struct ViewAnswer {
    enum class Kind : uint8_t {
        kDictionariesMissing = to_int(QpCode::DBV_RCV_DD_MISSING),
        kMoreRows = to_int(QpCode::DBV_RCV_FETCH_CONT),
        kLastRows = to_int(QpCode::DBV_RCV_FETCH_END),
        kSuccess = to_int(QpCode::DBV_RCV_SUCCESS),
        kError = to_int(QpCode::DBV_RCV_ERROR),
    };

    Kind kind = Kind::kSuccess;
    MissingDictionaries missing = {};
    int32_t error_number = 0;
    std::string error_text = {};

    bool has_rows() const { return kind == Kind::kMoreRows || kind == Kind::kLastRows; }
    bool operator==(const ViewAnswer&) const = default;
};

/// An answer that has rows takes them from `rows`. False when they cannot be read.
[[nodiscard]] bool write_view_answer(al_stream& stream, const ViewAnswer& answer, qp_rds* rows);

/// An answer that has rows puts them into `rows`, rewound. An error answer is also recorded on the current
/// query. Nothing when the stream fails or the answer is malformed or cannot be stored.
std::optional<ViewAnswer> qp_oper_receive_row(al_stream& stream, qp_rds* rows);

}  // namespace tarv
