#pragma once

#include <string_view>

#include "text/errors.h"

// How the layers below the machine learn which 4GL process they work for, and reach the trace and the user.

namespace tarv {

/// For the allocator and the log; before anything is logged.
void install_log_hooks();

/// For the traces of files and roles, and the paths that each process has of its own.
void install_file_hooks();

/// For the database client, its dictionary and its trace log.
void install_database_hooks(bool counts_objects);

void install_xml_hooks();

/// Shows a message of the log to the user.
void trace_message_sender(std::string_view text);

void tss_error_handler(TssErrorKind kind, std::string_view text);

}  // namespace tarv
