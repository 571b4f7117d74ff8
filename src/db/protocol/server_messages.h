// The requests that concern a whole server or session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/protocol/codec.h"

namespace tarv {

inline constexpr int32_t kProtocolVersion = 02001;
inline constexpr int32_t kSqlProtocol = 10;
/// The form of the numbers in row images: the one of db/common/row.h.
inline constexpr int16_t kRowFormat = 2;

inline constexpr size_t kMaxLogonName = 8;
inline constexpr size_t kMaxSessionName = 15;
/// ATT_SESSION carries at most this much of the transaction's name.
inline constexpr size_t kMaxAttachedSessionName = 14;
inline constexpr size_t kMaxCommandText = 0xFFFF;

/// The bits of a server's level.
enum ServerLevel : uint32_t {
    kLevelAuditServer = 0x02,
    kLevelBlobs = 0x80,
    kLevelUnicode = 0x200,
};

struct AttServerAnswer {
    int32_t max_sessions = 0;
    int32_t pid = 0;
    uint32_t level = 0;
    int32_t sql_protocol = kSqlProtocol;
    uint8_t max_session_schedule = 0;  // idle rounds after which the client may drop a session
    int32_t retval = 0;                // with E_QDM_BAD_COMPNR the server is attached, but lacks the company maps
};

struct AttServerRequest {
    static constexpr dbc_request_type kType = ATT_SERVER;
    using Answer = AttServerAnswer;
    struct Language {
        std::string code;  // five characters, blank-padded
        char status = 0;
    };

    int32_t server_id = 0;
    int16_t fformat = kRowFormat;
    int16_t second_format = kRowFormat;
    int32_t sql_protocol = kSqlProtocol;
    std::string logon_name;
    std::string tools_version;
    std::string compnr_map_key;
    bool no_references = false;
    std::string identity;
    std::vector<Language> languages;
};

struct DetServerRequest {
    static constexpr dbc_request_type kType = DET_SERVER;
    using Answer = PlainAnswer;
};

struct AttSessionAnswer {
    int32_t s_id = 0;
    int32_t retval = 0;  // E_QDM_BAD_COMPNR as for ATT_SERVER
};

struct AttSessionRequest {
    static constexpr dbc_request_type kType = ATT_SESSION;
    using Answer = AttSessionAnswer;
    std::string name;
};

struct DetSessionRequest {
    static constexpr dbc_request_type kType = DET_SESSION;
    using Answer = PlainAnswer;
    static constexpr uint8_t kClose = 2;

    int32_t s_id = 0;
    uint8_t mode = kClose;
};

struct TextAnswer {
    std::string text;
    int32_t retval = 0;
};

struct ExeSessionRequest {
    static constexpr dbc_request_type kType = EXE_SESSION;
    using Answer = TextAnswer;
    static constexpr int32_t kSetName = 2;

    int32_t s_id = 0;
    int32_t com_code = kSetName;
    std::string text;
};

enum SystemCommand : int32_t {
    kSystemSetting = 1,          // a resource command, "NAME=value"
    kSystemVersion = 5,          // kProtocolVersion as a big-endian word
    kSystemEnvironment = 6,      // a length byte, the server's name, and settings separated by kSettingSeparator
    kSystemInvalidateTable = 8,  // a table's name: its dictionary has changed, and no cache may keep it
    kSystemInquiry = 9,          // a selector as a big-endian word
};
inline constexpr char kSettingSeparator = '\x01';
inline constexpr int32_t kInquireRelease = 'p';
inline constexpr int32_t kInquirePortVersion = 'q';

struct ExeSystemRequest {
    static constexpr dbc_request_type kType = EXE_SYSTEM;
    using Answer = TextAnswer;
    int32_t code = 0;
    std::string text;
};

/// The table permissions of the user's roles.
struct PermissionRequest {
    static constexpr dbc_request_type kType = PERMISSION;
    using Answer = PlainAnswer;
    struct Variant {
        std::string key;
        int16_t level = 0;
        std::string condition;  // empty for none
    };
    /// The variants of one key, newest first; never empty.
    using Group = std::vector<Variant>;
    struct Role {
        std::string name;
        std::vector<Group> groups;
    };

    std::vector<Role> roles;
};

struct SendCompnrRequest {
    static constexpr dbc_request_type kType = SEND_COMPNR;
    using Answer = PlainAnswer;
    struct Group {
        Compnr physical = 0;
        std::vector<Compnr> logicals;
    };
    struct Spec {
        std::string name;  // a package, a module or a table
        std::vector<Group> groups;
    };

    std::string map_key;
    std::vector<Spec> specs;
};

struct AuditColsRequest {
    static constexpr dbc_request_type kType = AUDITCOLS;
    using Answer = PlainAnswer;
    struct Entry {
        std::string key;  // never empty
        int32_t mode = 0;
    };

    int32_t file_time = 0;
    std::vector<Entry> entries;
};

/// The packets of the SQL agent, both ways. The answer has no return value.
struct SqlMessage {
    static constexpr dbc_request_type kType = SQL_MESSAGE;
    using Answer = SqlMessage;
    std::string packets;
};

/// The query processor's answer follows on the stream, and no return value.
struct SqlViewAnswer {
    int32_t view_id = 0;
};

/// The query processor's message follows on the stream.
struct SqlViewRequest {
    static constexpr dbc_request_type kType = SQL_VIEW_MESSAGE;
    using Answer = SqlViewAnswer;
    int32_t view_id = 0;  // 0 while the view has none on this server
    int32_t s_id = 0;
};

}  // namespace tarv
