#include "driver/framework/server/action_reader.h"

#include "db/common/row_action.h"
#include "db/query/rds_packing.h"
#include "driver/common/errors.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/query/row_descriptors.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

/// None when a column cannot be described, which has been reported.
std::optional<std::vector<rds_column>> action_columns(const dbs_dd& dd) {
    std::vector<rds_column> columns;
    const auto add = [&](rds_column column, size_t offset) {
        column.offset = static_cast<uint16_t>(offset);
        columns.push_back(column);
    };
    for (const size_t offset : {kActionSequenceOffset, kActionCodeOffset, kActionFlagsOffset})
        add(kRdsLongColumn, offset);
    for (const dbs_column& column : dd.columns) {
        if (&column == dd.uuid) break;
        if (!column.has(kColBase)) continue;
        const std::optional<rds_column> described = qp_rds_column_desc(column);
        if (!described) return std::nullopt;
        add(*described, kActionHeaderSize + column.offset);
    }
    return columns;
}

}  // namespace

DbResult<ActionReader> ActionReader::open(const dbs_dd& dd, const rds_block& block) {
    std::optional<std::vector<rds_column>> columns = action_columns(dd);
    if (!columns) return dbs_last_failure();
    return ActionReader(dd, std::move(*columns), block);
}

ActionReader::ActionReader(const dbs_dd& dd, std::vector<rds_column> columns, const rds_block& block)
    : dd_(dd),
      columns_(std::move(columns)),
      rest_(block.bytes),
      rows_left_(block.rows),
      unpacked_(kActionHeaderSize + dd.row_len_server, '\0') {}

DbStatus ActionReader::advance() {
    at_end_ = rows_left_ == 0 && rest_.empty();
    if (at_end_) return {};
    PackedRowReader reader(columns_, rest_);
    rds_unpack_row(reader, columns_, unpacked_);
    if (rows_left_ <= 0 || !reader.ok() || reader.row_number() == 0 || sequence() < 1) {
        log_mesg("Update buffer", 0, "Malformed buffered update of table %s", dd_.key.c_str());
        return DbFailure{E_QDM_BAD_ARGUMENT};
    }
    --rows_left_;
    rest_.remove_prefix(reader.length());
    return {};
}

int32_t ActionReader::sequence() const {
    return load_big_endian<int32_t>(unpacked_.data() + kActionSequenceOffset);
}

Row ActionReader::action() {
    action_ = unpacked_;
    dbs_convert_from_client(dd_, Row(action_).subspan(kActionHeaderSize));
    return action_;
}

}  // namespace tarv::driver
