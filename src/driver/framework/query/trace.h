#pragma once

namespace tarv::driver {

/// At the attach: sends the query processor's trace to the driver log, and takes its flags from the resource.
void qs_trace_init();

/// Takes the flags again, after the resource has changed. Returns 0.
int qs_trace_on();

}  // namespace tarv::driver
