/*
 * Holds the table that pairs each message constant with its key and its text, and looks texts up
 * in it. A message is recognised by the address of its constant, not by its wording, so mr_text
 * translates only what is passed to it as one of those constants. init_messages takes the language
 * from the user record, which must be known by then.
 */
#include "vm/messages.h"

#include <vector>

#include "env/texts/message_texts.h"
#include "env/users/user_record.h"

namespace tarv {
namespace {

MessageTable message_table() {
// ROW(MR_FIELD) becomes { "MR_FIELD", MR_FIELD }, so the key and the name of the constant cannot
// drift apart.
#define ROW(key) \
    { #key, key }
    // Static, so that the texts loaded by init_messages are there for later lookups. A new
    // constant needs a row here: without one it has no key to be translated by.
    static std::vector<MessageText> table = {
        ROW(MR_AFTERPNT),         ROW(MR_ARRY_ERR),       ROW(MR_BEFOREPT),
        ROW(MR_CHOICETX),         ROW(MR_COR_TOT),        ROW(MR_DIFFTYPE),
        ROW(MR_DOM_WRNG),         ROW(MR_ENO_ASK),        ROW(MR_ENO_TEXT),
        ROW(MR_ENUM_ERR),         ROW(MR_E_COMMON),       ROW(MR_E_FILE),
        ROW(MR_E_FILE2),          ROW(MR_QDM_ABORT),      ROW(MR_QDM_DB_CONNECTION_LOST),
        ROW(MR_E_TABLE),          ROW(MR_E_RECORD),       ROW(MR_E_ATTEMPT),
        ROW(MR_E_LOCKED),         ROW(MR_ELOCKSEC),       ROW(MR_E_RD_FRM),
        ROW(MR_E_READNG),         ROW(MR_E_SYSTEM),       ROW(MR_FIELDDIF),
        ROW(MR_FLT_ECXP),         ROW(MR_FLT_IN),         ROW(MR_FLT_LINE),
        ROW(MR_GETFIND),          ROW(MR_ILL_OBJ1),       ROW(MR_ILL_OBJ2),
        ROW(MR_INDEXOUT),         ROW(MR_NOTARRAY),       ROW(MR_NO_DATAD),
        ROW(MR_NO_DEFND),         ROW(MR_NO_MESSG),       ROW(MR_NO_PERMS),
        ROW(MR_OBJ_CURP),         ROW(MR_OPT_FILE),       ROW(MR_OUTDIMS),
        ROW(MR_PASSWORD),         ROW(MR_PUTFIND),        ROW(MR_RELEASE),
        ROW(MR_TYPEMIS),          ROW(MR_UNDEFLBL),       ROW(MR_UNK_DOMN),
        ROW(MR_UNK_FFLD),         ROW(MR_UNK_TYPE),       ROW(MR_DM_RND1),
        ROW(MR_DM_RND2),          ROW(MR_DM_UP),          ROW(MR_DM_LO),
        ROW(MR_TEXTMAIL),         ROW(MR_FIELD),          ROW(MR_GETALMSG),
        ROW(MR_INTMSG),           ROW(MR_GRENSMSG),       ROW(MR_TEKENMSG),
        ROW(MR_TSSTEKENMSG),      ROW(MR_DFLT_MSG),       ROW(MR_MSG_J_NE),
        ROW(MR_CHECK_JN),         ROW(MR_TKRT_MSG),       ROW(MR_DATM_MSG),
        ROW(MR_MSG_TKST),         ROW(MR_E_USER),         ROW(MR_E_TERM),
        ROW(MR_E_TIME),           ROW(MR_E_DAYNR),        ROW(MR_BAD_USER),
        ROW(MR_RUVO_NOT_ALLOWED), ROW(MR_CONTACT_ADMIN),  ROW(MR_OVERFLOW),
        ROW(MR_NODATEFMT),        ROW(MR_NOCURRFMT),      ROW(MR_NOFMT),
        ROW(MR_NULL_POINTER),     ROW(MR_UNK_PDOM),       ROW(MR_DEBUGGER),
        ROW(MR_DBG_STATUS),       ROW(MR_DBG_SRCTIT),     ROW(MR_DBG_QUIT_BUT),
        ROW(MR_DBG_CONTINUE_BUT), ROW(MR_DBG_NEXT_BUT),   ROW(MR_DBG_STEP_BUT),
        ROW(MR_DBG_RETURN_BUT),   ROW(MR_DBG_STATUS_BUT), ROW(MR_DBG_PGUP_BUT),
        ROW(MR_DBG_PGDN_BUT),     ROW(MR_DBG_STACK_BUT),  ROW(MR_DBG_BACK_BUT),
        ROW(MR_DBG_HELP_BUT),     ROW(MR_START_UI),       ROW(MR_NOARGLIST),
        ROW(MR_NOATTRIBUTE),      ROW(MR_NESTED_ARGLIST), ROW(MR_TYPE_REDECL),
    };
#undef ROW
    return table;
}

}  // namespace

const char* mr_text(const char* message) {
    for (const MessageText& row : message_table()) {
        // Compares pointers. MR_DEBUGGER and MR_DBG_STATUS have the same default text, and
        // comparing characters would give both of them the row of the first.
        if (row.default_text.data() == message) return row.c_str();
    }
    // Text that has no row, such as a string built at run time, comes back as the same pointer.
    return message;
}

void init_messages() {
    al_load_text_hash(message_table(), "mr", user_record().language);
}

void mr_print_defaults() {
    al_print_text_table(message_table());
}

}  // namespace tarv
