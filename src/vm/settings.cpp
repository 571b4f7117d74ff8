#include "vm/settings.h"

#include <algorithm>
#include <vector>

#include "env/settings/resources.h"
#include "vm/interpreter/call_frames.h"

namespace tarv {
namespace {

/// The environment overrides the files, and a value from those is passed on to other programs.
constexpr uint32_t kFromEnv = kResourceFromEnv | kResourceExportWhenSet;
constexpr int32_t kLeastTemporaryTextSize = 16384;

std::vector<al_resource> resources_of(Settings& values) {
    return {
        {"timeslice", &values.timeslice, "1024", kFromEnv, "QRV_TIMESLICE"},
        {"check_on_input", &values.check_on_input, "1"},
        {"ruvo_get_username_implemented", &values.ruvo_get_username_implemented, "implemented"},
        {"cvt_ldc_cf", &values.cvt_ldc_cf, "-1"},
        {"bonus_enable", &values.bonus_enable, "0", kFromEnv, "QRV_BONUS_ENABLE"},
        {"bonus_time_slice", &values.bonus_time_slice, "1073741824", kFromEnv, "QRV_BONUS_TIME_SLICE"},
        {"bonus_timeout_warning", &values.bonus_timeout_warning, "0", kFromEnv, "QRV_BONUS_TIMEOUT_WARNING"},
        {"prof_device", &values.prof_device, "", kFromEnv},
        {"prof_file", &values.prof_file, "", kFromEnv},
        {"ds_timeout_detect", &values.ds_timeout_detect, "30", kFromEnv},
        {"low_memory_threshold", &values.low_memory_threshold, "1", kFromEnv},
        {"page_mode", &values.page_mode, "0", kFromEnv},
        {"art_trace", &values.art_trace, "0", kFromEnv, "TARV_ART_TRACE"},
        {"art_enable", &values.art_enable, "0", kFromEnv, "TARV_ART_ENABLE"},
        {"art_user", &values.art_user, "TARV", kFromEnv, "TARV_ART_USER"},
        {"nieh", &values.nieh, "1"},
        {"disable_debugger", &values.disable_debugger, "0", kFromEnv},
        {"ds_max_wait", &values.ds_max_wait, "30", kFromEnv},
        {"session_timeout", &values.session_timeout, "0", kFromEnv},
        {"xml_numCursors", &values.xml_numCursors, "0", kFromEnv},
        {"xml_numQueries", &values.xml_numQueries, "0", kFromEnv},
        {"xml_intervalCursors", &values.xml_intervalCursors, "0", kFromEnv},
        {"xml_intervalQueries", &values.xml_intervalQueries, "0", kFromEnv},
        {"jvmi2_listener_thread_stack_size", &values.jvmi2_listener_thread_stack_size, "131072", kFromEnv},
        {"jvmi2_use_socket", &values.jvmi2_use_socket, "1", kFromEnv},
        {"java_queue_size", &values.java_queue_size, "-1", kFromEnv},
        {"override_java_signals", &values.override_java_signals, "1", kFromEnv},
        {"override_java_sigusr1", &values.override_java_sigusr1, "1", kFromEnv},
        {"override_java_sigusr2", &values.override_java_sigusr2, "1", kFromEnv},
        {"java_max_heap_size", &values.java_max_heap_size, "64000000", kFromEnv},
        {"java_jit_compiler_on", &values.java_jit_compiler_on, "1", kFromEnv, "JAVA_JIT"},
        {"wss_min", &values.wss_min, "0"},
        {"wss_max", &values.wss_max, "0"},
        {"plavex_trees", &values.plavex_trees, ""},
        {"dbg_swin", &values.dbg_swin, "-1", kFromEnv},
        {"max_a_stack", &values.max_a_stack, "500", kFromEnv},
        {"vekta_xml_tmpstr_size", &values.vekta_xml_tmpstr_size, "32768", kFromEnv},
        {"dem_and_ams_combined", &values.dem_and_ams_combined, "0"},
        {"rp_ipcinfo_implemented", &values.rp_ipcinfo_implemented, "1"},
        {"profile_all", &values.profile_all, "", kFromEnv},
        {"prof_dir", &values.prof_dir, "", kFromEnv},
        {"prof_client", &values.prof_client, "", kFromEnv},
        {"prof_rtime", &values.prof_rtime, "1", kFromEnv},
        {"prof_non_merged", &values.prof_non_merged, "0", kFromEnv},
        {"close_slave_cursors", &values.close_slave_cursors, "1", kFromEnv},
        {"qrv_trace_min_retry", &values.qrv_trace_min_retry, "0", kFromEnv},
        {"vekta_flags", &values.vekta_flags, "0", kFromEnv | kResourceOctal},
        {"qrv_trace_tag", &values.qrv_trace_tag, "", kFromEnv},
        {"log_shm_start", &values.log_shm_start, "-1", kFromEnv},
        {"log_shm_end", &values.log_shm_end, "-1", kFromEnv},
        {"object_monitor_session", &values.object_monitor_session, "ottaadstatitems", kFromEnv},
        {"max_retry", &values.max_retry, "10", kFromEnv},
        {"retry_delay", &values.retry_delay, "200", kFromEnv},
        {"round_floats_if_cast_to_double", &values.round_floats_if_cast_to_double, "1", kFromEnv},
        {"always_compare_stripped", &values.always_compare_stripped, "0", kFromEnv},
        {"sens_labeling_enabled", &values.sens_labeling_enabled, "0"},
        {"dbg_disp", &values.dbg_disp},
        {"sessions", &values.sessions},
        {"keymap", &values.keymap},
        {"logfile", &values.logfile},
        {"3gl_shell", &values.shell_program},
        {"3gl_menu_shell", &values.menu_shell_program},
        {"3gl_message_prog", &values.message_program},
        {"timeout", &values.timeout},
        {"fgproc", &values.fgproc},
        {"maxinterval", &values.maxinterval},
        {"term", &values.term},
        {"ps1", &values.ps1},
        {"lang", &values.lang},
        {"lc_all", &values.lc_all},
        {"logical_display", &values.logical_display},
        {"push_mode", &values.push_mode},
        {"insert_mode", &values.insert_mode},
        {"append_mode", &values.append_mode},
        {"debug_tool", &values.debug_tool},
        {"sup_info_tool", &values.sup_info_tool},
        {"gbf_process", &values.gbf_process},
    };
}

}  // namespace

void read_role_resources() {
    // Never destroyed, as a registered table must be: exit handlers still read it.
    static std::vector<al_resource>& table = *new std::vector<al_resource>(resources_of(settings()));
    ldres_register_table(table);
    Settings& values = settings();
    values.max_a_stack = std::max(values.max_a_stack, kLeastCallDepth);
    values.vekta_xml_tmpstr_size = std::max(values.vekta_xml_tmpstr_size, kLeastTemporaryTextSize);
    ldres_load_file("lib/defaults/logging");
}

}  // namespace tarv
