#include "driver/framework/server/blob_requests.h"

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/transaction.h"
#include "env/log/log.h"
#include "util/hex.h"

namespace tarv::driver {
namespace {

/// The start of the data in hexadecimal, and whether there is more.
struct ShownData {
    explicit ShownData(std::string_view data)
        : hex(hex_encode(data.substr(0, kShown))), more(data.size() > kShown ? "..." : "") {}

    static constexpr size_t kShown = 40;
    std::string hex;
    const char* more;
};

DbStatus begin_change(dbs_session& session) {
    if (session.has(kSessionReadOnly)) return DbFailure{E_QDM_READ_ONLY};
    if (DbStatus status = dbs_begin_transaction(session); !status) return status;
    session.flags |= kSessionChangedData;
    return {};
}

/// What the layer answered, which the trace shows.
DbResult<int> layer_result(int result) {
    if (result < 0) return dbs_last_failure();
    return result;
}

/// The answer takes only as much room as the BLOB holds, however much the client asked for.
DbResult<int> read_blob(dbs_session& session, const BlobAddress& blob, const ExeBlobRequest& request,
                        ExeBlobAnswer& answer) {
    const MeasuredCall measured(StatKind::kBlobRead);
    char* data = nullptr;
    const BlobReadTarget target{request.size, [&](int32_t size) {
                                    if (!request.in_process) answer.data.resize(size);
                                    return data = request.in_process ? request.address : answer.data.data();
                                }};
    const DbResult<int> result =
        layer_result(dbs_layer().blob_read(session, blob, request.offset, target, answer.size));
    if (!result || !data) answer.size = 0;
    if (dbs_logging(kDbsLogDebug)) {
        const ShownData shown({data, static_cast<size_t>(answer.size)});
        dbs_log_printf("\ndbs_exec_blob(read) size %d data '%.*s'%s", answer.size, static_cast<int>(shown.hex.size()),
                       shown.hex.data(), shown.more);
    }
    if (!request.in_process) answer.data.resize(answer.size);
    return result;
}

DbResult<int> append_blob(dbs_session& session, const BlobAddress& blob, const ExeBlobRequest& request) {
    if (DbStatus status = begin_change(session); !status) return DbFailure{status.error()};
    const MeasuredCall measured(StatKind::kBlobAppend);
    const std::string_view data = request.in_process ? std::string_view(request.address, request.size) : request.data;
    if (dbs_logging(kDbsLogDebug)) {
        const ShownData shown(data);
        dbs_log_printf("\ndbs_exec_blob(append) size %d data '%.*s'%s", static_cast<int>(data.size()),
                       static_cast<int>(shown.hex.size()), shown.hex.data(), shown.more);
    }
    return layer_result(dbs_layer().blob_append(session, blob, data));
}

DbResult<int> clear_blob(dbs_session& session, const BlobAddress& blob) {
    if (DbStatus status = begin_change(session); !status) return DbFailure{status.error()};
    const MeasuredCall measured(StatKind::kBlobClear);
    return layer_result(dbs_layer().blob_clear(session, blob));
}

DbResult<int> measure_blob(dbs_session& session, const BlobAddress& blob, int32_t& size) {
    const MeasuredCall measured(StatKind::kBlobSize);
    const DbResult<int> result = layer_result(dbs_layer().blob_size(session, blob, size));
    dbs_log_trace("\ndbs_exec_blob(size) size %d", size);
    return result;
}

DbResult<int> run_action(dbs_session& session, const BlobAddress& blob, const ExeBlobRequest& request,
                         ExeBlobAnswer& answer) {
    switch (request.action) {
        case kBlobRead: return read_blob(session, blob, request, answer);
        case kBlobAppend: return append_blob(session, blob, request);
        case kBlobClear: return clear_blob(session, blob);
        default: return measure_blob(session, blob, answer.size);
    }
}

DbStatus exec_blob(const ExeBlobRequest& request, ExeBlobAnswer& answer) {
    answer.action = request.action;
    answer.in_process = request.in_process;
    if (!is_blob_action(request.action)) return DbFailure{E_QDM_BAD_ARGUMENT};
    dbs_log_trace("\ndbs_exec_blob(table '%s' column '%s' action %d compnr %d)", request.table.c_str(),
                  request.column.c_str(), request.action, request.compnr);
    const DbResult<dbs_session*> session = dbs_lookup_table_session(request.s_id);
    if (!session) return session.status();
    const dbs_dd* dd = dbs_dd_get(request.table, request.compnr);
    if (!dd) return DbFailure{E_QDM_BAD_BLOB};
    const dbs_column* column = dbs_dd_find_column(*dd, request.column);
    if (!column || column->type != ValueType::kBlob) {
        log_mesg("exec_blob", 0, "column '%s' is not a BLOB column", request.column.c_str());
        return DbFailure{E_QDM_DD_CORRUPT};
    }
    const DbResult<int> result = run_action(**session, {*dd, *column, request.uuid}, request, answer);
    dbs_log_trace("\ndbs_exec_blob returns %d", result ? *result : -1);
    return result.status();
}

}  // namespace

int dbs_exec_blob(const ExeBlobRequest& request, ExeBlobAnswer& answer) {
    return dbs_return(exec_blob(request, answer));
}

}  // namespace tarv::driver
