#include <cstring>
#include <vector>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "display/structured.h"
#include "display/wire.h"
#include "env/streams/stream.h"
#include "text/cirvant.h"
#include "text/normalize.h"

namespace tarv {
namespace {

/// Puts a received text or data block into a small buffer, or into memory of the entry's own.
uint8_t* place_value(DsAttribute& entry, DsAttributeList::Pool& pool, size_t length) {
    uint8_t* small = length < kDsSmallBufferSize ? DsTakeSmallBuffer(pool) : nullptr;
    if (small) {
        entry.storage.reset();
        entry.pointer = small;
        return small;
    }
    entry.storage = std::make_unique<uint8_t[]>(length + 1);
    entry.pointer = entry.storage.get();
    return entry.storage.get();
}

/// The text as received, in internal form: plain mode up to its NUL, Unicode mode by its count.
std::string receive_text() {
    al_stream* const input = ds_link().input.get();
    if (!ds_link().unicode) return input ? read_input_string(*input) : std::string();
    std::string text(kDsMaxReceivedText, '\0');
    const int32_t length = DsReadUTF8Text(text.data(), kDsMaxReceivedText - 1);
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

/// Through the runtime's normaliser, in the text's own room, or in more when it asks for more.
std::string normalized(std::string text) {
    const size_t length = text.size();
    int32_t needed = 0;
    int32_t result = TSSnormalize(std::span(text.data(), length), static_cast<int32_t>(length), &needed);
    if (result == kBufferOverflow && needed > 0) {
        text.resize(static_cast<size_t>(needed) + 1);
        result =
            TSSnormalize(std::span(text.data(), static_cast<size_t>(needed)), static_cast<int32_t>(length), nullptr);
    }
    text.resize(result >= 0 ? static_cast<size_t>(result) : length);
    return text;
}

bool read_text(DsAttribute& entry, DsAttributeList::Pool& pool) {
    const std::string text = normalized(receive_text());
    uint8_t* const destination = place_value(entry, pool, text.size());
    std::memcpy(destination, text.data(), text.size());
    destination[text.size()] = 0;
    entry.length = static_cast<int32_t>(text.size());
    return !ds_short_read();
}

template <typename Element>
bool read_array(DsAttribute& entry) {
    const auto announced = static_cast<int32_t>(DsReadLong());
    const size_t count = announced > 0 ? static_cast<size_t>(announced) : 0;
    if (ds_short_read() || !ds_value_fits(uint64_t{count} * sizeof(Element), "DsReadAttribute")) return false;
    entry.storage = std::make_unique<uint8_t[]>(count * sizeof(Element) + 1);
    entry.pointer = entry.storage.get();
    entry.length = static_cast<int32_t>(count);
    for (size_t i = 0; i < count && !ds_short_read(); ++i) {
        const Element value =
            sizeof(Element) == 2 ? static_cast<Element>(DsReadShort()) : static_cast<Element>(DsReadLong());
        std::memcpy(entry.storage.get() + i * sizeof(Element), &value, sizeof value);
    }
    return !ds_short_read();
}

bool read_data(DsAttribute& entry, DsAttributeList::Pool& pool) {
    if (!ds_link().unicode) return DsReadData(entry, pool);
    switch (entry.id) {
        case ds_attr::DsNfieldData:
        case ds_attr::DsNfunctionCallVoid: return DsReadUnicodeData(entry);
        case ds_attr::DsNlabelText:
        case ds_attr::DsNyLabelText:
        case ds_attr::DsNzLabelText:
        case ds_attr::DsNlegendText:
        case ds_attr::DsNstringArray:
        case ds_attr::DsNenumArray: return DsReadUTF8StringArray(entry);
        case ds_attr::DsNmenuData: ds_link_failure("DsReadAttribute: no get on DsNmenuData supported"); return false;
        case ds_attr::DsNcommandStrings:
            ds_link_failure("DsReadAttribute: no get on DsNcommandStrings supported");
            return false;
        case ds_attr::DsNtreeData: ds_link_failure("DsReadAttribute: no get on DsNtreeData supported"); return false;
        default: return DsReadData(entry, pool);
    }
}

bool read_value(DsAttribute& entry, DsAttributeList::Pool& pool, DsDataType type) {
    switch (type) {
        case DS_TYPE_INT:
        case DS_TYPE_LONG:
            entry.number = static_cast<int32_t>(DsReadLong());
            entry.length = 4;
            return !ds_short_read();
        case DS_TYPE_STRING: return read_text(entry, pool);
        case DS_TYPE_DATA: return read_data(entry, pool);
        case DS_TYPE_SHORT_ARRAY: return read_array<int16_t>(entry);
        case DS_TYPE_LONG_ARRAY:
        case DS_TYPE_POINT_ARRAY: return read_array<int32_t>(entry);
        default:
            DS_REPORT("DsReadAttribute", kDsLevelError, ds_text(DS_UNKNOWNDATA), static_cast<int>(type));
            return false;
    }
}

/// Fills a process's slot from a reply or a DLL call whose header is read. Without a slot the attributes are read
/// and dropped, so that none of their bytes is taken for the start of a message.
int32_t fill_reply_slot(const DsReplyHeader& header) {
    ds_reply_slot* const slot = ds_find_reply_slot(header.process);
    if (!slot) {
        auto scratch = std::make_unique<DsAttributeList>();
        ds_read_attributes(*scratch, header.count);
        return 0;
    }
    if (header.count > kDsMaxAttributes) {
        DS_REPORT("DsReadReply", kDsLevelWarning, "Too many attributes received ");
    }
    slot->type = header.type;
    slot->status = DsReplyStatus::kArrived;
    slot->count = header.count;
    slot->object = header.object;
    ds_read_attributes(slot->attributes, header.count);
    return header.process;
}

}  // namespace

bool DsReadMessageNumber() {
    int first = ds_get_byte();
    int second = ds_get_byte();
    if (first < 0 || second < 0) return false;
    while (first != kDsMarkerFirst || second != kDsMarkerSecond) {
        first = second;
        second = ds_get_byte();
        if (second < 0) {
            DS_REPORT("DsReadMessageNumber", kDsLevelError, "%s", ds_text(DS_NOMESS));
            return false;
        }
    }
    return true;
}

uint16_t DsReadShort() {
    uint8_t bytes[2];
    ds_get(bytes, sizeof bytes);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint16_t DsReadShort(uint16_t* value) {
    const uint16_t read = DsReadShort();
    if (value) *value = read;
    return read;
}

uint32_t DsReadLong() {
    uint8_t bytes[4];
    ds_get(bytes, sizeof bytes);
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

DsReplyHeader DsReadReplyHeader() {
    DsReplyHeader header;
    header.type = DsReadShort();
    header.process = static_cast<int32_t>(DsReadLong());
    header.object = static_cast<int32_t>(DsReadLong());
    header.count = static_cast<int32_t>(DsReadLong());
    if (ds_trace_on()) {
        format_tss_trace(ds_text(DS_RECREQ), DsMessageName(header.type).data(), static_cast<long>(header.process),
                         static_cast<long>(header.object));
    }
    return header;
}

int32_t DsReadReply() {
    const DsReplyHeader header = DsReadReplyHeader();
    if (ds_trace_on()) {
        format_tss_trace("** reply type %s, object %ld **\n", DsMessageName(header.type).data(),
                         static_cast<long>(header.object));
    }
    return fill_reply_slot(header);
}

int32_t DsReadReplyError() {
    const DsReplyHeader header = DsReadReplyHeader();
    if (ds_find_reply_slot(header.process)) DsSetReplyError(header.process);
    return header.process;
}

DsSignalHeader DsReadSignalHeader() {
    DsSignalHeader header;
    header.kind = DsReadShort();
    header.first = static_cast<int32_t>(DsReadLong());
    header.second = static_cast<int32_t>(DsReadLong());
    return header;
}

int32_t DsReadMulFatalError() {
    const auto process = static_cast<int32_t>(DsReadLong());
    const auto object = static_cast<int32_t>(DsReadLong());
    if (ds_trace_on()) {
        format_tss_trace("** DsReadMulFatalError received for process %ld, object %ld **\n", static_cast<long>(process),
                         static_cast<long>(object));
    }
    return process;
}

int32_t DsReadDLLReply(std::string& text) {
    const DsReplyHeader header = DsReadReplyHeader();
    if (ds_trace_on()) {
        format_tss_trace("** DLL type %s, object %ld **\n", DsMessageName(header.type).data(),
                         static_cast<long>(header.object));
    }
    if (fill_reply_slot(header) == 0) return 0;
    const ds_reply_slot& slot = *ds_find_reply_slot(header.process);
    const std::span<const DsAttribute> entries = slot.attributes.entries;
    const int32_t kept = std::min(slot.count, kDsMaxAttributes);
    const int name = ds_attr_index(entries, ds_attr::DsNdllName, kept);
    const int call = name < 0 ? -1 : ds_attr_index(entries, ds_attr::DsNfunctionCall, kept);
    const int mode = call < 0 ? -1 : ds_attr_index(entries, ds_attr::DsNmode, kept);
    if (mode < 0) return 0;
    text.assign(entries[name].text());
    text += ' ';
    text += entries[call].text();
    return entries[mode].number;
}

bool ds_read_attributes(DsAttributeList& list, int32_t count) {
    list.count = count;
    list.pool.used = 0;
    ds_queue_node_free(list);
    ds_link().received.reset();
    if (count > kDsMaxAttributes) {
        DsAttributeList::Pool pool;
        for (int32_t i = 0; i < count; ++i) {
            DsAttribute scratch;
            pool.used = 0;
            if (!DsReadAttribute(scratch, pool)) return false;
        }
        return true;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!DsReadAttribute(list.entries[i], list.pool)) return false;
    }
    return true;
}

bool DsReadAttribute(DsAttribute& entry, DsAttributeList::Pool& pool) {
    entry.id = DsReadShort();
    if (ds_short_read()) return false;
    const DsDataType type = DsDataTypeOfAttribute(entry.id);
    if (type == DS_TYPE_NONE) {
        DS_REPORT("DsReadAttribute", kDsLevelWarning, ds_text(DS_UNKNOWNATTR), entry.id);
    } else if (ds_link().received.test(static_cast<size_t>(entry.id))) {
        DS_REPORT("DsReadAttribute", kDsLevelWarning, ds_text(DS_DUPLICATEATTR), DsAttributeName(entry.id).data());
    } else {
        ds_link().received.set(static_cast<size_t>(entry.id));
    }
    if (entry.owned()) DS_REPORT("DsReadAttribute", kDsLevelError, "%s", ds_text(DS_ATTRNOFREE));
    const bool read = read_value(entry, pool, type);
    if (read && ds_trace_on()) DsDumpAttribute(entry);
    return read;
}

bool DsReadData(DsAttribute& entry, DsAttributeList::Pool& pool) {
    const auto announced = static_cast<int32_t>(DsReadLong());
    const size_t length = announced > 0 ? static_cast<size_t>(announced) : 0;
    if (ds_short_read() || !ds_value_fits(length, "DsReadData")) return false;
    uint8_t* const destination = place_value(entry, pool, length);
    const bool read = ds_get(destination, length);
    destination[length] = 0;
    entry.length = static_cast<int32_t>(length);
    return read;
}

int32_t DsReadUTF8Text(char* buffer, size_t capacity) {
    const size_t count = DsReadShort();
    std::vector<char> utf8(count);
    ds_get(utf8.data(), count);
    const int32_t written = capacity > 0 ? ds_utf8_to_tss(utf8.data(), count, buffer, capacity) : -1;
    if (written < 0) {
        if (capacity > 0) buffer[0] = '\0';
        ds_link_failure("DsReadUTF8Text: CirvantUtf8ToTss failed");
        return 0;
    }
    buffer[std::min(static_cast<size_t>(written), capacity)] = '\0';
    return written;
}

bool DsReadUnicodeData(DsAttribute& entry) {
    const auto announced = static_cast<int32_t>(DsReadLong());
    if (ds_short_read()) return false;
    const size_t length = announced > 0 ? static_cast<size_t>(announced) : 0;
    if (!ds_value_fits(2 * uint64_t{length}, "DsReadUnicodeData")) return false;
    entry.storage = std::make_unique<uint8_t[]>(2 * length + 1);
    entry.pointer = entry.storage.get();
    entry.length = 0;
    if (length == 0) return true;
    std::vector<char> utf16(length);
    if (!ds_get(utf16.data(), length)) return false;
    ConversionControl control{.source_length = static_cast<int32_t>(length),
                              .capacity = static_cast<int32_t>(2 * length),
                              .options = kConvertBigEndian | kConvertNoTerminator};
    int32_t written = CirvantUtf16BytesToTss(utf16.data(), reinterpret_cast<char*>(entry.storage.get()), &control);
    if (written == kReplacementUsed) written = control.written;
    if (written < 0) {
        ds_link_failure("DsReadUnicodeData: CirvantUtf16BytesToTss failed");
        return true;
    }
    entry.length = written;
    return true;
}

uint8_t* DsTakeSmallBuffer(DsAttributeList::Pool& pool) {
    if (pool.used >= static_cast<int32_t>(pool.buffers.size())) return nullptr;
    return pool.buffers[static_cast<size_t>(pool.used++)].data();
}

}  // namespace tarv
