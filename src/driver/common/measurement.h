#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/bit_mask.h"

// Two optional measurements of the time spent in the database, each with a log of its own. Profiling writes every call
// that was slow; statistics count and time all calls, and write a table at intervals.

namespace tarv::driver {

/// A threshold or interval in seconds (negative: off) and the file to write to.
struct MeasurementSetting {
    double seconds = -1.0;
    std::string file;
};

// Where the resources that the database layer names are kept.
MeasurementSetting& dbs_prof_setting();
MeasurementSetting& dbs_stat_setting();

/// Apply the settings. A log that cannot be opened is reported, sets `dbs_errno` to 850 and leaves the measurement off.
int dbs_prof_setup();
int dbs_stat_setup();

void dbs_prof_close();

/// Writes the statistics a last time and ends them.
void dbs_stat_close();

/// Appends the table to the statistics log.
int dbs_stat_write();

/// The measurements that are on, as bits of `dbs_measuring`.
enum MeasurementBit : uint8_t {
    kMeasureProfile = 1,
    kMeasureStatistics = 2,
};

/// Set by the setup and close functions above. The measured calls test it inline, as a scan makes several of them for
/// each row; a call that finds its bit set looks at the measurement itself.
inline BitMask<MeasurementBit> dbs_measuring;

/// Profiles the database call made during its life. The texts must outlive it.
class ProfiledCall {
public:
    ProfiledCall(const char* operation, std::string_view session_name, std::string_view sql)
        : operation_(operation), session_name_(session_name), sql_(sql) {
        if (dbs_measuring.any(kMeasureProfile)) start();
    }
    ~ProfiledCall() {
        if (active_) finish();
    }
    ProfiledCall(const ProfiledCall&) = delete;
    ProfiledCall& operator=(const ProfiledCall&) = delete;

private:
    void start();
    void finish();

    const char* operation_;
    std::string_view session_name_;
    std::string_view sql_;
    std::chrono::nanoseconds start_{};
    bool active_ = false;
};

enum class StatKind : uint8_t {
    kOpen,
    kParse,
    kBind,
    kDefine,
    kExecute,
    kFetch,
    kBreak,
    kClose,
    kLogon,
    kLogoff,
    kBlobRead,
    kBlobAppend,
    kBlobSize,
    kBlobClear,
    // These three are kept apart by command code.
    kRowAction,
    kTableAction,
    kSessionCommand,
};

/// Counts and times the call made during its life, when statistics are on. The framework measures row actions, table
/// actions, session commands and BLOB operations; a database layer measures the other kinds itself. Calls may nest ten
/// deep; the end of the outermost one writes the table when the interval has passed.
class MeasuredCall {
public:
    explicit MeasuredCall(StatKind kind, uint32_t code = 0) : kind_(kind), code_(code) {
        if (dbs_measuring.any(kMeasureStatistics)) start();
    }
    ~MeasuredCall() {
        if (active_) finish();
    }
    MeasuredCall(const MeasuredCall&) = delete;
    MeasuredCall& operator=(const MeasuredCall&) = delete;

private:
    void start();
    void finish();

    StatKind kind_;
    uint32_t code_;
    std::chrono::nanoseconds start_{};
    bool active_ = false;
};

}  // namespace tarv::driver
