/*
 * Builds one request at a time in the link's shared DsRequest and writes it to the client as
 * big-endian fields. DsBeginRequest must come first, then DsSetAttribute for each attribute, then
 * DsSendMessage, which writes the header and hands each entry to DsWriteAttribute. That method
 * picks the form of a value from the attribute's type and, for text, from the link's unicode flag.
 * After sending, the type is -1 and further attributes are refused until the next DsBeginRequest.
 * In synchronous mode the send also waits in DsSendSync, which handles other input until the
 * client answers.
 */
#include <cstring>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "display/structured.h"
#include "display/wire.h"
#include "ipc/wait.h"
#include "text/cirvant.h"
#include "vm/fatal.h"

namespace tarv {
namespace {

/// The units that a conversion wrote; negative when it failed. A replaced character still counts as converted.
int32_t converted(int32_t result, const ConversionControl& control) {
    return result == kReplacementUsed ? control.written : result;
}

void write_data_value(const DsAttribute& entry, int32_t length) {
    const void* const data = entry.pointer;
    // With the unicode flag set, the attributes named here go out in converted forms that write
    // their own counts. All others fall through to the raw form at the end, a 4-byte count
    // followed by the unchanged bytes.
    if (ds_link().unicode) {
        switch (entry.id) {
            case ds_attr::DsNfieldData:
            case ds_attr::DsNfunctionCallVoid: return DsWriteUnicode(data, length);
            case ds_attr::DsNdata:
                // DsNdata is text only in a PrintPrimitive request, so this reads the type of the
                // current request. DsSendMessage must therefore keep the type until the last
                // attribute is written.
                if (ds_current_request().type == static_cast<int32_t>(DsMessageType::PrintPrimitive)) {
                    return DsWriteUnicode(data, length);
                }
                break;
            case ds_attr::DsNmenuData: return DsWriteUTF8MenuData(static_cast<const uint8_t*>(data), length);
            case ds_attr::DsNcommandStrings:
                return DsWriteUTF8CommandStrings(static_cast<const uint8_t*>(data), length);
            case ds_attr::DsNtreeData: return DsWriteUTF8TreeData(static_cast<const uint8_t*>(data), length);
            case ds_attr::DsNlabelText:
            case ds_attr::DsNyLabelText:
            case ds_attr::DsNzLabelText:
            case ds_attr::DsNlegendText:
            case ds_attr::DsNstringArray:
            case ds_attr::DsNenumArray: return DsWriteUTF8StringArray(static_cast<const uint8_t*>(data), length);
            default: break;
        }
    }
    DsWriteLong(static_cast<uint32_t>(length));
    if (data) DsWriteBytes(data, static_cast<size_t>(length));
}

// Here the count is in elements, not bytes, and each element is written in big-endian order. With
// width 2, the value -2 goes out as FF FE; any other width is read as 4-byte elements.
void write_array_value(const DsAttribute& entry, int32_t count, size_t width) {
    DsWriteLong(static_cast<uint32_t>(count));
    const auto* const bytes = static_cast<const uint8_t*>(entry.pointer);
    for (int32_t i = 0; bytes && i < count; ++i) {
        if (width == 2) {
            int16_t value;
            // Copying with memcpy lets the array start at an address that is not aligned for its
            // element type.
            std::memcpy(&value, bytes + 2 * static_cast<size_t>(i), 2);
            DsWriteShort(static_cast<uint16_t>(value));
        } else {
            int32_t value;
            std::memcpy(&value, bytes + 4 * static_cast<size_t>(i), 4);
            DsWriteLong(static_cast<uint32_t>(value));
        }
    }
}

/// Reads what waits and handles the fatal error of a process on the way; true once the answer has come. A fatal error
/// read before the answer in the same reading counts as well as one read alone.
bool synchronisation_arrived(bool& fatal_error_seen) {
    // The dispatch result only tells about the last message, so a fatal error that came before it
    // is found by comparing the counter before and after.
    const int64_t fatal_errors_before = ds_fatal_errors_read();
    const int last = ds_dispatch_input();
    if (ds_fatal_errors_read() != fatal_errors_before) {
        mir_fatal("%s", ds_text(DS_REQERRMESS));
        if (ds_trace_on()) format_tss_trace("%s", ds_text(DS_REQERR));
        fatal_error_seen = true;
    }
    return last == kDsSynchronize;
}

}  // namespace

void DsBeginRequest(int32_t type, int32_t process, int32_t object) {
    DsRequest& request = ds_link().request;
    // This loop needs the old count, so it must run before the count is set to 0 below. Slots past
    // the old count were not filled by the previous request.
    for (int32_t i = 0; i < request.count; ++i) request.attributes[i] = DsAttribute{};
    request.message_class = kDsRequest;
    request.type = type;
    request.process = process;
    request.object = object;
    request.count = 0;
    request.set_map.reset();
    if (ds_trace_on()) {
        format_tss_trace("** Request %s send to process %d,object %d\n", DsMessageName(type).data(), process, object);
    }
}

// Fills one entry according to the attribute's type. Only the pointer is stored for texts, data
// and arrays, so the caller's memory must stay valid until the entry has been written.
void DsSetMessageAttribute(DsAttribute& entry, int32_t id, DsValue value) {
    entry = DsAttribute{};
    entry.id = id;
    const DsDataType type = DsDataTypeOfAttribute(id);
    DsAttributeSet& set_map = ds_link().request.set_map;
    // Ids outside 1 to kDsAttributeCount - 1 have no place in the duplicate map and are not
    // tracked. A duplicate gets a warning, but its entry is still filled.
    if (id > 0 && id < kDsAttributeCount) {
        if (set_map.test(static_cast<size_t>(id))) {
            DS_REPORT("DsSetMessageAttribute", kDsLevelWarning, ds_text(DS_DUPLICATEATTR), DsAttributeName(id).data());
        } else {
            set_map.set(static_cast<size_t>(id));
        }
    }
    switch (type) {
        case DS_TYPE_INT:
        case DS_TYPE_LONG:
            entry.number = value.number;
            entry.length = 4;
            break;
        // No length is stored for a string; DsWriteAttribute measures it up to its NUL when the
        // request is sent.
        case DS_TYPE_STRING: entry.pointer = value.pointer; break;
        case DS_TYPE_DATA:
        case DS_TYPE_SHORT_ARRAY:
        case DS_TYPE_LONG_ARRAY:
        case DS_TYPE_POINT_ARRAY:
            entry.pointer = value.pointer;
            entry.length = value.length;
            break;
        default:
            DS_REPORT("DsSetMessageAttribute", kDsLevelError, ds_text(DS_UNKNOWNDATA), static_cast<int>(type));
            break;
    }
}

void DsSetAttribute(int32_t id, DsValue value) {
    DsRequest& request = ds_link().request;
    if (request.type == -1) {
        DS_REPORT("DsSetAttribute", kDsLevelError, "%s", ds_text(DS_REQNOTSET));
        return;
    }
    // Checked before the count is used as an index below, so the entry array cannot be overrun.
    if (request.count >= kDsMaxAttributes) {
        DS_REPORT("DsSetAttribute", kDsLevelError, "%s", ds_text(DS_INTERR));
        return;
    }
    DsSetMessageAttribute(request.attributes[request.count++], id, value);
}

// Returns 1 once the request is written, or the result of DsSendSync in synchronous mode; 0 means
// that the link is fatal or the marker could not be written. Marker, class and type take 2 bytes
// each, process, object and count 4 each, so the first attribute starts after 18 bytes.
int DsSendMessage() {
    DsLink& link = ds_link();
    if (link.fatal) return 0;
    DsRequest& request = link.request;
    if (!DsWriteMessageMarker()) {
        DS_REPORT("DsSendMessage", kDsLevelError, "%s", ds_text(DS_NOWRITEMESS));
        return 0;
    }
    DsWriteShort(static_cast<uint16_t>(request.message_class));
    DsWriteShort(static_cast<uint16_t>(request.type));
    DsWriteLong(static_cast<uint32_t>(request.process));
    DsWriteLong(static_cast<uint32_t>(request.object));
    DsWriteLong(static_cast<uint32_t>(request.count));
    const bool trace = ds_trace_on();
    for (int32_t i = 0; i < request.count; ++i) DsWriteAttribute(request.attributes[i], trace);
    // Closes the request: DsSetAttribute reports an error from here on. It must follow the
    // attribute loop, because write_data_value looks at the type.
    request.type = -1;
    if (ds_flush_on() || link.wrapped) DsFlush();
    return ds_synchronous_on() ? DsSendSync(kWaitForever) : 1;
}

// Returns 1 when the answer has come and 0 when the marker fails, the link is gone or a wait runs
// out. The timeout holds for each wait, not for the whole call: other input starts a new wait of
// full length.
int DsSendSync(int64_t timeout_us) {
    if (!DsWriteMessageMarker()) {
        DS_REPORT("DsSendMessage", kDsLevelError, "%s", ds_text(DS_NOWRITEMESS));
        return 0;
    }
    DsWriteShort(kDsSynchronize);
    DsFlush();
    bool fatal_error_seen = false;
    bool arrived = false;
    while (!arrived && !ds_link_gone()) {
        // Handling input may have produced new output, so it is flushed before each wait;
        // otherwise both sides could wait for each other.
        DsFlush();
        if (IpcWaitForInput(timeout_us) > 0) {
            arrived = synchronisation_arrived(fatal_error_seen);
        } else if (timeout_us != kWaitForever) {
            break;
        }
    }
    if (ds_trace_on()) format_tss_trace("DsSendSync receives %d\n", fatal_error_seen ? 1 : 0);
    return arrived ? 1 : 0;
}

int32_t DsCurrentRequestType() {
    return ds_link().request.type;
}

const DsRequest& ds_current_request() {
    return ds_link().request;
}

// Writes the 2-byte id and then the value, so an integer attribute takes 6 bytes. The type comes
// from the attribute table, not from the entry, and a negative length counts as 0.
void DsWriteAttribute(const DsAttribute& entry, bool trace) {
    DsWriteShort(static_cast<uint16_t>(entry.id));
    const DsDataType type = ds_attribute_row(entry.id) ? ds_attribute_row(entry.id)->type : DS_TYPE_NONE;
    const int32_t length = entry.length < 0 ? 0 : entry.length;
    switch (type) {
        case DS_TYPE_INT:
        case DS_TYPE_LONG: DsWriteLong(static_cast<uint32_t>(entry.number)); break;
        case DS_TYPE_STRING: {
            const char* const text = entry.pointer ? static_cast<const char*>(entry.pointer) : "";
            const size_t size = std::strlen(text);
            // In Unicode mode a string has a 2-byte count and no NUL, otherwise a NUL and no
            // count: "abc" is 00 03 61 62 63 in the first form and 61 62 63 00 in the second.
            if (ds_link().unicode) {
                DsWriteUTF8Text(text, static_cast<int32_t>(size));
            } else {
                DsWriteBytes(text, size + 1);
            }
            break;
        }
        case DS_TYPE_DATA: write_data_value(entry, length); break;
        case DS_TYPE_SHORT_ARRAY: write_array_value(entry, length, 2); break;
        case DS_TYPE_LONG_ARRAY:
        case DS_TYPE_POINT_ARRAY: write_array_value(entry, length, 4); break;
        default: DS_REPORT("DsWriteAttribute", kDsLevelError, ds_text(DS_UNKNOWNDATA), static_cast<int>(type)); break;
    }
    if (trace) DsDumpAttribute(entry);
}

void DsWriteUTF8Text(const char* text, int32_t length) {
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    std::string utf8(3 * size + 1, '\0');
    const int32_t written = ds_tss_to_utf8(text, size, utf8.data(), 3 * size);
    if (written < 0) return ds_link_failure("DsWriteUTF8Text: CirvantTssToUtf8 failed");
    // The count field has 16 bits, so the length that ds_utf8_fit returns is used both for the
    // field and for the bytes; the two must stay equal.
    const size_t count = ds_utf8_fit(utf8.data(), static_cast<size_t>(written));
    DsWriteShort(static_cast<uint16_t>(count));
    DsWriteBytes(utf8.data(), count);
}

// Sends text as big-endian UTF-16 after a 4-byte count of bytes. The buffer allows two bytes for
// each input byte, and the length is only a limit, since the conversion stops at a NUL. An empty
// text skips the conversion and sends a count of 0.
void DsWriteUnicode(const void* data, int32_t length) {
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    std::string utf16(2 * size + 2, '\0');
    ConversionControl control{.source_length = static_cast<int32_t>(size),
                              .capacity = static_cast<int32_t>(2 * size),
                              .options = kConvertStopAtNul | kConvertBigEndian};
    const int32_t written =
        size ? converted(CirvantTssToUtf16Bytes(static_cast<const char*>(data), utf16.data(), &control), control) : 0;
    if (written < 0) return ds_link_failure("DsWriteUnicode: CirvantTssToUtf16Bytes failed");
    DsWriteLong(static_cast<uint32_t>(written));
    DsWriteBytes(utf16.data(), static_cast<size_t>(written));
}

// The stream is tested before and after the write, so true means that the marker was accepted.
// Callers must write nothing more after false.
bool DsWriteMessageMarker() {
    DsLink& link = ds_link();
    if (!link.output || link.output->failed()) return false;
    const uint8_t marker[] = {kDsMarkerFirst, kDsMarkerSecond};
    ds_put(marker, sizeof marker);
    return !link.output->failed();
}

void DsWriteShort(uint16_t value) {
    const uint8_t bytes[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    ds_put(bytes, sizeof bytes);
}

void DsWriteLong(uint32_t value) {
    const uint8_t bytes[] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                             static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    ds_put(bytes, sizeof bytes);
}

void DsWriteBytes(const void* data, size_t count) {
    if (count) ds_put(data, count);
}

bool DsOutputWrapped() {
    return ds_link().wrapped;
}

void DsFlush() {
    DsLink& link = ds_link();
    // Cleared here because DsSendMessage flushes after a request for as long as this flag is set.
    link.wrapped = false;
    if (link.output) link.output->flush();
}

}  // namespace tarv
