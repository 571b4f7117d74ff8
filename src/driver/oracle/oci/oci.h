#pragma once

// The part of Oracle's call interface that the driver uses. The driver links none of these functions: it looks them
// up by name in the library that the environment names, and keeps them in a table of pointers of these types.
//
// Every function returns OCI_SUCCESS or another of the codes below; the reason of a failure is read from the error
// handle that the call was given, with OCIErrorGet. Handles and descriptors are opaque; the library allocates and
// frees them. Lengths of texts are in bytes, and texts need no terminating NUL where a length is given.

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace tarv::oci {

// The opaque handles, each known by its OCI_HTYPE_ or OCI_DTYPE_ number.
struct OCIEnv;         // the process's environment
struct OCIError;       // where a call reports its failure
struct OCISvcCtx;      // a service context: a server link with a session on it
struct OCIStmt;        // a prepared statement
struct OCIBind;        // a parameter of a statement, made by OCIBindByName
struct OCIDefine;      // a column of a result, made by OCIDefineByPos
struct OCIServer;      // a connection to the database server
struct OCISession;     // a user's session
struct OCISnapshot;    // a point of consistent reading; the driver passes none
struct OCILobLocator;  // where a LOB value lies
struct OCIInterval;    // an interval, of days to seconds

using OraText = unsigned char;

// Results.
constexpr int32_t OCI_SUCCESS = 0, OCI_SUCCESS_WITH_INFO = 1, OCI_NEED_DATA = 99, OCI_NO_DATA = 100;
constexpr int32_t OCI_ERROR = -1, OCI_INVALID_HANDLE = -2, OCI_STILL_EXECUTING = -3123;
/// What a LOB read's callback answers to be given the next piece.
constexpr int32_t OCI_CONTINUE = -24200;

// Modes and flags.
constexpr uint32_t OCI_DEFAULT = 0;
constexpr uint32_t OCI_THREADED = 1;                      // of OCIEnvNlsCreate: another thread may call OCIBreak
constexpr uint32_t OCI_CRED_RDBMS = 1, OCI_CRED_EXT = 2;  // of OCISessionBegin
constexpr uint32_t OCI_NTV_SYNTAX = 1;                    // the language of OCIStmtPrepare
constexpr uint16_t OCI_FETCH_NEXT = 2;                    // the orientation of OCIStmtFetch
constexpr uint32_t OCI_TRANS_READONLY = 0x100;            // of OCITransStart
constexpr uint8_t OCI_ONE_PIECE = 0;                      // of the LOB writes

// Character sets and their forms.
constexpr uint16_t OCI_UTF16ID = 1000;
constexpr uint16_t OCI_NLS_CHARSET_ID = 93;  // the item of OCINlsEnvironmentVariableGet
constexpr uint8_t SQLCS_IMPLICIT = 1, SQLCS_NCHAR = 2;

// Handle types.
constexpr uint32_t OCI_HTYPE_ENV = 1, OCI_HTYPE_ERROR = 2, OCI_HTYPE_SVCCTX = 3, OCI_HTYPE_STMT = 4;
constexpr uint32_t OCI_HTYPE_BIND = 5, OCI_HTYPE_DEFINE = 6, OCI_HTYPE_SERVER = 8, OCI_HTYPE_SESSION = 9;

// Descriptor types.
constexpr uint32_t OCI_DTYPE_LOB = 50, OCI_DTYPE_INTERVAL_DS = 63;

// Attributes, by the handle that carries them.
constexpr uint32_t OCI_ATTR_SERVER = 6, OCI_ATTR_SESSION = 7;             // of a service context
constexpr uint32_t OCI_ATTR_ROW_COUNT = 9, OCI_ATTR_PREFETCH_ROWS = 11;   // of a statement: rows done so far
constexpr uint32_t OCI_ATTR_USERNAME = 22, OCI_ATTR_PASSWORD = 23;        // of a session
constexpr uint32_t OCI_ATTR_CHARSET_ID = 31, OCI_ATTR_CHARSET_FORM = 32;  // of a bind or a define (uint16_t, uint8_t)
constexpr uint32_t OCI_ATTR_CLIENT_IDENTIFIER = 278, OCI_ATTR_MODULE = 366, OCI_ATTR_ACTION = 367,
                   OCI_ATTR_CLIENT_INFO = 368;  // of a session, shown in v$session

// External types of the buffers that binds and defines name.
constexpr uint16_t SQLT_CHR = 1;     // text of the given length
constexpr uint16_t SQLT_INT = 3;     // a signed integer of 1, 2, 4 or 8 bytes in the machine's order
constexpr uint16_t SQLT_FLT = 4;     // a float or a double in the machine's order
constexpr uint16_t SQLT_STR = 5;     // text ended by a NUL
constexpr uint16_t SQLT_DAT = 12;    // a DATE: century + 100, year + 100, month, day, hour + 1, minute + 1, second + 1
constexpr uint16_t SQLT_BIN = 23;    // bytes
constexpr uint16_t SQLT_AFC = 96;    // text blank-padded to the buffer's size
constexpr uint16_t SQLT_BLOB = 113;  // a LOB locator, given by its address
constexpr uint16_t SQLT_INTERVAL_DS = 190;  // an interval descriptor, given by its address

// Return codes of a column, in the array that OCIDefineByPos names.
constexpr uint16_t kColumnNull = 1405, kColumnTruncated = 1406;

using OCIMallocCallback = void* (*)(void* context, size_t size);
using OCIReallocCallback = void* (*)(void* context, void* memory, size_t size);
using OCIFreeCallback = void (*)(void* context, void* memory);

/// Is given each piece that OCILobRead reads; answers OCI_CONTINUE for the next.
using OCILobReadCallback = int32_t (*)(void* context, const void* piece, uint32_t length, uint8_t piece_kind);
/// Fills the next piece of a LOB write.
using OCILobWriteCallback = int32_t (*)(void* context, void* piece, uint32_t* length, uint8_t* piece_kind);

extern "C" {

TARV_EXPORT int32_t OCIEnvNlsCreate(OCIEnv** environment, uint32_t mode, void* context, OCIMallocCallback on_malloc,
                                    OCIReallocCallback on_realloc, OCIFreeCallback on_free, size_t extra_size,
                                    void** extra, uint16_t charset, uint16_t national_charset);
/// Writes what the client's NLS settings say for `item` into `value`; for OCI_NLS_CHARSET_ID a uint16_t.
TARV_EXPORT int32_t OCINlsEnvironmentVariableGet(void* value, size_t size, uint16_t item, uint16_t charset,
                                                 size_t* written);
TARV_EXPORT int32_t OCITerminate(uint32_t mode);

TARV_EXPORT int32_t OCIHandleAlloc(const void* parent, void** handle, uint32_t type, size_t extra_size, void** extra);
TARV_EXPORT int32_t OCIHandleFree(void* handle, uint32_t type);
TARV_EXPORT int32_t OCIDescriptorAlloc(const void* environment, void** descriptor, uint32_t type, size_t extra_size,
                                       void** extra);
TARV_EXPORT int32_t OCIDescriptorFree(void* descriptor, uint32_t type);

/// `size` is in bytes; for a text attribute its length, for a number ignored when set.
TARV_EXPORT int32_t OCIAttrGet(const void* handle, uint32_t handle_type, void* value, uint32_t* size,
                               uint32_t attribute, OCIError* error);
TARV_EXPORT int32_t OCIAttrSet(void* handle, uint32_t handle_type, void* value, uint32_t size, uint32_t attribute,
                               OCIError* error);

/// Fills `text` with the message of a record, "ORA-%05d: " and the reason, and `code` with its number.
TARV_EXPORT int32_t OCIErrorGet(void* handle, uint32_t record, OraText* sqlstate, int32_t* code, OraText* text,
                                uint32_t capacity, uint32_t handle_type);

/// `connect` is a service name or a connect descriptor; an empty one is the default database.
TARV_EXPORT int32_t OCIServerAttach(OCIServer* server, OCIError* error, const OraText* connect, int32_t length,
                                    uint32_t mode);
TARV_EXPORT int32_t OCIServerDetach(OCIServer* server, OCIError* error, uint32_t mode);
/// Writes the server's banner into `text` and its version into `version`, one byte for the major number, then
/// four bits each for minor and patch around eight for the update, and eight for the port's update.
TARV_EXPORT int32_t OCIServerRelease(void* handle, OCIError* error, OraText* text, uint32_t capacity,
                                     uint8_t handle_type, uint32_t* version);
/// `credentials` is OCI_CRED_RDBMS or OCI_CRED_EXT.
TARV_EXPORT int32_t OCISessionBegin(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t credentials,
                                    uint32_t mode);
TARV_EXPORT int32_t OCISessionEnd(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t mode);
/// Interrupts the call that runs on the service context, from another thread; that call fails with ORA-01013.
TARV_EXPORT int32_t OCIBreak(void* handle, OCIError* error);
TARV_EXPORT int32_t OCIPing(OCISvcCtx* service, OCIError* error, uint32_t mode);

TARV_EXPORT int32_t OCITransStart(OCISvcCtx* service, OCIError* error, unsigned timeout, uint32_t flags);
TARV_EXPORT int32_t OCITransCommit(OCISvcCtx* service, OCIError* error, uint32_t flags);
TARV_EXPORT int32_t OCITransRollback(OCISvcCtx* service, OCIError* error, uint32_t flags);

TARV_EXPORT int32_t OCIStmtPrepare(OCIStmt* statement, OCIError* error, const OraText* text, uint32_t length,
                                   uint32_t language, uint32_t mode);
/// `name` is the marker with its colon. For several rows, `value`, `indicator` (int16_t) and `length` are arrays
/// whose elements lie `size` bytes, 2 and 2 bytes apart.
TARV_EXPORT int32_t OCIBindByName(OCIStmt* statement, OCIBind** bind, OCIError* error, const OraText* name,
                                  int32_t name_length, void* value, int32_t size, uint16_t type, void* indicator,
                                  uint16_t* length, uint16_t* column_code, uint32_t max_elements, uint32_t* elements,
                                  uint32_t mode);
/// `position` counts from 1; the arrays are as for OCIBindByName, with a return code of each row's column.
TARV_EXPORT int32_t OCIDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* error, uint32_t position,
                                   void* value, int32_t size, uint16_t type, void* indicator, uint16_t* length,
                                   uint16_t* column_code, uint32_t mode);
/// Runs the statement for `iterations` rows of its binds from row `offset`; a query with 0 is opened, not fetched.
TARV_EXPORT int32_t OCIStmtExecute(OCISvcCtx* service, OCIStmt* statement, OCIError* error, uint32_t iterations,
                                   uint32_t offset, const OCISnapshot* snapshot_in, OCISnapshot* snapshot_out,
                                   uint32_t mode);
/// Fetches up to `rows` into the defined arrays; OCI_NO_DATA when the result ended, perhaps after some rows. Fetching
/// 0 rows closes the result.
TARV_EXPORT int32_t OCIStmtFetch(OCIStmt* statement, OCIError* error, uint32_t rows, uint16_t orientation,
                                 uint32_t mode);

TARV_EXPORT int32_t OCIIntervalGetDaySecond(void* handle, OCIError* error, int32_t* days, int32_t* hours,
                                            int32_t* minutes, int32_t* seconds, int32_t* nanoseconds,
                                            const OCIInterval* interval);
TARV_EXPORT int32_t OCIIntervalSetDaySecond(void* handle, OCIError* error, int32_t days, int32_t hours, int32_t minutes,
                                            int32_t seconds, int32_t nanoseconds, OCIInterval* interval);

// LOBs. Offsets count bytes from 1; `amount` is in bytes, and says how many were read or written afterwards.
TARV_EXPORT int32_t OCILobRead(OCISvcCtx* service, OCIError* error, OCILobLocator* locator, uint32_t* amount,
                               uint32_t offset, void* buffer, uint32_t capacity, void* context,
                               OCILobReadCallback on_piece, uint16_t charset, uint8_t charset_form);
TARV_EXPORT int32_t OCILobWrite(OCISvcCtx* service, OCIError* error, OCILobLocator* locator, uint32_t* amount,
                                uint32_t offset, void* buffer, uint32_t length, uint8_t piece, void* context,
                                OCILobWriteCallback on_piece, uint16_t charset, uint8_t charset_form);
TARV_EXPORT int32_t OCILobWriteAppend(OCISvcCtx* service, OCIError* error, OCILobLocator* locator, uint32_t* amount,
                                      void* buffer, uint32_t length, uint8_t piece, void* context,
                                      OCILobWriteCallback on_piece, uint16_t charset, uint8_t charset_form);
TARV_EXPORT int32_t OCILobGetLength(OCISvcCtx* service, OCIError* error, OCILobLocator* locator, uint32_t* length);
TARV_EXPORT int32_t OCILobTrim(OCISvcCtx* service, OCIError* error, OCILobLocator* locator, uint32_t length);
TARV_EXPORT int32_t OCILobAssign(OCIEnv* environment, OCIError* error, const OCILobLocator* source,
                                 OCILobLocator** target);

/// The library's own version.
TARV_EXPORT void OCIClientVersion(int* major, int* minor, int* update, int* patch, int* port_update);

/// The library's version as a data word, laid out as OCIServerRelease's; older libraries export it instead.
TARV_EXPORT extern const uint32_t vsnnum;
}

}  // namespace tarv::oci
