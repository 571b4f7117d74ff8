#pragma once

namespace tarv {

struct mir_process;

/// Run the current process, and those that the scheduler picks after it, until the scheduler tells them to return.
/// The checked form does the same as the other, and also checks the stacks and writes the traces that are asked for.
void mir_execute();
void mir_execute_checked();

/// Executes one instruction of the current process, without taking a tick. This is the reference for what each means.
void execute_instruction(mir_process& process);

/// What is due when the current process's slice has ended, up to and including `schedule`, whose answer it gives.
bool scheduling_point(mir_process& process);

}  // namespace tarv
