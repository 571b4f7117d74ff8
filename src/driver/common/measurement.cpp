#include "driver/common/measurement.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <span>

#include "db/common/commands.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/log_file.h"
#include "env/log/log.h"
#include "env/time/clock.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr int kMaxNesting = 10;
constexpr size_t kKindCount = static_cast<size_t>(StatKind::kSessionCommand) + 1;
constexpr size_t kCodeCount = DB_LOCK_REF + 1;

struct Tally {
    uint32_t count = 0;
    Seconds time{};
};

struct dbs_stat_block {
    int64_t interval = 0;
    int64_t interval_start = 0;  // 0 until the interval's first call
    std::array<std::array<Tally, kCodeCount>, kKindCount> tallies{};

    Tally& tally(StatKind kind, uint32_t code = 0) { return tallies[static_cast<size_t>(kind)][code]; }
};

struct Measurements {
    MeasurementSetting profile_setting;
    LogFile profile_log;      // open while profiling is on
    int profiling_depth = 0;  // profiled calls timed and running, one inside the other
    bool profiling = false;   // brackets one profiled call: the first to end while it is set is written

    MeasurementSetting statistics_setting;
    std::optional<dbs_stat_block> statistics;
    int nesting = 0;
};

Measurements& measurements() {
    static Measurements instance;
    return instance;
}

int report_open_failure(const char* area, const std::string& file) {
    log_mesg(area, 0, "\nError %d opening '%s'.", errno, file.c_str());
    return dbs_fail(E_QDM_FATAL_START);
}

std::string time_text_with_milliseconds() {
    std::string text = log_time_text();
    return text.insert(text.size() - 1, formatted(".%03d", al_stamp().nanoseconds / 1'000'000));
}

std::string statistics_table(const char* heading, std::span<const Tally> tallies) {
    std::string counts = "\nCount  ";
    std::string times = "\nTime(s)";
    std::string averages = "\nAvg    ";
    for (const Tally& tally : tallies) {
        counts += formatted(" %9u", tally.count);
        times += formatted(" %9.4f", tally.time.count());
        averages += formatted(" %9.4f", tally.count == 0 ? 0.0 : tally.time.count() / tally.count);
    }
    return heading + counts + times + averages;
}

std::string statistics_text(dbs_stat_block& block) {
    using enum StatKind;
    const auto of = [&](StatKind kind) { return block.tally(kind); };
    const auto row = [&](RowCommand code) { return block.tally(kRowAction, code); };
    const auto table = [&](TableCommand code) { return block.tally(kTableAction, code); };
    const auto session = [&](TransactionCommand code) { return block.tally(kSessionCommand, code); };

    std::string text = formatted("\n<%d> %s: Statistics [interval = %d]\n", platform::process_id(),
                                 log_time_text().c_str(), static_cast<int>(block.interval));
    text += statistics_table(
        "\nDB-Cursor    Open     Close     Parse      Bind    Define   Execute     Fetch     Break",
        std::array{of(kOpen), of(kClose), of(kParse), of(kBind), of(kDefine), of(kExecute), of(kFetch), of(kBreak)});
    const std::array rows{row(DB_INSERT), row(DB_DELETE), row(DB_UPDATE), row(DB_EQ), row(DB_EQ_LOCKED)};
    if (std::ranges::any_of(rows, [](const Tally& tally) { return tally.count != 0; })) {
        text += statistics_table("\n\n           DubIns    DubDel    DubUpd     db.eq    db.eq*", rows);
    }
    text += statistics_table("\n\n           BlobRd   BlobApp    BlobSz   BlobClr",
                             std::array{of(kBlobRead), of(kBlobAppend), of(kBlobSize), of(kBlobClear)});
    text += statistics_table("\n\nVekta      CrIdx     DrIdx     CrTbl     ClTbl     DrTbl     LkTbl     NrRow",
                             std::array{table(T_CRIDX), table(T_DRIDX), table(T_CRTBL), table(T_CLTBL), table(T_DRTBL),
                                        table(T_LOCK), table(T_NRROWS)});
    text +=
        statistics_table("\n\n            Logon    Logoff    Commit  Rollback  ReadOnly",
                         std::array{of(kLogon), of(kLogoff), session(D_COMMIT), session(D_ABORT), session(D_READONLY)});
    return text + "\n";
}

void end_interval_when_due(std::optional<dbs_stat_block>& statistics) {
    if (statistics->interval == 0 || al_now() - statistics->interval_start < statistics->interval) return;
    const KeepErrno keep;  // the measured call's outcome is what the client hears of
    if (dbs_stat_write() < 0) {
        statistics.reset();
        dbs_measuring.set(kMeasureStatistics, false);
    } else {
        statistics->interval_start = 0;
    }
}

}  // namespace

MeasurementSetting& dbs_prof_setting() {
    return measurements().profile_setting;
}

MeasurementSetting& dbs_stat_setting() {
    return measurements().statistics_setting;
}

int dbs_prof_setup() {
    const MeasurementSetting& setting = dbs_prof_setting();
    LogFile& log = measurements().profile_log;
    if (setting.file.empty()) return 0;
    if (setting.seconds < 0) {
        if (log.is_open()) log.write("\n" + log_time_text() + ": Profiling turned off");
        dbs_prof_close();
    } else if (log.is_open() || log.open(setting.file)) {
        log.write(formatted("\n%s: Profiling value = %.4f sec", log_time_text().c_str(), setting.seconds));
        measurements().profiling = false;
    } else {
        report_open_failure("Open Profile Log", setting.file);
    }
    dbs_measuring.set(kMeasureProfile, log.is_open());
    return 0;
}

void dbs_prof_close() {
    measurements().profile_log.close();
    measurements().profiling = false;
    dbs_measuring.set(kMeasureProfile, false);
}

void ProfiledCall::start() {
    Measurements& state = measurements();
    if (!state.profile_log.is_open()) return;
    if (state.profiling) dbs_log_trace("\nWarning : profiling already active : %d", 1);
    state.profiling = true;
    if (state.profiling_depth == kMaxNesting) return;
    ++state.profiling_depth;
    active_ = true;
    start_ = platform::monotonic_time();
}

// The innermost of calls inside one another is written, and clears the bracket: the calls around it, which hold its
// time, are not written again.
void ProfiledCall::finish() {
    Measurements& state = measurements();
    --state.profiling_depth;
    if (!state.profiling) return;
    state.profiling = false;
    const Seconds elapsed = platform::monotonic_time() - start_;
    if (elapsed.count() < state.profile_setting.seconds) return;
    state.profile_log.write(
        formatted("\n------ Profiling value exceeded -----\n<%s><%s>:%s: \nTime (%s) : %f seconds\n%s"
                  "\n-------------------------------------",
                  kProductWord, std::string(session_name_).c_str(), time_text_with_milliseconds().c_str(), operation_,
                  elapsed.count(), std::string(sql_).c_str()));
}

int dbs_stat_setup() {
    constexpr double kLongestInterval = INT32_MAX;
    const MeasurementSetting& setting = dbs_stat_setting();
    if (setting.file.empty()) return 0;
    if (setting.seconds >= 0) {
        measurements().statistics.emplace().interval =
            static_cast<int64_t>(std::min(setting.seconds, kLongestInterval));
        dbs_measuring.set(kMeasureStatistics);
    } else {
        dbs_stat_close();
    }
    return 0;
}

void dbs_stat_close() {
    dbs_stat_write();
    measurements().statistics.reset();
    dbs_measuring.set(kMeasureStatistics, false);
}

int dbs_stat_write() {
    if (!measurements().statistics) return 0;
    LogFile log;
    if (!log.open(dbs_stat_setting().file)) return report_open_failure("Open Statistics Log", dbs_stat_setting().file);
    log.write(statistics_text(*measurements().statistics));
    return 0;
}

void MeasuredCall::start() {
    Measurements& state = measurements();
    if (!state.statistics || state.nesting == kMaxNesting || code_ >= kCodeCount) return;
    if (state.statistics->interval_start == 0) state.statistics->interval_start = al_now();
    ++state.nesting;
    active_ = true;
    start_ = platform::monotonic_time();
}

void MeasuredCall::finish() {
    Measurements& state = measurements();
    --state.nesting;
    if (!state.statistics) return;
    Tally& tally = state.statistics->tally(kind_, code_);
    ++tally.count;
    tally.time += platform::monotonic_time() - start_;
    if (state.nesting == 0) end_interval_when_due(state.statistics);
}

}  // namespace tarv::driver
