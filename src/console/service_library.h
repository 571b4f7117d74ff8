// console/service_library.h
#pragma once

#include <cstdint>

#include "ipc/login_parameters.h"
#include "platform/event_log.h"

/// The service manager reaches the services, the login service's settings and the event log only through the libraries
/// kandel, pindro and tarvmsg. Their exports keep their plain forms here (narrow texts, buffers of the sizes that the
/// libraries state, 0 or an error number); the module fills the table with them when it starts, and a feature whose
/// function is missing fails with its ordinary error.
namespace tarv::console {

struct ServiceLibrary {
    // kandel: names, paths and start-up modes.
    int (*service_path)(int kind, const char* environment, char* path, int size, const char* host, int flags) = nullptr;
    int (*service_dir_on_host)(const char* host, char* directory, int size) = nullptr;
    int (*installed_path)(int kind, const char* environment, char* path, int size) = nullptr;
    int (*start_name)(const char* name, char* account, int* size) = nullptr;
    int (*startup_mode)(int kind, const char* environment, int mode, int flags) = nullptr;
    int (*binary_version)(const char* file, char* version) = nullptr;

    // kandel: control; 0 or an error number.
    int (*state)(const char* name, int* state) = nullptr;
    int (*install)(const char* name, const char* display_name, const char* path, const char* host, int automatic,
                   const char* account, const char* password) = nullptr;
    int (*change)(const char* name, const char* display_name, const char* host, int automatic, const char* account,
                  const char* password) = nullptr;
    int (*remove)(const char* name) = nullptr;
    int (*start)(const char* name) = nullptr;
    int (*stop)(const char* name, int wait) = nullptr;
    int (*dependents)(const char* name, int state_filter, char* names, int* names_size, char* display_names,
                      int* display_size) = nullptr;

    // kandel: environments and accounts.
    int (*rename_environment)(const char* old_name, const char* new_name, int flags) = nullptr;
    int (*write_environment_file)(const char* environment, int flags, const char* directory) = nullptr;
    int (*check_domain_user)(const char* account) = nullptr;
    int (*check_administrator)(const char* account) = nullptr;

    // pindro.
    int (*login_parameters)(TarvLoginParameters* parameters) = nullptr;
    int (*set_login_parameters)(const TarvLoginParameters* parameters) = nullptr;
    int (*daemon_port)() = nullptr;

    // tarvmsg.
    int (*report_event)(uint16_t category, platform::EventType type, const char* text) = nullptr;
};

/// The table of this process: empty until the module fills it.
ServiceLibrary& service_library();

/// Windows' numbers of what a missing function answers.
inline constexpr int kProcedureNotFound = 127;

}  // namespace tarv::console
