// The runtime's entry points: each checks what it is given, and leaves the work to the runtime's parts.

#include <cstring>
#include <string>

#include "driver/informix/esql/esql.h"
#include "standins/esql/large_objects.h"
#include "standins/esql/statements.h"
#include "standins/esql/values.h"
#include "util/calendar.h"
#include "util/strings.h"

using namespace tarv;
using namespace tarv::esql;
using esqllib::Runtime;

namespace tarv::esql {

// Holds copies of both strings, so the caller's buffers need not outlive `esql_make_credentials`.
struct Credentials {
    std::string user, password;
};

}  // namespace tarv::esql

namespace {

Runtime& runtime() {
    return Runtime::instance();
}

// Reports a call with unusable arguments as kBadCall, with `what` as the parameter of its message:
// "The runtime was called wrongly: a close of no cursor." Most entry points return its result as
// it is; those that return a pointer or a plain -1 drop it.
int32_t refuse(std::string what) {
    return runtime().fail(esqllib::informix_error(esqllib::kBadCall, std::move(what)));
}

// The cast itself checks nothing; `is_cursor` is what tells the two types apart. A null handle, or
// a statement given where a cursor is due, comes out as null, so callers need a single test for
// both mistakes.
template <class T>
T* as(Named* named, bool cursor) {
    return named && named->is_cursor == cursor ? static_cast<T*>(named) : nullptr;
}

// Writes all fields from year to second whatever the value's qualifier says, such as "2024-03-05
// 07:30:00". That is 19 characters, so a buffer needs 20 with the terminator.
int32_t datetime_text(const DateTime& value, char* buffer, int32_t capacity) {
    const std::string text = formatted("%04d-%02d-%02d %02d:%02d:%02d", value.year, value.month, value.day, value.hour,
                                       value.minute, value.second);
    return buffer && capacity > 0 && copy_terminated({buffer, static_cast<size_t>(capacity)}, text) ? 0 : -1;
}

}  // namespace

extern "C" {

// Gives the address of the runtime's own status, not a copy. A caller that wants to keep the
// outcome of one call has to copy it before making the next.
TARV_EXPORT const Status* esql_status() {
    return &runtime().status();
}

// The text keeps its "%s"; filling in the parameter is left to the caller.
TARV_EXPORT int32_t esql_message(int32_t sqlcode, char* buffer, int32_t capacity, int32_t* length) {
    const char* known = esqllib::message_of(sqlcode);
    // The doubled percent sign survives formatting as "%s", so an unknown number gives a text with
    // a place for the parameter, as many known ones have: 12345 becomes "Error 12345 has no
    // message here: %s."
    const std::string text = known ? known : formatted("Error %d has no message here: %%s.", sqlcode);
    // Set before the buffer is looked at, so a call without a buffer returns -1 but still tells
    // the length. The terminator is not counted, so a buffer needs one byte more.
    if (length) *length = static_cast<int32_t>(text.size());
    if (!buffer || capacity <= 0) return -1;
    return copy_terminated({buffer, static_cast<size_t>(capacity)}, text) ? 0 : -1;
}

// Gives the bytes that a host variable takes. `length` matters for text and binary alone; the
// other types have a fixed size, and an unknown type gives -1.
TARV_EXPORT int32_t esql_type_size(int16_t type, int32_t length) {
    switch (type) {
        case kHostShort: return 2;
        case kHostInteger:
        case kHostFloat: return 4;
        case kHostDouble: return 8;
        case kHostDateTime: return sizeof(DateTime);
        case kHostInterval: return sizeof(Interval);
        case kHostFixedText:
        case kHostText:
        case kHostVaryingText: return std::max(length, 0);
        // At least the size of a locator, so that a whole one fits even where the given length is
        // shorter or 0.
        case kHostFixedBinary: return std::max<int32_t>(length, sizeof(LargeObjectLocator));
        default: return -1;
    }
}

// Rounds an offset up to the next multiple of the type's alignment, to lay out variables one
// behind the other in a buffer: align the offset, place the variable, add its `esql_type_size`.
TARV_EXPORT int32_t esql_type_align(int32_t offset, int16_t type) {
    int32_t alignment = 1;
    switch (type) {
        case kHostShort: alignment = 2; break;
        case kHostInteger:
        case kHostFloat:
        case kHostFixedBinary: alignment = 4; break;
        case kHostDouble:
        case kHostDateTime:
        case kHostInterval: alignment = 8; break;
        default: break;
    }
    // The integer division drops the remainder. For a kHostInteger, offset 5 gives (5 + 3) / 4 * 4
    // = 8, and offset 8 gives 11 / 4 * 4 = 8, so an aligned offset stays where it is.
    return (offset + alignment - 1) / alignment * alignment;
}

// What `esql_putenv` has set goes before the process's environment, even when the value is empty.
// The result can point into the runtime's own map, so a later `esql_putenv` of the same name can
// invalidate it.
TARV_EXPORT const char* esql_getenv(const char* name) {
    if (!name) return nullptr;
    const auto& environment = runtime().environment;
    if (const auto found = environment.find(name); found != environment.end()) return found->second.c_str();
    return std::getenv(name);
}

// Changes the runtime's map alone; the environment of the process stays as it is, so a plain
// getenv() does not see the value.
TARV_EXPORT int32_t esql_putenv(const char* assignment) {
    const std::string_view text = assignment ? assignment : "";
    const size_t equals = text.find('=');
    // Refuses an empty name and a text without "=", which also covers null. The split is at the
    // first "=": "A=b=c" sets A to "b=c", and "A=" sets A to an empty value rather than removing
    // it.
    if (equals == 0 || equals == text.npos) return -1;
    runtime().environment[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    return 0;
}

// Hands out the address of a field of the runtime, so the caller reads and sets it directly, with
// no call that could check the value. The two functions after this one work the same way.
TARV_EXPORT int16_t* esql_fetch_array_setting() {
    return &runtime().fetch_array;
}

TARV_EXPORT int32_t* esql_close_switch() {
    return &runtime().close_switch;
}

TARV_EXPORT int32_t* esql_optimized_messages() {
    return &runtime().optimized_messages;
}

// The caller owns the result and gives it back with `esql_release_credentials`. A null user or
// password becomes an empty string, because a std::string must not be built from null.
TARV_EXPORT Credentials* esql_make_credentials(const char* user, const char* password) {
    return new Credentials{user ? user : "", password ? password : ""};
}

TARV_EXPORT void esql_release_credentials(Credentials* credentials) {
    delete credentials;
}

TARV_EXPORT int32_t esql_connect(const char* database, const char* connection, const Credentials* credentials,
                                 int32_t options) {
    (void)options;  // every connection may hold a transaction of its own
    if (!database) return refuse("a connect without a database");
    // Absent credentials reach `connect` as two empty strings, just like credentials made from two
    // nulls.
    return esqllib::connect(database, connection ? connection : "", credentials ? credentials->user : "",
                            credentials ? credentials->password : "");
}

TARV_EXPORT int32_t esql_disconnect(const char* connection) {
    return connection ? esqllib::disconnect(connection) : refuse("a disconnect without a connection");
}

TARV_EXPORT int32_t esql_set_connection(const char* connection) {
    return connection ? esqllib::set_connection(connection) : refuse("no connection to make current");
}

TARV_EXPORT int32_t esql_set_deferred_prepare(int32_t on) {
    runtime().deferred_prepare = on != 0;
    return runtime().succeed();
}

TARV_EXPORT int32_t esql_prepare(const char* name, const char* text) {
    if (!name || !text) return refuse("a prepare without a name or a text");
    return esqllib::prepare(name, text);
}

// A null result needs a look at the status. The handle is what the calls on cursors and statements
// take, and its `is_cursor` decides which of them accept it.
TARV_EXPORT Named* esql_locate(const char* name, int32_t usage) {
    if (!name) {
        refuse("no name to look up");
        return nullptr;
    }
    return esqllib::locate(name, usage);
}

// Ties a cursor to a prepared statement; both handles must exist already. `name` is a cross-check
// that may be left out: when given, it has to be the name the cursor was located under.
TARV_EXPORT int32_t esql_declare(Named* cursor, const char* name, Named* statement, int32_t options) {
    auto* declared = as<esqllib::Cursor>(cursor, true);
    auto* prepared = as<esqllib::Statement>(statement, false);
    if (!declared || !prepared || (name && declared->name != name)) return refuse("a declare of no cursor");
    return esqllib::declare(*declared, *prepared, options);
}

TARV_EXPORT int32_t esql_open(Named* cursor, const Descriptor* parameters, int32_t using_descriptor) {
    auto* opened = as<esqllib::Cursor>(cursor, true);
    if (!opened) return refuse("an open of no cursor");
    // The flag decides, not the pointer: with `using_descriptor` at 0 the parameters are ignored
    // even if they are given.
    return esqllib::open(*opened, using_descriptor ? parameters : nullptr);
}

TARV_EXPORT int32_t esql_describe(Named* statement, Descriptor** columns) {
    auto* described = as<esqllib::Statement>(statement, false);
    if (!described || !columns) return refuse("a describe of no statement");
    return esqllib::describe(*described, columns);
}

// Frees raw memory without running a destructor. A descriptor must therefore be one block from
// `::operator new`, with nothing inside that owns memory of its own. Null is allowed.
TARV_EXPORT void esql_free_descriptor(Descriptor* descriptor) {
    ::operator delete(descriptor);
}

TARV_EXPORT int32_t esql_fetch(Named* cursor, const Descriptor* row) {
    auto* fetched = as<esqllib::Cursor>(cursor, true);
    // A fetch needs somewhere to put the row, so null is refused here, while `esql_execute` and
    // `esql_put` pass a null descriptor on.
    if (!fetched || !row) return refuse("a fetch of no cursor or into no variables");
    return esqllib::fetch(*fetched, *row);
}

TARV_EXPORT int32_t esql_execute(Named* statement, const Descriptor* parameters) {
    auto* executed = as<esqllib::Statement>(statement, false);
    if (!executed) return refuse("an execute of no statement");
    return esqllib::execute(*executed, parameters);
}

TARV_EXPORT int32_t esql_put(Named* cursor, const Descriptor* row) {
    auto* insert = as<esqllib::Cursor>(cursor, true);
    if (!insert) return refuse("a put to no cursor");
    return esqllib::put(*insert, row);
}

TARV_EXPORT int32_t esql_flush(Named* cursor) {
    auto* insert = as<esqllib::Cursor>(cursor, true);
    if (!insert) return refuse("a flush of no cursor");
    return esqllib::flush(*insert);
}

TARV_EXPORT int32_t esql_close(Named* cursor) {
    auto* closed = as<esqllib::Cursor>(cursor, true);
    if (!closed) return refuse("a close of no cursor");
    return esqllib::close(*closed);
}

// Takes a cursor or a statement alike, so there is no check of the type here.
TARV_EXPORT int32_t esql_free(Named* named) {
    if (!named) return refuse("a free of nothing");
    return esqllib::free(*named);
}

TARV_EXPORT int32_t esql_execute_immediate(const char* text) {
    return text ? esqllib::execute_immediate(text) : refuse("no text to execute");
}

TARV_EXPORT int32_t esql_begin_work() {
    return esqllib::begin_work();
}

TARV_EXPORT int32_t esql_commit_work() {
    return esqllib::commit_work();
}

TARV_EXPORT int32_t esql_rollback_work() {
    return esqllib::rollback_work();
}

// Asks without going through `fail` or `succeed`, so the question itself reports no outcome to the
// runtime.
TARV_EXPORT int32_t esql_busy() {
    return runtime().busy() ? kRequestInProgress : 0;
}

TARV_EXPORT int32_t esql_interrupt() {
    return runtime().interrupt();
}

TARV_EXPORT int32_t esql_mdy_to_date(const int16_t mdy[3], int32_t* date) {
    if (!mdy || !date) return -1;
    // The array holds month, day, year, while `date_of` wants year, month, day; hence the indexes
    // 2, 0, 1.
    const auto day = esqllib::date_of(mdy[2], mdy[0], mdy[1]);
    // The month is judged first, then the day, and -1204 is left for the rest: 13/40/2024 gives
    // -1205 and 2/40/2024 gives -1206. `date` is not written on failure.
    if (!day) return mdy[0] < 1 || mdy[0] > 12 ? -1205 : mdy[1] < 1 || mdy[1] > 31 ? -1206 : -1204;
    *date = *day;
    return 0;
}

TARV_EXPORT int32_t esql_date_to_mdy(int32_t date, int16_t mdy[3]) {
    int year, month, day;
    // The null check comes first, so both a missing array and a date that cannot be split give
    // -1210, with nothing written.
    if (!mdy || !esqllib::split_date(date, year, month, day)) return -1210;
    mdy[0] = static_cast<int16_t>(month);
    mdy[1] = static_cast<int16_t>(day);
    mdy[2] = static_cast<int16_t>(year);
    return 0;
}

TARV_EXPORT int32_t esql_is_leap_year(int32_t year) {
    return al_is_leap_year(year) ? 1 : 0;
}

// `value` is read as well as written: its qualifier must be set before the call, with 0 asking for
// kYearToSecond.
TARV_EXPORT int32_t esql_text_to_datetime(const char* text, DateTime* value) {
    if (!text || !value) return -1;
    // Fields missing at the end of the text keep these values: "2024-03" becomes 2024-03-01
    // 00:00:00.
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    const int read = std::sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    // Four fields would be an hour without minutes, as in "2024-03-05 7", which is refused;
    // "2024-03-05 07:30" has five and passes with 0 seconds. `date_of` catches a day that its
    // month does not have, such as February 30.
    if (read < 1 || read == 4 || !esqllib::date_of(year, month, day) || hour > 23 || minute > 59 || second > 59 ||
        hour < 0 || minute < 0 || second < 0) {
        return -1263;
    }
    // Taken out first because the assignment below replaces the whole struct.
    const int16_t qualifier = value->qualifier;
    *value = {qualifier == 0 ? kYearToSecond : qualifier,
              static_cast<int16_t>(year),
              static_cast<uint8_t>(month),
              static_cast<uint8_t>(day),
              static_cast<uint8_t>(hour),
              static_cast<uint8_t>(minute),
              static_cast<uint8_t>(second),
              0,
              {}};
    return 0;
}

TARV_EXPORT int32_t esql_datetime_to_text(const DateTime* value, char* buffer, int32_t capacity) {
    return value ? datetime_text(*value, buffer, capacity) : -1;
}

// As with datetimes, the qualifier in `value` is an input and must be set, 0 standing for
// kDay9ToSecond. It decides how the text is read: "5" is five years or five days.
TARV_EXPORT int32_t esql_text_to_interval(const char* text, Interval* value) {
    if (!text || !value) return -1;
    std::string_view rest = trim(text);
    // The sign holds for the whole interval, so it is taken off before the fields are read. "-1
    // 02:00:00" is -(86400 + 7200) = -93600 seconds, and "-0 05:00:00" would lose its sign if it
    // were left to the number of days.
    const bool negative = rest.starts_with('-');
    if (negative) rest.remove_prefix(1);
    const int16_t qualifier = value->qualifier == 0 ? kDay9ToSecond : value->qualifier;
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string digits(rest);
    int64_t size = 0;
    // Bits 4 to 7 of the qualifier hold its first field. One before the day means an interval of
    // years and months, counted in months; the others are counted in seconds. The two are not
    // mixed, as a month has no fixed number of days.
    if ((qualifier >> 4 & 0xF) < kFieldDay) {
        int years = 0, months = 0;
        if (std::sscanf(digits.c_str(), "%d-%d", &years, &months) < 1 || months < 0 || months > 11) return -1263;
        // "2-03" gives 2 * 12 + 3 = 27.
        size = int64_t{years} * 12 + months;
    } else {
        long long days = 0;
        int hours = 0, minutes = 0, seconds = 0;
        const int read = std::sscanf(digits.c_str(), "%lld %d:%d:%d", &days, &hours, &minutes, &seconds);
        // The days alone are enough, and the other fields default to 0: "1 12:30" gives 86400 +
        // 43200 + 1800 = 131400. A second minus sign shows up as negative days and is refused.
        if (read < 1 || days < 0 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 ||
            seconds > 59) {
            return -1263;
        }
        size = days * kSecondsPerDay + hours * 3600 + minutes * 60 + seconds;
    }
    *value = {qualifier, negative ? -size : size, 0, {}};
    return 0;
}

// The reverse of `esql_text_to_interval`; the same bits of the qualifier tell whether the size is
// in months or in seconds.
TARV_EXPORT int32_t esql_interval_to_text(const Interval* value, char* buffer, int32_t capacity) {
    if (!value || !buffer || capacity <= 0) return -1;
    // Split without its sign, since division and remainder of a negative number would put a minus
    // on each field. -93600 becomes 93600, then 1 day and 26 % 24 = 2 hours, written as "-1
    // 02:00:00"; -27 months become "-2-03".
    const int64_t size = std::abs(value->months_or_seconds);
    const char* sign = value->months_or_seconds < 0 ? "-" : "";
    const std::string text = (value->qualifier >> 4 & 0xF) < kFieldDay
                                 ? formatted("%s%lld-%02d", sign, (long long)(size / 12), int(size % 12))
                                 : formatted("%s%lld %02d:%02d:%02d", sign, (long long)(size / kSecondsPerDay),
                                             int(size / 3600 % 24), int(size / 60 % 60), int(size % 60));
    return copy_terminated({buffer, static_cast<size_t>(capacity)}, text) ? 0 : -1;
}

// The caller owns the new specification and frees it with `esql_lo_spec_free`; creating an object
// from it does not consume it, as it is passed on as const.
TARV_EXPORT int32_t esql_lo_default_spec(CreateSpec** spec) {
    if (!spec) return -1;
    *spec = new CreateSpec;
    return 0;
}

TARV_EXPORT int32_t esql_lo_spec_set_space(CreateSpec* spec, const char* space) {
    // An empty name is refused too, so the space set so far stays in place.
    if (!spec || !space || !*space) return -1;
    spec->space = space;
    return 0;
}

TARV_EXPORT int32_t esql_lo_spec_set_flags(CreateSpec* spec, int32_t flags) {
    if (!spec) return -1;
    // Replaces all flags; a caller that wants to add one has to pass the earlier ones again.
    spec->flags = flags;
    return 0;
}

TARV_EXPORT int32_t esql_lo_spec_free(CreateSpec* spec) {
    delete spec;
    return 0;
}

TARV_EXPORT int32_t esql_lo_create(const CreateSpec* spec, int32_t mode, LargeObjectLocator* locator, int32_t* error) {
    // The comma reports the error to the runtime but returns -1 instead of its number. `error` is
    // not written on this path, so the caller finds the reason in the status. The open, the writes
    // and the read below do the same.
    if (!spec || !locator) return refuse("a create without a specification or a locator"), -1;
    return esqllib::create_object(*spec, mode, *locator, error);
}

TARV_EXPORT int32_t esql_lo_open(const LargeObjectLocator* locator, int32_t mode, int32_t* error) {
    if (!locator) return refuse("an open without a locator"), -1;
    return esqllib::open_object(*locator, mode, error);
}

TARV_EXPORT int32_t esql_lo_close(int32_t object) {
    return esqllib::close_object(object);
}

TARV_EXPORT int32_t esql_lo_write(int32_t object, const char* data, int32_t count, int32_t* error) {
    // The count has to be checked before the cast to size_t, where -1 would become a huge length.
    // Null with a count of 0 is a valid empty write.
    if (count < 0 || (!data && count > 0)) return refuse("a write of no data"), -1;
    // The "" stands in for null data, and std::nullopt says that no seek goes before the write.
    return esqllib::write_object(object, {data ? data : "", static_cast<size_t>(count)}, std::nullopt, error);
}

TARV_EXPORT int32_t esql_lo_write_with_seek(int32_t object, const char* data, int32_t count, int64_t offset,
                                            int32_t whence, int32_t* error) {
    if (count < 0 || (!data && count > 0)) return refuse("a write of no data"), -1;
    // Offset and whence travel as one pair, so the write gets both or, as in `esql_lo_write`,
    // neither.
    return esqllib::write_object(object, {data ? data : "", static_cast<size_t>(count)}, std::pair(offset, whence),
                                 error);
}

TARV_EXPORT int32_t esql_lo_read_with_seek(int32_t object, char* buffer, int32_t count, int64_t offset, int32_t whence,
                                           int32_t* error) {
    if (count < 0 || (!buffer && count > 0)) return refuse("a read into no buffer"), -1;
    return esqllib::read_object(object, {buffer, static_cast<size_t>(count)}, offset, whence, error);
}

TARV_EXPORT int32_t esql_lo_truncate(int32_t object, int64_t length) {
    // Unlike the writes, this returns the number from `refuse` itself, not -1.
    return length < 0 ? refuse("a negative length") : esqllib::truncate_object(object, length);
}

TARV_EXPORT int32_t esql_lo_stat(int32_t object, LargeObjectStat** stat) {
    if (!stat) return refuse("no place for the status");
    int32_t error = 0;
    const auto size = esqllib::object_size(object, &error);
    // On failure the error's number is the result and `stat` is not written, so there is nothing
    // to free. On success the caller owns the new struct and frees it with `esql_lo_stat_free`.
    if (!size) return error;
    *stat = new LargeObjectStat{*size};
    return 0;
}

// Reads the size noted when `esql_lo_stat` was called; writes to the object since then do not
// show.
TARV_EXPORT int32_t esql_lo_stat_size(const LargeObjectStat* stat, int64_t* size) {
    if (!stat || !size) return -1;
    *size = stat->size;
    return 0;
}

TARV_EXPORT int32_t esql_lo_stat_free(LargeObjectStat* stat) {
    delete stat;
    return 0;
}
}
