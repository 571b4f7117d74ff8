/*
 * Gives each message its default wording as a named array, and declares the functions that look
 * up, load and list the texts. The arrays are inline, so each has one address in the whole
 * program, and mr_text finds a message by that address. The conversions in a default fix the
 * number, order and types of the arguments, so changing them means changing the callers and the
 * translations too. A constant can be translated only if it also has a row in the table of
 * messages.cpp.
 */
#pragma once

// The runtime's translatable texts. Each constant is its default, and stands for the message: pass it to mr_text.

namespace tarv {

/// The message in the user's language. A translation takes the same arguments as the default.
[[gnu::format_arg(1)]] const char* mr_text(const char* message);

/// Loads the texts of the user's language over the defaults.
void init_messages();

/// Writes the keys and their defaults to standard output.
void mr_print_defaults();

inline constexpr char MR_AFTERPNT[] = "More then %d digits after decimal point";
inline constexpr char MR_ARRY_ERR[] = "Array bound error size %d not in %s";
inline constexpr char MR_BEFOREPT[] = "More than %d digits before decimal point";
inline constexpr char MR_CHOICETX[] = "Choice:";
inline constexpr char MR_COR_TOT[] = "(%s) corrupted tot_bytes: %d check_sum: %d";
inline constexpr char MR_DIFFTYPE[] = "Different types by inherit (%s)";
inline constexpr char MR_DOM_WRNG[] = "ask_enum domain '%s' is wrong";
// %8s pads a short name on the left to eight characters, so "abc" is printed after five spaces.
// The single character follows directly.
inline constexpr char MR_ENO_ASK[] = "ask_enum 'ques%8s%c' not found";
inline constexpr char MR_ENO_TEXT[] = "Text '%s%c' not found";
inline constexpr char MR_ENUM_ERR[] = "Unknown enum";
inline constexpr char MR_E_COMMON[] = "common %s different types";
inline constexpr char MR_E_FILE[] = "Error %d on %s in %s";
// Has one string more than MR_E_FILE, between the number and the two names, so the arguments of
// one do not fit the other.
inline constexpr char MR_E_FILE2[] = "Error %d (%s) on %s in %s";
inline constexpr char MR_QDM_ABORT[] = "Transaction rolled back, please try again. (%s)";
inline constexpr char MR_QDM_DB_CONNECTION_LOST[] = "Lost connection to database engine.";
inline constexpr char MR_E_TABLE[] = "Table";
inline constexpr char MR_E_RECORD[] = "Record";
inline constexpr char MR_E_ATTEMPT[] = "attempt";
// Begins with a space, so that it can follow other text on the same line.
inline constexpr char MR_E_LOCKED[] = " is locked! Try again? (Y/N):";
inline constexpr char MR_ELOCKSEC[] = "(%s) %s is locked, tried for %d sec.";
inline constexpr char MR_E_RD_FRM[] = "Can't read form (%s)";
inline constexpr char MR_E_READNG[] = "Can't read session or object (%s)";
inline constexpr char MR_E_SYSTEM[] = "Error %d on system";
// %lo prints an unsigned long in octal: 8 appears as 10. A narrower value must be converted before
// it is passed.
inline constexpr char MR_FIELDDIF[] = "Field (%s,%lo) different from dd (%lo)";
inline constexpr char MR_FLT_ECXP[] = "float exception";
inline constexpr char MR_FLT_IN[] = "float exception in '%s'";
inline constexpr char MR_FLT_LINE[] = "float exception in '%s' at line %d";
inline constexpr char MR_GETFIND[] = "get.var/import: can't find (%s)";
inline constexpr char MR_ILL_OBJ1[] = "Illegal object '%s' (error type 1)";
// Differs from MR_ILL_OBJ1 only in the number, which shows from a report which of the two was
// used.
inline constexpr char MR_ILL_OBJ2[] = "Illegal object '%s' (error type 2)";
inline constexpr char MR_INDEXOUT[] = "%s index %d out of dims [%d] %d";
inline constexpr char MR_NOTARRAY[] = "Not an array";
inline constexpr char MR_NO_DATAD[] = "no dd for (%s)";
inline constexpr char MR_NO_DEFND[] = "Formfield (%s) of (%s) not defined in dd";
// Laid out as MR_ENO_ASK: a name padded to eight characters, then a single character.
inline constexpr char MR_NO_MESSG[] = "message 'mess%8s%c' not found";
// link_load_hint reports a refused library with this, and passes the library's name.
inline constexpr char MR_NO_PERMS[] = "no permission for '%s'";
inline constexpr char MR_OBJ_CURP[] = "corrupted object (%s)";
inline constexpr char MR_OPT_FILE[] = "can't open options file (%s)";
inline constexpr char MR_OUTDIMS[] = "element %d of (%s) out of dims";
inline constexpr char MR_PASSWORD[] = "Password:";
inline constexpr char MR_PUTFIND[] = "put.var/export: can't find (%s)";
// Each release is a pair of integers: 7, 1, 7, 2 after the name print as "release 7.1, expected
// 7.2".
inline constexpr char MR_RELEASE[] = "(%s) Object release %d.%d, expected %d.%d.";
inline constexpr char MR_TYPEMIS[] = "Type mismatch";
inline constexpr char MR_UNDEFLBL[] = "(%s) undefined function";
inline constexpr char MR_UNK_DOMN[] = "field '%s' has an unknown domain '%s'";
inline constexpr char MR_UNK_FFLD[] = "unknown formfield '%s'";
inline constexpr char MR_UNK_TYPE[] = "Unknown '%s' flag %lo";
inline constexpr char MR_DM_RND1[] = "Normal";
inline constexpr char MR_DM_RND2[] = "Round up";
// The spaces are part of the text and put the colon in a fixed column. A longer or shorter
// translation moves it unless the padding is adapted.
inline constexpr char MR_DM_UP[] = "Rounding        :";
inline constexpr char MR_DM_LO[] = "Lowercase";
inline constexpr char MR_TEXTMAIL[] = "Text/Mail";
inline constexpr char MR_FIELD[] = "Field";
inline constexpr char MR_GETALMSG[] = "Digit expected";
inline constexpr char MR_INTMSG[] = "Integer expected";
// The bounds are strings, so the caller has to format the numbers first.
inline constexpr char MR_GRENSMSG[] = "Only numbers from %s to %s";
inline constexpr char MR_TEKENMSG[] = "'%c' is not allowed";
// For a character that comes as a string, which may take several bytes; the %c of MR_TEKENMSG
// prints just one.
inline constexpr char MR_TSSTEKENMSG[] = "'%s' is not allowed";
inline constexpr char MR_DFLT_MSG[] = "You have to enter something";
inline constexpr char MR_MSG_J_NE[] = "Please enter Y or N";
// Not a sentence but the letters y and n in both cases. MR_MSG_J_NE names the same letters, so a
// translation of one has to fit the other.
inline constexpr char MR_CHECK_JN[] = "yYnN";
inline constexpr char MR_TKRT_MSG[] = "Too short";
inline constexpr char MR_DATM_MSG[] = "Bad date";
inline constexpr char MR_MSG_TKST[] = "Press <RETURN>";
inline constexpr char MR_E_USER[] = "Can't find user file '%s'";
inline constexpr char MR_E_TERM[] = "No permission for this terminal";
inline constexpr char MR_E_TIME[] = "No permission to run at this time";
inline constexpr char MR_E_DAYNR[] = "Can't translate date format to string";
inline constexpr char MR_BAD_USER[] = "Not authorized to run as user '%s'";
inline constexpr char MR_RUVO_NOT_ALLOWED[] = "You are not allowed to start with RUVO.";
inline constexpr char MR_CONTACT_ADMIN[] = "Contact your system administrator for other ways to start Tarv.";
inline constexpr char MR_OVERFLOW[] = "Overflow: format='%s' value='%s'";
inline constexpr char MR_NODATEFMT[] = "Unknown date format '%s'";
inline constexpr char MR_NOCURRFMT[] = "Unknown currency format '%s'";
inline constexpr char MR_NOFMT[] = "Unknown format '%s'";
inline constexpr char MR_NULL_POINTER[] = "Use of NULL pointer on '%s'";
inline constexpr char MR_UNK_PDOM[] = "Unknown program domain '%s'";
inline constexpr char MR_DEBUGGER[] = "Debugger";
// The same text as MR_DEBUGGER, yet a message of its own: the array has its own address, so the
// two can be translated differently.
inline constexpr char MR_DBG_STATUS[] = "Debugger";
// %ld takes a long, so a 32-bit process number must be converted before it is passed.
inline constexpr char MR_DBG_SRCTIT[] = "Debugger: source file %s, main object %s, process %ld";
inline constexpr char MR_DBG_QUIT_BUT[] = "Quit";
inline constexpr char MR_DBG_CONTINUE_BUT[] = "Continue";
inline constexpr char MR_DBG_NEXT_BUT[] = "Next";
inline constexpr char MR_DBG_STEP_BUT[] = "Step";
inline constexpr char MR_DBG_RETURN_BUT[] = "Return";
inline constexpr char MR_DBG_STATUS_BUT[] = "Status";
inline constexpr char MR_DBG_PGUP_BUT[] = "PgUp";
inline constexpr char MR_DBG_PGDN_BUT[] = "PgDn";
inline constexpr char MR_DBG_STACK_BUT[] = "Stack";
inline constexpr char MR_DBG_BACK_BUT[] = "Back";
inline constexpr char MR_DBG_HELP_BUT[] = "Help";
// Ends with its own newline, unlike the other texts here, so a caller that adds one gets an empty
// line.
inline constexpr char MR_START_UI[] =
    "Please start the user interface or enter any valid options (use -? for options)\n";
inline constexpr char MR_NOARGLIST[] = "List of arguments in process %d not found";
inline constexpr char MR_NOATTRIBUTE[] = "Unknown attribute type %d in process %d";
inline constexpr char MR_NESTED_ARGLIST[] = "List of arguments as element of a list of arguments not allowed";
// The integers are type, list and process, in that order. Swapped ones would still compile and
// give a misleading text.
inline constexpr char MR_TYPE_REDECL[] = "Type %d already present in list of arguments %d in process %d";

}  // namespace tarv
