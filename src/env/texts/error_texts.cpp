/*
 * Turns error numbers of the database client and of the C library into readable text. A database
 * number goes one of three ways: zero gives an empty string, a number above 1000 is shown relative
 * to 1000, and the rest are looked up in a fixed table, with the bare number as the fallback. The
 * errno functions ask the library for its description and fall back in the same way.
 */
#include "env/texts/error_texts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/strings.h"

namespace tarv {

namespace {

// The bound itself still goes to the table: 1000 has no row and becomes "qdm_errno 1000", while
// 1001 becomes "database error 1".
constexpr int32_t kDatabaseSystemErrors = 1000;

struct ErrorText {
    int32_t number;
    const char* text;
};

// Gaps in the numbering are allowed: 104 has no row and comes out as "qdm_errno 104". The search
// needs no sorted order, but a second row for the same number would never be reached.
constexpr ErrorText kDatabaseErrors[] = {
    {100, "Duplicate value"},
    {101, "Table is not open"},
    {102, "Illegal argument"},
    {103, "Illegal key description"},
    {106, "Table is not exclusively locked"},
    {107, "Record is locked"},
    {108, "Key already exists"},
    {110, "End of file reached"},
    {111, "No record found"},
    {112, "No current record"},
    {113, "Table is locked"},
    {201, "Record changed after delayed lock"},
    {202, "Database is locked"},
    {203, "Action not allowed within transaction"},
    {204, "Transaction is read only"},
    {205, "Out of range"},
    {206, "Record is not locked"},
    {207, "Error of audit trailer"},
    {208, "Permission denied"},
    {213, "Transaction is started but not updated"},
    {214, "Unallowed operation for mapping company numbers"},
    {215, "Illegal state"},
    {217, "Role file corrupt"},
    {251, "The audit server setup is not correct"},
    {252, "An audit file is corrupt"},
    {253, "Audit file is locked by another user"},
    {254, "Commit transaction has failed in the audit server"},
    {301, "Query not correct"},
    {302, "SQL syntax not correct"},
    {303, "Reference in query not found"},
    {304, "General SQL error"},
    {305, "Wrong row returned"},
    {306, "SQL: Division by zero"},
    {307, "SQL: String truncation"},
    {308, "SQL: Index outside dimensions of array"},
    {309, "SQL: Substring error"},
    {310, "SQL: Cardinality violation"},
    {311, "SQL: File IO error"},
    {312, "SQL: Invalid parameter type"},
    {313, "Query time out error"},
    {315, "String data, length mismatch"},
    {316, "Bound RAW value of zero length"},
    {317, "SQL: Trim error"},
    {319, "SQL: Invalid escape character"},
    {325, "SQL: Invalid escape sequence"},
    {401, "A configuration file is corrupt"},
    {402, "Configuration error detected"},
    {501, "Memory error"},
    {502, "Already logged on"},
    {503, "Illegal address"},
    {504, "Undefined column"},
    {505, "No server specified in tabledef or server cannot be started"},
    {506, "Table does not exist"},
    {507, "Table already exists"},
    {508, "Not logged on to a database"},
    {509, "Bad memory cursor; bad table pointer specified"},
    {510, "Database not on"},
    {511, "Version of client versus server not correct"},
    {512, "Corrupted data dictionary"},
    {513, "Data dictionary not found"},
    {514, "Security error; probably no permission"},
    {516, "Error during making/filling rollback segments; probably disk full"},
    {517, "General error for delayed locking"},
    {518, "Invalid session code specified"},
    {519, "No company number specified or illegal company number"},
    {520, "Error during buffered updates"},
    {521, "Shared memory not loaded"},
    {522, "Database driver lost connection to the database"},
    {523, "Database full, please contact your system administrator"},
    {525, "No resource available"},
    {526, "Invalid BLOB locator used"},
    {540, "Database logon denied, please contact your system administrator"},
    // 600 and 850 are told by their range markers' names on purpose: the first row of a code wins, as callers expect.
    {600, "E_QDM_REFERENCE_START"},
    {601, "Reference table is locked"},
    {602, "Reference is not defined"},
    {604, "Cannot update reference"},
    {605, "Cannot delete record, because reference exists"},
    {606, "Reference does not exist"},
    {607, "Reference table not found"},
    {608, "No reference counter present"},
    {609, "Error when updating reference counter"},
    {649, "E_QDM_REFERENCE_END"},
    {700, "Error when setting locale"},
    {850, "E_QDM_FATAL_START"},
    {899, "E_QDM_FATAL_END"},
};

}  // namespace

std::string qdm_errno_text(int32_t number) {
    if (number == 0) return {};
    if (number > kDatabaseSystemErrors) return formatted("database error %d", number - kDatabaseSystemErrors);
    // A miss returns the end of the array, which has to be tested before the text is read.
    // Negative numbers come this way too: -5 gives "qdm_errno -5".
    const auto* known = std::ranges::find(kDatabaseErrors, number, &ErrorText::number);
    return known != std::end(kDatabaseErrors) ? known->text : formatted("qdm_errno %d", number);
}

std::string al_errno_text() {
    // errno is read before any other call here can overwrite it. A caller that does other work
    // after the failure should save the number and pass it to the other overload.
    return al_errno_text(errno);
}

std::string al_errno_text(int number) {
    // This GNU function returns null for a number it does not know, so 99999 gives "Error 99999".
    // Zero is known to it and gives "Success", unlike the empty text that qdm_errno_text has for
    // zero.
    const char* text = strerrordesc_np(number);
    return text ? text : formatted("Error %d", number);
}

}  // namespace tarv
