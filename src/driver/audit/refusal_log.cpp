#include "driver/audit/refusal_log.h"

#include <optional>

#include "env/files/directories.h"
#include "env/log/log_rate.h"

namespace tarv::driver {
namespace {

/// The environment's audit servers count their refusals in one file beside their log: each client has a server of
/// its own, and a client that is refused may end and start again at once.
LogRate& refusals() {
    static std::optional<LogRate> rate;
    static std::string path;
    if (std::string now = al_get_log_dir() + "/audit.refusals"; !rate || now != path) {
        path = std::move(now);
        rate.emplace(1, kRefusalPeriod, path);
    }
    return *rate;
}

}  // namespace

HeldMessages::HeldMessages() {
    log_set_thread_record_filter([this](const LogRecord& record) {
        records_.push_back(record);
        return false;
    });
}

HeldMessages::~HeldMessages() {
    release();
}

void HeldMessages::begin_table() {
    table_start_ = records_.size();
}

void HeldMessages::release() {
    if (!holding_) return;
    log_set_thread_record_filter({});
    holding_ = false;
    for (const LogRecord& record : records_) log_record(record);
    records_.clear();
}

void HeldMessages::refused(const AuditDd& dd) {
    if (!holding_) return;
    const std::string cause =
        table_start_ < records_.size() ? records_[table_start_].word + ": " + records_[table_start_].text : "";
    size_t left_out = 0;
    if (refusals().admit(dd.info_path + '\n' + cause, left_out)) {
        if (left_out > 0)
            log_mesg("Simple Commit", kLogWarning,
                     "%zu more commits of table %s were refused for the cause below since it was last logged", left_out,
                     dd.name().c_str());
        release();
        return;
    }
    log_set_thread_record_filter({});
    holding_ = false;
    records_.clear();
}

}  // namespace tarv::driver
