/*
 * Runs up to two rollbacks through one Outcome, so a failed group rollback is still traced as
 * aborted and still decides the answer.
 */
#include "driver/framework/server/group_abort.h"

#include "driver/common/log.h"
#include "driver/framework/server/outcome.h"

namespace tarv::driver {

int dbs_abort_group_transaction(const RollbackStep& group, const RollbackStep& session) {
    Outcome outcome;
    if (group.needed) {
        outcome.note(group.rollback());
        dbs_log_trace("\nGroup Transaction Aborted ");
    }
    if (session.needed) outcome.note(session.rollback());
    return outcome.result();
}

}  // namespace tarv::driver
