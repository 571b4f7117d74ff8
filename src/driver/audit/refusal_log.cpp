#include "driver/audit/refusal_log.h"

#include <algorithm>
#include <optional>

#include "env/files/directories.h"
#include "env/log/log_rate.h"

namespace tarv::driver {
namespace {

/// The environment's audit servers count their refusals in one file of its temporary folder: each client has a server
/// of its own, and a client that is refused may end and start again at once.
LogRate& refusals() {
    static std::optional<LogRate> rate;
    static std::string path;
    if (std::string now = al_get_qrv_tmp().value_or(al_get_log_dir()) + "/audit.refusals"; !rate || now != path) {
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
    table_end_ = std::string::npos;
}

void HeldMessages::end_table() {
    table_end_ = records_.size();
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
    // The last message of the table's write says why it stopped; those before it may be details, or what any first
    // commit of a process logs, as a server that has just started does.
    const size_t end = std::min(table_end_, records_.size());
    const std::string cause = end > table_start_ ? records_[end - 1].word + ": " + records_[end - 1].text : "";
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
