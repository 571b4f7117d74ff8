#include "driver/oracle/blobs.h"

#include <functional>
#include <string>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/server/session.h"
#include "driver/oracle/errors.h"
#include "driver/oracle/records.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace oci;

ora_session& own(dbs_session& session) {
    return static_cast<ora_session&>(*session.layer_data);
}

int32_t keep_reading(void*, const void*, uint32_t, uint8_t) {
    return OCI_CONTINUE;
}

/// A locator that frees itself.
class Locator {
public:
    Locator() = default;
    ~Locator() {
        if (locator_) oci_calls.OCIDescriptorFree(locator_, OCI_DTYPE_LOB);
    }
    Locator(const Locator&) = delete;
    Locator& operator=(const Locator&) = delete;

    bool allocate() {
        void* made = nullptr;
        if (oci_calls.OCIDescriptorAlloc(ora_env().env, &made, OCI_DTYPE_LOB, 0, nullptr) != OCI_SUCCESS) return false;
        locator_ = static_cast<OCILobLocator*>(made);
        return true;
    }
    OCILobLocator* get() const { return locator_; }
    OCILobLocator** address() { return &locator_; }

private:
    OCILobLocator* locator_ = nullptr;
};

/// A statement handle that frees itself.
struct StatementHandle {
    OCIStmt* handle = nullptr;
    ~StatementHandle() {
        if (handle) oci_calls.OCIHandleFree(handle, OCI_HTYPE_STMT);
    }
};

int locate(const char* operation, ora_session& session, const BlobAddress& blob, Locator& locator) {
    const std::string sql = formatted("select %s from %s where %s = :1", blob.column.db_name.c_str(),
                                      blob.dd.phys_name.c_str(), blob.dd.uuid->db_name.c_str());
    ora_environment& environment = ora_env();
    StatementHandle statement;
    int result = 0;
    void* handle = nullptr;
    std::string uuid(blob.uuid);
    uuid.resize(static_cast<size_t>(blob.dd.uuid->size), ' ');
    OCIBind* bind = nullptr;
    OCIDefine* define = nullptr;
    uint16_t code = 0;
    if (oci_calls.OCIHandleAlloc(environment.env, &handle, OCI_HTYPE_STMT, 0, nullptr) != OCI_SUCCESS ||
        (statement.handle = static_cast<OCIStmt*>(handle),
         oci_calls.OCIStmtPrepare(statement.handle, environment.error, reinterpret_cast<const OraText*>(sql.data()),
                                  static_cast<uint32_t>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT) != OCI_SUCCESS) ||
        oci_calls.OCIBindByName(statement.handle, &bind, environment.error, reinterpret_cast<const OraText*>(":1"), -1,
                                uuid.data(), static_cast<int32_t>(uuid.size()), SQLT_BIN, nullptr, nullptr, nullptr, 0,
                                nullptr, OCI_DEFAULT) != OCI_SUCCESS) {
        result = dbs_errno = ora_error(OraOperation::kParse, &session);
    } else if (!locator.allocate() ||
               oci_calls.OCIDefineByPos(statement.handle, &define, environment.error, 1, locator.address(),
                                        sizeof(OCILobLocator*), SQLT_BLOB, nullptr, nullptr, &code,
                                        OCI_DEFAULT) != OCI_SUCCESS ||
               oci_calls.OCIStmtExecute(session.service, statement.handle, environment.error, 0, 0, nullptr, nullptr,
                                        OCI_DEFAULT) != OCI_SUCCESS) {
        result = dbs_errno = ora_error(OraOperation::kDefine, &session);
    } else if (const int32_t status =
                   oci_calls.OCIStmtFetch(statement.handle, environment.error, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
               status == OCI_NO_DATA) {
        result = dbs_errno = E_QDM_NO_RECORD;
    } else if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) {
        result = dbs_errno = ora_error(OraOperation::kDefine, &session);
    }
    dbs_log_trace("\nBLOB operation '%s', SQL '%s', UUID '%.*s', oracle_blob_locate() returns %d dbs_errno %d",
                  operation, sql.c_str(), kUuidSize, blob.uuid.data(), result == 0 ? 0 : -1, dbs_errno);
    return result == 0 ? 0 : -1;
}

/// Runs the LOB call after the locate, measured, profiled and traced, and reports its failure.
int lob_operation(const char* operation, const char* failure, StatKind kind, dbs_session& session,
                  const BlobAddress& blob, const std::string& text,
                  const std::function<int32_t(ora_session&, OCILobLocator*)>& call) {
    ora_session& own_session = own(session);
    Locator locator;
    if (locate(operation, own_session, blob, locator) < 0) return -1;
    int32_t status = 0;
    {
        const MeasuredCall measured(kind);
        const ProfiledCall profiled("BLOB action", session.name, text);
        status = call(own_session, locator.get());
    }
    if (status == OCI_SUCCESS) return 0;
    dbs_errno = ora_error(OraOperation::kBlob, &own_session);
    dbs_mesg_open("blob");
    dbs_mesg_printf(failure, blob.dd.uuid->size, blob.uuid.data(), dbs_errno);
    return dbs_mesg_flush();
}

std::string where(const BlobAddress& blob) {
    return formatted("%s.%s %.*s", blob.dd.name.c_str(), blob.column.name.c_str(), kUuidSize, blob.uuid.data());
}

}  // namespace

int oracle_blob_read(dbs_session& session, const BlobAddress& blob, int32_t position, const BlobReadTarget& target,
                     int32_t& size) {
    size = 0;
    const std::string text = formatted("OCILobRead %d bytes on %s", target.limit, where(blob).c_str());
    return lob_operation("read", "\nora_blob_read failed: uuid=%.*s dbs_errno %d.", StatKind::kBlobRead, session, blob,
                         text, [&](ora_session& on, OCILobLocator* locator) {
                             const ora_environment& environment = ora_env();
                             uint32_t length = 0;
                             int32_t status =
                                 oci_calls.OCILobGetLength(on.service, environment.error, locator, &length);
                             if (status != OCI_SUCCESS) return status;
                             const int64_t left = std::max<int64_t>(int64_t{length} - std::max(position, 1) + 1, 0);
                             const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(left, target.limit));
                             char* buffer = target.place(static_cast<int32_t>(wanted));
                             uint32_t amount = wanted;
                             if (wanted > 0) {
                                 status = oci_calls.OCILobRead(on.service, environment.error, locator, &amount,
                                                               static_cast<uint32_t>(std::max(position, 1)), buffer,
                                                               wanted, nullptr, keep_reading, 0, SQLCS_IMPLICIT);
                             }
                             size = static_cast<int32_t>(amount);
                             dbs_log_trace("\nOCILobRead %d bytes on %s returned %d, size = %d", target.limit,
                                           where(blob).c_str(), status, size);
                             return status;
                         });
}

int oracle_blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data) {
    const std::string text = formatted("OCILobWriteAppend %zu bytes on %s", data.size(), where(blob).c_str());
    return lob_operation(
        "append", "\noracle_blob_append failed: uuid=%.*s dbs_errno %d.", StatKind::kBlobAppend, session, blob, text,
        [&](ora_session& on, OCILobLocator* locator) {
            std::string bytes(data);
            uint32_t amount = static_cast<uint32_t>(bytes.size());
            const int32_t status = oci_calls.OCILobWriteAppend(on.service, ora_env().error, locator, &amount,
                                                               bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                               OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT);
            dbs_log_trace("\nOCILobWriteAppend %zu bytes on %s returned %d", data.size(), where(blob).c_str(), status);
            return status;
        });
}

int oracle_blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size) {
    const std::string text = "OCILobGetLength on " + where(blob);
    return lob_operation(
        "size", "\nora_blob_size failed: uuid=%.*s dbs_errno %d.", StatKind::kBlobSize, session, blob, text,
        [&](ora_session& on, OCILobLocator* locator) {
            uint32_t length = 0;
            const int32_t status = oci_calls.OCILobGetLength(on.service, ora_env().error, locator, &length);
            size = static_cast<int32_t>(length);
            dbs_log_trace("\nOCILobGetLength on %s returned %d, size = %d", where(blob).c_str(), status, size);
            return status;
        });
}

int oracle_blob_clear(dbs_session& session, const BlobAddress& blob) {
    const std::string text = "OCILobTrim on " + where(blob);
    return lob_operation("clear", "\nora_blob_clear failed: uuid=%.*s dbs_errno %d.", StatKind::kBlobClear, session,
                         blob, text, [&](ora_session& on, OCILobLocator* locator) {
                             const int32_t status = oci_calls.OCILobTrim(on.service, ora_env().error, locator, 0);
                             dbs_log_trace("\nOCILobTrim on %s returned %d", where(blob).c_str(), status);
                             return status;
                         });
}

}  // namespace tarv::driver
