#pragma once

#include <cstdint>
#include <string>

namespace tarv {

/// The runtime's resources, under their own names, and the options that are no debug flags.
struct Settings {
    // Scheduling
    int32_t timeslice = 1024;
    int32_t maxinterval = 0;
    int32_t bonus_enable = 0;
    int32_t bonus_time_slice = 1073741824;
    int32_t bonus_timeout_warning = 0;
    int32_t session_timeout = 0;

    // The interpreter and its memory
    int32_t always_compare_stripped = 0;
    int32_t sens_labeling_enabled = 0;  // sensitivity levels are looked up
    int32_t round_floats_if_cast_to_double = 1;
    int32_t max_a_stack = 500;
    int32_t vekta_xml_tmpstr_size = 32768;
    uint64_t low_memory_threshold = 1;
    int32_t wss_min = 0, wss_max = 0;

    // Counting objects
    int32_t log_shm_start = -1, log_shm_end = -1;
    std::string object_monitor_session = "ottaadstatitems";

    // The database and permissions
    int32_t max_retry = 10;
    int32_t retry_delay = 200;
    int32_t close_slave_cursors = 1;
    int32_t xml_numCursors = 0, xml_numQueries = 0, xml_intervalCursors = 0, xml_intervalQueries = 0;
    int32_t dem_and_ams_combined = 0;

    // Traces, the debugger and the profiler
    uint32_t vekta_flags = 0;
    std::string logfile, qrv_trace_tag;
    int32_t qrv_trace_min_retry = 0;
    int32_t disable_debugger = 0, dbg_swin = -1, dbg_disp = 0;
    std::string profile_all, prof_device, prof_file, prof_dir, prof_client;
    int32_t prof_rtime = 1, prof_non_merged = 0;
    int32_t art_trace = 0, art_enable = 0;
    std::string art_user = "TARV";

    // The display
    int32_t ds_timeout_detect = 30, ds_max_wait = 30;
    int32_t check_on_input = 1, cvt_ldc_cf = -1, logical_display = 0, fgproc = 0;
    int32_t page_mode = 0, push_mode = 0, insert_mode = 0, append_mode = 0;
    uint8_t timeout = 0;
    std::string sessions, keymap, term, ps1, lang, lc_all, plavex_trees;

    // Programs that the runtime starts. The first three are 3gl_shell, 3gl_menu_shell and 3gl_message_prog.
    std::string shell_program, menu_shell_program, message_program;
    std::string debug_tool, sup_info_tool, gbf_process;

    // Java
    int32_t jvmi2_listener_thread_stack_size = 131072, jvmi2_use_socket = 1;
    int32_t java_queue_size = -1, java_max_heap_size = 64000000, java_jit_compiler_on = 1;
    int32_t override_java_signals = 1, override_java_sigusr1 = 1, override_java_sigusr2 = 1;

    // By these a 4GL program can tell what the runtime offers.
    std::string ruvo_get_username_implemented;
    int32_t nieh = 1, rp_ipcinfo_implemented = 1;

    // Options
    bool install_mode = false;         // -install
    bool time_session_starts = false;  // -dbgltstime
    bool trace_dal = false;            // -dbgdal
    bool no_unicode = false;           // -nounicode
    bool unicode_display = false;      // -dsunicode
    bool unique_window_names = false;  // -windownames
    int32_t ds_enable_log_memory_cpu_indicators = 0;
};

/// Those of the machine.
Settings& settings();

/// Makes them resources, for the one machine of a program, and reads the logging resources.
void read_role_resources();

}  // namespace tarv
