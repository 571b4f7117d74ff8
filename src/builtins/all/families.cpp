/*
 * Collects the built-in functions of the separate areas into one list, by calling one function per
 * family and putting what each returns into a vector. The vector is built anew on each call and
 * belongs to the caller. Its order is the order of the calls, and naming depends on it, so a new
 * family needs a considered place as well as its include. Before the families are gathered, the
 * form field type is set, so a call does more than return a list.
 */
#include "builtins/all/families.h"

#include "builtins/arguments/argument_builtins.h"
#include "builtins/arrays/array_builtins.h"
#include "builtins/arrays/sorting_builtins.h"
#include "builtins/ciphers/digest_builtins.h"
#include "builtins/ciphers/password_builtins.h"
#include "builtins/dal/families.h"
#include "builtins/database/families.h"
#include "builtins/dates/date_builtins.h"
#include "builtins/dates/time_builtins.h"
#include "builtins/dictionary/domain_checks.h"
#include "builtins/dictionary/families.h"
#include "builtins/dictionary/form_fields.h"
#include "builtins/directory_service/directory_service_builtins.h"
#include "builtins/display/arglists.h"
#include "builtins/display/character_windows.h"
#include "builtins/display/classes.h"
#include "builtins/display/event_attributes.h"
#include "builtins/display/forms/attribute_builtins.h"
#include "builtins/display/forms/domain_check_builtin.h"
#include "builtins/display/forms/field_input.h"
#include "builtins/display/forms/field_output.h"
#include "builtins/display/forms/form_control.h"
#include "builtins/display/forms/form_reading.h"
#include "builtins/display/forms/key_options.h"
#include "builtins/display/forms/occurrence_marking.h"
#include "builtins/display/forms/option_builtins.h"
#include "builtins/display/forms/option_lookups.h"
#include "builtins/display/forms/zoom.h"
#include "builtins/display/graphics.h"
#include "builtins/display/input.h"
#include "builtins/display/menu_sets.h"
#include "builtins/display/menus.h"
#include "builtins/display/objects.h"
#include "builtins/display/status_bar.h"
#include "builtins/display/windows.h"
#include "builtins/encodings/encoding_builtins.h"
#include "builtins/environment/environment_builtins.h"
#include "builtins/events/event_builtins.h"
#include "builtins/events/post_box_builtins.h"
#include "builtins/expressions/expression_builtins.h"
#include "builtins/facts/fact_builtins.h"
#include "builtins/files/directory_builtins.h"
#include "builtins/files/file_builtins.h"
#include "builtins/files/stream_builtins.h"
#include "builtins/formatting/formatting_builtins.h"
#include "builtins/ftp/ftp_builtins.h"
#include "builtins/graphs/graph_builtins.h"
#include "builtins/http/curl_builtins.h"
#include "builtins/java/java_builtins.h"
#include "builtins/label_resolution/label_builtins.h"
#include "builtins/languages/language_builtins.h"
#include "builtins/libraries/library_builtins.h"
#include "builtins/libraries/xml_method_calls.h"
#include "builtins/libraries/xml_signatures.h"
#include "builtins/memory/binary_builtins.h"
#include "builtins/memory/memory_builtins.h"
#include "builtins/memory/overlay_builtins.h"
#include "builtins/multibyte/character_builtins.h"
#include "builtins/multibyte/conversion_builtins.h"
#include "builtins/multibyte/locale_builtins.h"
#include "builtins/numbers/bit_builtins.h"
#include "builtins/numbers/number_builtins.h"
#include "builtins/permissions/permissions.h"
#include "builtins/process/families.h"
#include "builtins/response_times/response_time_builtins.h"
#include "builtins/runtime/diagnostics.h"
#include "builtins/sensitivity/sensitivity.h"
#include "builtins/sessions/session_builtins.h"
#include "builtins/sockets/socket_builtins.h"
#include "builtins/strings/control_sequences.h"
#include "builtins/strings/string_builtins.h"
#include "builtins/unsupported/unsupported_builtins.h"
#include "builtins/xml/content_builtins.h"
#include "builtins/xml/document_builtins.h"
#include "builtins/xml/message_log.h"
#include "builtins/xml/process_context_builtins.h"
#include "builtins/xml/tree_builtins.h"
#include "builtins/xml/typed_values.h"
#include "vm/objects/object_counters.h"
#include "vm/pty_builtins.h"

namespace tarv::builtins {

// A function that rows of several families share is named after its row in the first of them, so these follow the
// order of the built-in table where that matters (streams before directory listings).
std::vector<BuiltinFamily> all_builtin_families() {
    // Comes first, so that it has taken effect before any family function runs, and it is repeated
    // on each call. The calls in the braces below run from top to bottom, as the language orders
    // them in a braced list, and the vector then copies each family out of that list, so a family
    // must be copyable. Two neighbours there differ by one letter, domain_check_builtin and
    // domain_check_builtins: they are separate families, from separate functions, and neither
    // replaces the other.
    set_form_field_type(form_field_data_type);
    // clang-format off
    return {
        object_counter_builtins(),
        pty_builtins(),
        string_builtins(),
        control_sequence_builtins(),
        formatting_builtins(),
        number_builtins(),
        bit_builtins(),
        date_builtins(),
        time_builtins(),
        stream_builtins(),
        curl_builtins(),
        ftp_builtins(),
        socket_builtins(),
        java_builtins(),
        directory_builtins(),
        directory_service_builtins(),
        file_builtins(),
        memory_builtins(),
        binary_builtins(),
        array_builtins(),
        sorting_builtins(),
        argument_builtins(),
        expression_builtins(),
        graph_builtins(),
        environment_builtins(),
        password_builtins(),
        digest_builtins(),
        conversion_builtins(),
        character_builtins(),
        locale_builtins(),
        language_builtins(),
        label_builtins(),
        xml_document_builtins(),
        xml_content_builtins(),
        xml_tree_builtins(),
        xml_context_builtins(),
        xml_log_builtins(),
        xml_value_builtins(),
        library_builtins(),
        xml_method_builtins(),
        xml_signature_builtins(),
        event_builtins(),
        post_box_builtins(),
        arglist_builtins(),
        object_builtins(),
        graphic_part_builtins(),
        graphic_context_builtins(),
        pixmap_builtins(),
        class_builtins(),
        event_attribute_builtins(),
        window_builtins(),
        menu_builtins(),
        form_reading_builtins(),
        form_control_builtins(),
        attribute_builtins(),
        field_output_builtins(),
        zoom_builtins(),
        domain_check_builtin(),
        domain_check_builtins(),
        character_window_builtins(),
        menu_set_builtins(),
        status_bar_builtins(),
        option_lookup_builtins(),
        option_builtins(),
        input_builtins(),
        key_option_builtins(),
        field_input_builtins(),
        occurrence_marking_builtins(),
        response_time_builtins(),
        unsupported_builtins(),
        process_control_builtins(),
        program_start_builtins(),
        process_status_builtins(),
        process_message_builtins(),
        process_variable_builtins(),
        diagnostic_builtins(),
        permission_builtins(),
        record_builtins(),
        action_builtins(),
        transaction_builtins(),
        row_check_builtins(),
        blob_builtins(),
        sql_builtins(),
        xml_sql_builtins(),
        field_builtins(),
        table_description_builtins(),
        domain_builtins(),
        domain_limit_builtins(),
        row_value_builtins(),
        language_direction_builtins(),
        dal_stack_builtins(),
        dal_validation_builtins(),
        overlay_builtins(),
        encoding_builtins(),
        fact_builtins(),
        session_builtins(),
        sensitivity_builtins(),
    };
    // clang-format on
}

}  // namespace tarv::builtins
