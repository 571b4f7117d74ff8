#pragma once

#include "programs/lumrin/clock_keeper.h"
#include "programs/lumrin/loader.h"
#include "programs/lumrin/process_table.h"

namespace tarv {

/// Owns the environment's segment, counts the processes that use it, keeps its clock and fills it.
class SharedMemoryServer {
public:
    /// Makes the segment and starts the threads. False, after saying why, when the service cannot run.
    bool lumrin_service_body();

    /// Serves the commands of attached processes until the service is asked to stop, and then lets the segment go.
    void lumrin_command_thread();

private:
    bool start();
    void stop();
    void lumrin_dispatch_command();

    ProcessTable processes_;
    ClockKeeper clock_;
    Loader loader_;
    bool report_open_ = false;
};

}  // namespace tarv
