// The display-server protocol's codec: framing, the one request being built and its sending, the coding of each
// attribute by its data type and the link's text mode, and the reading of replies and their attributes.
//
// Every integer on the wire is big-endian; texts are never padded. A message in either direction is the marker
// 9A EA, the class (u16) and the class's body:
//
//   1 request, runtime to server: message type u16, process u32, object u32, attribute count u32, the attributes
//   3 reply: as a request          5 request error: the header of a reply, no attributes
//   4 event (events.h)             6 signal: kind u16, first value u32, second value u32
//   7 synchronisation, both ways: no body
//   8 fatal error of a process: process u32, object u32
//   9 DLL call: as a reply         10 extended event (events.h)
//
// An attribute is its id (u16) and its value:
//
//   integer types                 u32
//   text, plain mode              the bytes and the NUL; a missing text is the empty one
//   text, Unicode mode            u16 byte count and the UTF-8 bytes, no NUL
//   data                          u32 byte count and the bytes; some attributes differ in Unicode mode (structured.h)
//   short array                   u32 count and count u16 values
//   long and point array          u32 count and count u32 values
//
// Single-threaded: the request, the bit maps and the wrapped flag are process-wide, so a request is sent before the
// next is begun, and no reply is read in between.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "display/vocabulary.h"
#include "vm/events/event.h"

namespace tarv {

class al_stream;

enum DsMessageClass : int32_t {
    kDsRequest = 1,
    kDsReply = 3,
    kDsEvent = 4,
    kDsRequestError = 5,
    kDsSignal = 6,
    kDsSynchronize = 7,
    kDsFatalError = 8,
    kDsDllCall = 9,
    kDsExtendedEvent = 10,
};

inline constexpr uint8_t kDsMarkerFirst = 0x9A;
inline constexpr uint8_t kDsMarkerSecond = 0xEA;

inline constexpr int32_t kDsMaxAttributes = 32;
inline constexpr size_t kDsSmallBufferSize = 128;
inline constexpr size_t kDsMaxReceivedText = 4096;
/// The most that one received value may take in memory. A client that announces more fails the link: nothing from
/// it is allocated as announced.
inline constexpr size_t kDsMaxReceivedValue = size_t{16} << 20;

/// One bit for each attribute id.
using DsAttributeSet = std::bitset<kDsAttributeCount>;

/// One attribute in memory. A request's entry refers to the caller's memory, which must stay unchanged until the
/// request is sent; a received entry refers to a small buffer of its list or to memory that it owns.
struct DsAttribute {
    int32_t id = 0;      // 0 marks an unused entry
    int32_t length = 0;  // bytes of a text or data block, elements of an array, 4 for an integer
    int32_t number = 0;  // the value of the two integer types
    const void* pointer = nullptr;
    std::unique_ptr<uint8_t[]> storage;  // what this entry owns; pointer then points into it

    bool owned() const { return storage != nullptr; }
    /// The text of a string entry, without its NUL; the bytes of a data entry.
    std::string_view text() const;
    std::span<const uint8_t> bytes() const;
    /// The elements of an array entry, in the machine's byte order.
    std::span<const int16_t> shorts() const;
    std::span<const int32_t> longs() const;
};

/// The value that DsGetMessageAttribute gives: the integer of the two integer types, else the pointer.
struct DsAttributeValue {
    int32_t number = 0;
    const void* pointer = nullptr;
};

/// The attributes of one received reply or extended event, with its two small-text buffers. It does not move: its
/// entries point into its buffers. As an event's payload it travels with the queued event.
struct DsAttributeList final : EventPayload {
    DsAttributeList() = default;
    DsAttributeList(const DsAttributeList&) = delete;
    DsAttributeList& operator=(const DsAttributeList&) = delete;

    int32_t count = 0;  // as announced by the message
    std::array<DsAttribute, kDsMaxAttributes> entries;
    struct Pool {
        int32_t used = 0;
        std::array<std::array<uint8_t, kDsSmallBufferSize>, 2> buffers{};
    } pool;
};

/// The one request being built.
struct DsRequest {
    int32_t message_class = kDsRequest;
    int32_t type = -1;  // -1 while none is being built
    int32_t process = 0;
    int32_t object = 0;  // 0 for the process itself
    int32_t count = 0;
    std::array<DsAttribute, kDsMaxAttributes> attributes;
    DsAttributeSet set_map;
};

/// The value of DsSetAttribute: one int for the integer types, one text for a string, a pointer and its length
/// (bytes, or elements of an array) for data and arrays.
struct DsValue {
    DsValue(int32_t value) : number(value) {}
    DsValue(const char* text) : pointer(text) {}
    DsValue(const void* data, int32_t size) : pointer(data), length(size) {}

    int32_t number = 0;
    const void* pointer = nullptr;
    int32_t length = 0;
};

// Sending.

/// Starts a request, dropping one that was not sent.
void DsBeginRequest(int32_t type, int32_t process, int32_t object);
inline void DsBeginRequest(DsMessageType type, int32_t process, int32_t object) {
    DsBeginRequest(static_cast<int32_t>(type), process, object);
}
/// Reports DS_REQNOTSET when no request is begun, and DS_INTERR for a 33rd attribute, which is dropped.
void DsSetAttribute(int32_t id, DsValue value);
inline void DsSetAttribute(int32_t id, const void* data, int32_t length) {
    DsSetAttribute(id, DsValue(data, length));
}
void DsSetMessageAttribute(DsAttribute& entry, int32_t id, DsValue value);
/// 0 when nothing was sent because the link has failed; in synchronous mode the result of DsSendSync.
int DsSendMessage();
/// Sends a synchronisation message and waits for the answer, at most `timeout_us` (-1: without end). True when it came.
int DsSendSync(int64_t timeout_us);
/// The type of the request being built, or -1.
int32_t DsCurrentRequestType();
/// The request being built, for whoever must look at it before it is sent.
const DsRequest& ds_current_request();

// The writers of the above; each sets the wrapped flag when the output buffer has less room than its item.
void DsWriteAttribute(const DsAttribute& entry, bool trace);
void DsWriteUTF8Text(const char* text, int32_t length);
void DsWriteUnicode(const void* data, int32_t length);
bool DsWriteMessageMarker();
void DsWriteShort(uint16_t value);
void DsWriteLong(uint32_t value);
void DsWriteBytes(const void* data, size_t count);
bool DsOutputWrapped();
/// Clears the wrapped flag and flushes the output stream.
void DsFlush();

// Receiving. The readers take what the stream gives; at its end they give zeros, and the message is then lost.

/// Finds the next marker 9A EA: true when found, 0 at the end of the input. Bytes before it are skipped.
bool DsReadMessageNumber();
uint16_t DsReadShort();
/// The same, stored through `value` as well.
uint16_t DsReadShort(uint16_t* value);
uint32_t DsReadLong();
struct DsReplyHeader {
    int32_t type = 0;
    int32_t process = 0;
    int32_t object = 0;
    int32_t count = 0;
};
/// The header of classes 3, 5 and 9.
DsReplyHeader DsReadReplyHeader();
/// A class 3 body into the reply slot of its process; the process id, or 0 when it has none. The whole message is
/// read in either case.
int32_t DsReadReply();
/// A class 5 body: the slot of its process is marked failed. The process id.
int32_t DsReadReplyError();
struct DsSignalHeader {
    int32_t kind = 0;
    int32_t first = 0;
    int32_t second = 0;
};
DsSignalHeader DsReadSignalHeader();
/// A class 8 body; the process id.
int32_t DsReadMulFatalError();
/// A class 9 body into the reply slot of its process. With DsNdllName, DsNfunctionCall and DsNmode all present, the
/// mode, and the DLL name and the function call joined by one blank in `text`; else 0 and `text` untouched.
int32_t DsReadDLLReply(std::string& text);
/// Reads `count` attributes into the list, which is emptied first; over 32 are read through and none kept, without a
/// report. False when the rest of the message cannot be read (an attribute of a type without coding, a value beyond
/// the limits, the end of the input): the reader must then look for the next marker.
bool ds_read_attributes(DsAttributeList& list, int32_t count);
/// One attribute into an entry of a list. False as above.
bool DsReadAttribute(DsAttribute& entry, DsAttributeList::Pool& pool);
/// The value readers. A text or data block below 128 bytes takes a free small buffer.
bool DsReadData(DsAttribute& entry, DsAttributeList::Pool& pool);
/// A u16 count and UTF-8 bytes, converted into `buffer` of `capacity` bytes and a NUL; the byte count.
int32_t DsReadUTF8Text(char* buffer, size_t capacity);
/// A u32 count and UTF-16 bytes, converted into memory of the entry's own, without a NUL.
bool DsReadUnicodeData(DsAttribute& entry);
/// The next free small buffer, or null.
uint8_t* DsTakeSmallBuffer(DsAttributeList::Pool& pool);

// Attribute access, from memory.

int DsGetMessageAttribute(const DsAttribute& entry, DsAttributeValue& out);
/// The index of the first entry with the id among the first `count`, stopping at an unused one; -1 when absent.
int ds_attr_index(std::span<const DsAttribute> entries, int32_t id, int32_t count);
/// From the process's reply slot: 1 when present, else the default and 0.
int ds_reply_attr_value(int32_t pid, int32_t id, DsAttributeValue& out);
int32_t ds_reply_attr_size(int32_t pid, int32_t id);
/// On a given list; an absent attribute gives a null pointer, a missing list 0.
int ds_list_attr_value(const DsAttributeList* list, int32_t id, DsAttributeValue& out);
int32_t ds_list_attr_size(const DsAttributeList* list, int32_t id);
/// 0 for the two integer types, a null pointer for every other.
void ds_attr_default(int32_t id, DsAttributeValue& out);
/// The destination owns a fresh copy of a text, data block or array.
void ds_attr_copy(DsAttribute& destination, const DsAttribute& source);
void ds_attr_free(DsAttribute& entry);
void ds_queue_node_free(DsAttributeList& list);
/// The trace dump of one attribute.
void DsDumpAttribute(const DsAttribute& entry);

}  // namespace tarv
