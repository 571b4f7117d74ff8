#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/framework/driver_ops.h"

namespace tarv::driver::test {

/// A database layer without a database, with the limits of a classic one. It notes the calls that it gets, such as
/// "D_COMMIT" or "T_CRTBL ttccom001100", and keeps one BLOB.
class RecordingLayer : public dbs_driver_ops {
public:
    explicit RecordingLayer(uint32_t level = 0x81);

    /// The calls since the last time.
    std::vector<std::string> take_calls();

    /// Makes the next call of that name fail.
    void fail_next(const std::string& call, int32_t error) { failures_[call] = error; }

    /// Makes the next call of that name fail and leave `dbs_errno` as it was, as a faulty layer could.
    void fail_next_silently(const std::string& call) { silent_failures_.insert(call); }

    /// Makes the next call of that name succeed and leave `dbs_errno` set to that number, as a layer may leave a
    /// warning for the client.
    void warn_next(const std::string& call, int32_t error) { warnings_[call] = error; }

    /// Makes every call of that name, or every fetch, take at least that long.
    void slow_down(const std::string& call, int32_t milliseconds) { delays_[call] = milliseconds; }

    LayerTraits traits() const override { return {level_, 64}; }
    int attach_server() override { return record("attach_server"); }
    int detach_server() override { return record("detach_server"); }
    int open_session(dbs_session&) override { return record("open_session"); }
    int close_session(dbs_session&) override { return record("close_session"); }
    /// Not noted among the calls; it fails when told to.
    int create_single_row_table(dbs_session&) override;
    int exec_session(dbs_session& session, uint32_t word) override;
    /// Not noted among the calls; it fails when told to.
    int attach_cursor(dbs_cursor&) override;
    /// Not noted among the calls; it fails when told to.
    int open_table(dbs_cursor&) override;
    int table_action(dbs_cursor& cursor, uint32_t word, int32_t& argument) override;
    bool has_row_action() const override { return row_actions; }
    int row_action(dbs_cursor& cursor, uint32_t word, int32_t argument) override;
    std::optional<AlterResult> alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode) override;
    std::unique_ptr<dbs_sql_cursor> open_cursor(dbs_sql_request& request) override;
    int exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) override;
    int fetch_cursor(dbs_sql_cursor& cursor) override;
    int close_cursor(dbs_sql_cursor&) override { return record("close_cursor"); }
    int handle_ddinfo(dbs_dd& dd) override;
    int info(dbs_column& column) override;
    int blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data) override;
    int blob_clear(dbs_session& session, const BlobAddress& blob) override;
    int blob_read(dbs_session& session, const BlobAddress& blob, int32_t position, const BlobReadTarget& target,
                  int32_t& size) override;

    static constexpr int32_t kRowCount = 3;  // of every table and every result
    AlterResult shadow_alter_result = AlterResult::kOk;
    bool row_actions = true;  // otherwise it is a layer without them

private:
    int record(std::string call);
    void pause(const std::string& call) const;

    uint32_t level_;
    std::vector<std::string> calls_;
    std::map<std::string, int32_t> failures_;
    std::set<std::string> silent_failures_;
    std::map<std::string, int32_t> warnings_;
    std::map<std::string, int32_t> delays_;
    std::string blob_;
    int32_t rows_left_ = 0;
};

}  // namespace tarv::driver::test
