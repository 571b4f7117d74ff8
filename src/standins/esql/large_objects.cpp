/*
 * Runs large-object calls as SELECTs of PostgreSQL's lo_ functions and keeps, for the descriptor
 * that the caller holds, an entry in the runtime's object map that pairs the session with the
 * server's own descriptor. Opening adds the entry, the other operations find it through
 * open_object, and closing removes it. A server descriptor lives no longer than its transaction,
 * so the entry also notes whether opening the object found none running; close_object then lets
 * commit_alone end it. Failures pass through the failed overloads, which give -1 and hand the
 * SQLCODE over separately.
 */
#include "standins/esql/large_objects.h"

#include <cstring>

#include "standins/esql/statements.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::esqllib {
namespace {

using namespace esql;
using postgres::Effect;
using postgres::Parameter;
using postgres::Request;
using postgres::Type;

// PostgreSQL's modes of lo_open.
constexpr int32_t kServerWrite = 0x20000, kServerRead = 0x40000;

Runtime& runtime() {
    return Runtime::instance();
}

// The SQLCODE goes out through `error`, which may be null, since the return value can only say
// that the call failed.
int32_t failed(int32_t sqlcode, int32_t* error) {
    if (error) *error = sqlcode;
    return -1;
}

int32_t failed(const postgres::Failure& failure, int32_t* error) {
    return failed(runtime().fail(informix_error(failure, Translation::Kind::kQuery)), error);
}

// Sent as text of unknown type, so that the cast in the statement, such as $1::oid, decides how
// the server reads it.
Parameter number(int64_t value) {
    return {Type::kUnknown, std::to_string(value), true};
}

/// The reply's one number, of the last statement.
std::optional<int64_t> number_of(const postgres::Reply& reply) {
    // Anything but one row of one column gives no number, and so does a null; run turns that into
    // kWrongType.
    if (reply.rows.size() != 1 || reply.rows.width() != 1) return std::nullopt;
    const auto bytes = reply.rows.value(0, 0);
    if (!bytes) return std::nullopt;
    ByteReader in(*bytes);
    switch (reply.rows.type(0)) {
        case Type::kInteger: return in.read<int32_t>();
        case Type::kBigInteger: return in.read<int64_t>();
        // Read unsigned, so that an oid of 3000000000 stays that number instead of turning
        // negative.
        default: return in.read<uint32_t>();  // an oid
    }
}

/// Runs the statements on the object's connection; their last answers one number.
std::optional<int64_t> run(Session& session, std::span<const Request> requests, int32_t* error) {
    // All requests count as changes, even a seek, so end_call notes a change and reads held by
    // closed cursors are not reused after it.
    postgres::Reply reply = runtime().run(session, Effect::kChanges, requests);
    if (reply.failure) {
        failed(*reply.failure, error);
        return std::nullopt;
    }
    const auto value = number_of(reply);
    if (!value) failed(runtime().fail(informix_error(kWrongType, "a large object's answer")), error);
    return value;
}

// The pointer leads into the runtime's map and holds until that entry is erased, which is why
// close_object copies the entry first.
OpenObject* open_object(int32_t descriptor, int32_t* error) {
    const auto found = runtime().objects.find(descriptor);
    if (found == runtime().objects.end()) {
        failed(runtime().fail(informix_error(kBadCall, "an object that is not open")), error);
        return nullptr;
    }
    return &found->second;
}

// A mode with no bit of kObjectReadWrite, zero included, opens for reading only.
int32_t server_mode(int32_t mode) {
    return (mode & kObjectReadWrite) ? kServerRead | kServerWrite : kServerRead;
}

/// Opens the object in a transaction, which its close ends where no other holds it.
int32_t open_by_number(Session& session, uint32_t object, int32_t mode, int32_t* error) {
    // Asked before lo_open runs, since the request may itself start the transaction.
    const bool began = !session.connection.in_transaction();
    const Parameter parameters[] = {number(object), number(server_mode(mode))};
    const Request request{.sql = "SELECT lo_open($1::oid, $2::integer)", .parameters = parameters};
    const auto descriptor = run(session, {&request, 1}, error);
    if (!descriptor) return -1;
    // Handles count up from 1 across all sessions. The server's descriptors cannot serve the
    // caller, as two connections may both have a descriptor 0.
    const int32_t handle = ++runtime().last_object_descriptor;
    runtime().objects[handle] = {&session, object, static_cast<int32_t>(*descriptor), began};
    runtime().succeed();
    return handle;
}

// Only fills in the request, so that the seek and the read or write behind it go to the server in
// one run. The request refers to `parameters`, which the caller must keep alive until that run is
// over.
int32_t seek(Session& session, const OpenObject& open, int64_t offset, int32_t whence, Request& request,
             std::vector<Parameter>& parameters) {
    parameters = {number(open.server_descriptor), number(offset), number(whence)};
    request = {.sql = "SELECT lo_lseek64($1::integer, $2::bigint, $3::integer)", .parameters = parameters};
    (void)session;
    return 0;
}

}  // namespace

int32_t create_object(const CreateSpec& spec, int32_t mode, LargeObjectLocator& locator, int32_t* error) {
    Session* session = runtime().current();
    if (!session) return failed(runtime().fail(informix_error(kNotConnected)), error);
    (void)spec;
    // Asked before lo_create. By the time open_by_number asks the same, the creation has its
    // transaction running, and the answer would be that the object began none.
    const bool began = !session->connection.in_transaction();
    const Request request{"SELECT lo_create(0)"};
    const auto object = run(*session, {&request, 1}, error);
    if (!object) return -1;
    // Listed until a statement whose locator names the object settles it: kept if the statement
    // succeeds, unlinked if it fails.
    session->new_objects.push_back(static_cast<uint32_t>(*object));
    // The object's number is the one field set; zeroes replace whatever the caller's locator held
    // before.
    std::memset(&locator, 0, sizeof locator);
    locator.object = static_cast<uint32_t>(*object);
    const int32_t handle = open_by_number(*session, locator.object, mode, error);
    // Replaces what open_by_number found, so that closing the new object ends the transaction that
    // its creation began.
    if (handle >= 0) runtime().objects[handle].began_transaction = began;
    return handle;
}

int32_t open_object(const LargeObjectLocator& locator, int32_t mode, int32_t* error) {
    Session* session = runtime().current();
    if (!session) return failed(runtime().fail(informix_error(kNotConnected)), error);
    return open_by_number(*session, locator.object, mode, error);
}

// Returns the SQLCODE itself, not -1, so for an unknown descriptor it reads back the status that
// open_object has just set.
int32_t close_object(int32_t descriptor) {
    OpenObject* open = open_object(descriptor, nullptr);
    if (!open) return runtime().status().sqlcode;
    // Copied because the erase destroys the entry. The erase has to come before commit_alone,
    // which commits nothing while an entry that began the session's transaction is still listed.
    const OpenObject closing = *open;
    runtime().objects.erase(descriptor);
    const Parameter parameter = number(closing.server_descriptor);
    const Request request{.sql = "SELECT lo_close($1::integer)", .parameters = {&parameter, 1}};
    int32_t error = 0;
    const bool closed = run(*closing.session, {&request, 1}, &error).has_value();
    // Done even when lo_close failed. In BEGIN WORK or in an ANSI database commit_alone leaves the
    // transaction running.
    if (closing.began_transaction) commit_alone(*closing.session);
    return closed ? runtime().succeed() : error;
}

int32_t write_object(int32_t descriptor, std::string_view data, std::optional<std::pair<int64_t, int32_t>> position,
                     int32_t* error) {
    OpenObject* open = open_object(descriptor, error);
    if (!open) return -1;
    // With a position the seek takes the first place and the write is appended; without one the
    // write takes it. Either way lowrite comes last, so the number that run gives back is the
    // count of bytes written and not the seek's offset.
    std::vector<Request> requests(1);
    std::vector<Parameter> seek_parameters;
    if (position) seek(*open->session, *open, position->first, position->second, requests[0], seek_parameters);
    const Parameter parameters[] = {number(open->server_descriptor), {Type::kBytes, std::string(data)}};
    const Request write{.sql = "SELECT lowrite($1::integer, $2)", .parameters = parameters};
    if (position) {
        requests.push_back(write);
    } else {
        requests[0] = write;
    }
    const auto written = run(*open->session, requests, error);
    if (!written) return -1;
    runtime().succeed();
    return static_cast<int32_t>(*written);
}

int32_t read_object(int32_t descriptor, std::span<char> buffer, int64_t offset, int32_t whence, int32_t* error) {
    OpenObject* open = open_object(descriptor, error);
    if (!open) return -1;
    Request requests[2];
    std::vector<Parameter> seek_parameters;
    seek(*open->session, *open, offset, whence, requests[0], seek_parameters);
    const Parameter parameters[] = {number(open->server_descriptor), number(static_cast<int64_t>(buffer.size()))};
    requests[1] = {.sql = "SELECT loread($1::integer, $2::integer)", .parameters = parameters};
    // Goes to the runtime directly, as the answer is bytes and not the number that run expects.
    postgres::Reply reply = runtime().run(*open->session, Effect::kChanges, requests);
    if (reply.failure) return failed(*reply.failure, error);
    const auto bytes = reply.rows.size() == 1 ? reply.rows.value(0, 0) : std::nullopt;
    // Checked before the copy, so that it cannot run past the buffer. Fewer bytes are no failure:
    // 100 asked for at offset 8 of a 10-byte object give 2.
    if (!bytes || bytes->size() > buffer.size()) {
        return failed(runtime().fail(informix_error(kWrongType, "a large object's answer")), error);
    }
    std::memcpy(buffer.data(), bytes->data(), bytes->size());
    runtime().succeed();
    return static_cast<int32_t>(bytes->size());
}

// Like close_object it returns 0 or the SQLCODE, so it passes its own variable to collect the
// code.
int32_t truncate_object(int32_t descriptor, int64_t length) {
    int32_t error = 0;
    OpenObject* open = open_object(descriptor, &error);
    if (!open) return error;
    const Parameter parameters[] = {number(open->server_descriptor), number(length)};
    const Request request{.sql = "SELECT lo_truncate64($1::integer, $2::bigint)", .parameters = parameters};
    if (!run(*open->session, {&request, 1}, &error)) return error;
    return runtime().succeed();
}

// The size is the offset that a seek to the end answers. The position stays at the end, so a
// write_object without a position then appends.
std::optional<int64_t> object_size(int32_t descriptor, int32_t* error) {
    OpenObject* open = open_object(descriptor, error);
    if (!open) return std::nullopt;
    Request request;
    std::vector<Parameter> parameters;
    seek(*open->session, *open, 0, kSeekFromEnd, request, parameters);
    const auto size = run(*open->session, {&request, 1}, error);
    if (size) runtime().succeed();
    return size;
}

}  // namespace tarv::esqllib
