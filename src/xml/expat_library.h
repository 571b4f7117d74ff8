// expat, loaded at its first use: a program's start reads no XML, and loading the library with the others that a
// program names costs a share of its start. A missing library or function ends the process, as it ended the start
// before.
#pragma once

#include <expat.h>

#include "platform/library.h"

namespace tarv {

struct ExpatLibrary {
    template <class Function>
    Function* find(const char* name) const {
        return reinterpret_cast<Function*>(platform::find_needed(library, name));
    }

    platform::Library library = platform::load_needed("libexpat.so.1");
    decltype(XML_ParserCreate)* parser_create = find<decltype(XML_ParserCreate)>("XML_ParserCreate");
    decltype(XML_ParserFree)* parser_free = find<decltype(XML_ParserFree)>("XML_ParserFree");
    decltype(XML_SetUserData)* set_user_data = find<decltype(XML_SetUserData)>("XML_SetUserData");
    decltype(XML_SetElementHandler)* set_element_handler =
        find<decltype(XML_SetElementHandler)>("XML_SetElementHandler");
    decltype(XML_SetCharacterDataHandler)* set_character_data_handler =
        find<decltype(XML_SetCharacterDataHandler)>("XML_SetCharacterDataHandler");
    decltype(XML_SetProcessingInstructionHandler)* set_processing_instruction_handler =
        find<decltype(XML_SetProcessingInstructionHandler)>("XML_SetProcessingInstructionHandler");
    decltype(XML_Parse)* parse = find<decltype(XML_Parse)>("XML_Parse");
    decltype(XML_GetInputContext)* get_input_context = find<decltype(XML_GetInputContext)>("XML_GetInputContext");
    decltype(XML_GetErrorCode)* get_error_code = find<decltype(XML_GetErrorCode)>("XML_GetErrorCode");
    decltype(XML_GetCurrentByteIndex)* get_current_byte_index =
        find<decltype(XML_GetCurrentByteIndex)>("XML_GetCurrentByteIndex");
    decltype(XML_GetCurrentLineNumber)* get_current_line_number =
        find<decltype(XML_GetCurrentLineNumber)>("XML_GetCurrentLineNumber");
    decltype(XML_GetCurrentColumnNumber)* get_current_column_number =
        find<decltype(XML_GetCurrentColumnNumber)>("XML_GetCurrentColumnNumber");
};

/// The one instance, loaded at the first call.
const ExpatLibrary& expat_library();

}  // namespace tarv
