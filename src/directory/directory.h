// Access to an LDAP directory: objects, searches and their attribute values kept in numbered handles, for the dir
// built-ins, the publishing of environments and the directory tools. No connection is held between calls: every
// operation connects, binds, does its work and unbinds; only a running search keeps its connection.
//
// A path is "LDAP://host[:port]/dn", or "LDAP://dn" for the configured server. Without a user the bind is SASL
// GSSAPI with the caller's Kerberos ticket; with one it is a simple bind, over StartTLS unless the server is on
// loopback. The last result is an LDAP result code, and its text is the code's name, such as "LDAP_NO_SUCH_OBJECT".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// Results of every operation: 0 or more on success, else one of these.
inline constexpr int32_t kDirNoSlot = -1;       // no free slot, or out of memory
inline constexpr int32_t kDirBadHandle = -2;    // invalid handle or argument; an element name of 64 or more
inline constexpr int32_t kDirCannotBind = -3;   // the object cannot be reached or bound, or has no path
inline constexpr int32_t kDirRefused = -4;      // the directory refused the operation (see the last result)
inline constexpr int32_t kDirNoElements = -5;   // no element list, or no search running
inline constexpr int32_t kDirBadIndex = -6;     // element or value index out of range
inline constexpr int32_t kDirListFull = -7;     // the element list holds 256 elements
inline constexpr int32_t kDirNotFound = -8;     // no element or named value of that name
inline constexpr int32_t kDirWrongType = -9;    // the element's type does not fit the operation
inline constexpr int32_t kDirNoLibrary = -10;   // the directory client cannot be loaded
inline constexpr int32_t kDirNotLoaded = -11;   // dir_load has not run
inline constexpr int32_t kDirNoMoreRows = -12;  // no further row in the search
inline constexpr int32_t kDirBufferTooSmall = -13;

inline constexpr int kDirMaxSlots = 256;
inline constexpr int kDirMaxElements = 256;
inline constexpr int kDirMaxValues = 32;
inline constexpr size_t kDirMaxNameLength = 63;
inline constexpr size_t kDirMaxServerLength = 254;
inline constexpr size_t kDirMaxContextLength = 255;
inline constexpr size_t kDirMaxCredentialLength = 255;

// Element types.
enum DirElementType : int32_t {
    kDirTypeNone = 0,  // a type that the directory has and this layer does not: kept without values
    kDirTypeDn = 1,
    kDirTypeCaseExact = 2,
    kDirTypeCaseIgnore = 3,
    kDirTypePrintable = 4,
    kDirTypeNumeric = 5,
    kDirTypeObjectClass = 6,
    kDirTypeBoolean = 7,
    kDirTypeInteger = 8,
    kDirTypeUtcTime = 9,
    kDirTypeOctets = 10,
    kDirTypeUnused = 11,
    kDirTypeProviderSpecific = 12,
};

constexpr bool dir_is_text_type(int32_t type) {
    return type >= kDirTypeDn && type <= kDirTypeObjectClass;
}
constexpr bool dir_is_integer_type(int32_t type) {
    return type == kDirTypeBoolean || type == kDirTypeInteger;
}
constexpr bool dir_is_binary_type(int32_t type) {
    return type >= kDirTypeOctets && type <= kDirTypeProviderSpecific;
}

/// A calendar time in UTC, laid out as the directory's callers know it.
struct DirTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day_of_week = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
    bool operator==(const DirTime&) const = default;
};

// Search flags of dir_execute_search.
inline constexpr int32_t kDirSearchAsynchronous = 0x1;
inline constexpr int32_t kDirSearchNoAliases = 0x2;
inline constexpr int32_t kDirSearchNoReferrals = 0x4;
inline constexpr int32_t kDirSearchSorted = 0x8;
inline constexpr int32_t kDirSearchScopeMask = 0x30000;
inline constexpr int32_t kDirSearchBase = 0x10000;
inline constexpr int32_t kDirSearchOneLevel = 0x20000;
inline constexpr int32_t kDirSearchSubtree = 0x30000;

// Directions of dir_get_row.
inline constexpr int kDirFirstRow = 1, kDirNextRow = 2, kDirPreviousRow = 3;

/// What the runtime plugs in, so that records belong to 4GL processes and each process has its own last result.
struct DirCallbacks {
    std::function<int32_t()> owner;            // the current process, which owns the records made now
    std::function<void(int32_t result)> keep;  // stores a result for the current process
    std::function<int32_t()> last;             // reads it back
};

// The library and its settings.

/// Empties all slots and readies the client; reads "DomainController" of Services\Directory into the server name
/// and the naming context from the server's root DSE. 0, or -10.
int32_t dir_load();
bool dir_loaded();
/// Frees every slot. 0.
int32_t dir_unload();
/// `server` is host[:port] (at most 254), `base` a plain DN (at most 255); an empty user binds with the caller's own
/// ticket. Texts that are too long are refused with -2 and nothing changes.
int32_t dir_set_server(std::string_view server, std::string_view base, std::string_view user,
                       std::string_view password);
const std::string& dir_server();
const std::string& dir_naming_context();
void dir_set_callbacks(DirCallbacks callbacks);
/// Frees every object and search that `process` owns.
void dir_release_owned(int32_t process);

/// 1 when the layer is loaded, directory support is on (checked only with `check_setting`), and
/// "cn=Services,cn=Configuration" can be read; else 0.
int32_t dir_available(bool check_setting);

/// The last result: the runtime's, when its callbacks are in place, else the layer's own.
int32_t dir_last_result();
/// The name of the last result, cut at its first carriage return; "No error description available." for a code
/// that has none.
std::string dir_error_text();
std::string dir_result_name(int32_t result);
void dir_note_result(int32_t result);

/// "LDAP://" [server "/"] [name ","] naming context; a name with '/' stands as it is.
std::string dir_make_path(std::string_view name);
/// One attribute value escaped for a DN, as RFC 4514 wants.
std::string dir_escape_dn_value(std::string_view value);

// Objects.

int32_t dir_init_object(int32_t& object, int32_t& elements);
int32_t dir_free_object(int32_t object);
int32_t dir_clear_object(int32_t object);
int32_t dir_get_object(int32_t object, std::string_view path);
int32_t dir_create_object(int32_t object, std::string_view parent, std::string_view relative_name);
int32_t dir_update_object(int32_t object);
int32_t dir_remove_object(std::string_view path);
/// The path that the object was last read from; nothing for a new object.
std::optional<std::string> dir_object_path(int32_t object);

// Searches.

int32_t dir_init_search(int32_t& search, int32_t& elements);
int32_t dir_free_search(int32_t search);
/// `attributes` is a comma-separated list; empty asks for all.
int32_t dir_execute_search(int32_t search, std::string_view base, std::string_view filter, std::string_view attributes,
                           int32_t flags);
int32_t dir_abandon_search(int32_t search);
int32_t dir_get_row(int32_t search, int direction);
int32_t dir_get_first_row(int32_t search);
int32_t dir_get_next_row(int32_t search);
int32_t dir_get_previous_row(int32_t search);

// Elements of a list.

int32_t dir_add_element(int32_t list, std::string_view name, int32_t type);
int32_t dir_add_element_int(int32_t list, std::string_view name, int32_t type, int32_t value);
int32_t dir_add_element_str(int32_t list, std::string_view name, int32_t type, std::string_view value);
int32_t dir_add_element_time(int32_t list, std::string_view name, int32_t type, const DirTime& value);
int32_t dir_add_element_bin(int32_t list, std::string_view name, int32_t type, std::span<const uint8_t> value);
int32_t dir_remove_element(int32_t list, int32_t index);
int32_t dir_find_element(int32_t list, std::string_view name);
int32_t dir_element_count(int32_t list);
/// The name, at most 4095 bytes, in `name`; returns its length.
int32_t dir_element_name(int32_t list, int32_t index, std::string& name);
int32_t dir_element_type(int32_t list, int32_t index);
int32_t dir_value_count(int32_t list, int32_t index);

int32_t dir_get_value_int(int32_t list, int32_t index, int32_t value_index, int32_t& value);
/// At most `size` - 1 bytes; returns the text's whole length.
int32_t dir_get_value_str(int32_t list, int32_t index, int32_t value_index, std::string& value, size_t size);
int32_t dir_get_value_time(int32_t list, int32_t index, int32_t value_index, DirTime& value);
/// -13 when `size` is below the value's length; returns the length.
int32_t dir_get_value_bin(int32_t list, int32_t index, int32_t value_index, std::vector<uint8_t>& value, size_t size);

int32_t dir_set_value_int(int32_t list, int32_t index, int32_t value_index, int32_t value);
int32_t dir_set_value_str(int32_t list, int32_t index, int32_t value_index, std::string_view value);
int32_t dir_set_value_time(int32_t list, int32_t index, int32_t value_index, const DirTime& value);
int32_t dir_set_value_bin(int32_t list, int32_t index, int32_t value_index, std::span<const uint8_t> value);

/// Values "name=text" of a text element; the name is matched without regard to case.
int32_t dir_get_value_named_str(int32_t list, int32_t index, std::string_view name, std::string& value, size_t size);
int32_t dir_set_value_named_str(int32_t list, int32_t index, std::string_view name, std::string_view value);

}  // namespace tarv
