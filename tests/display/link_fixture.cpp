/*
 * Runs the display link inside the test process: input arrives through a real pipe, output gathers
 * in a memory stream and diagnostics go to a file. Output and reports are never cleared; offsets
 * mark how far each reader has come, so a call returns only what is new. sent() and peer_view()
 * keep separate offsets, and reading with one leaves the other's view whole. The free functions at
 * the end encode and decode whole messages on top of feed_raw() and sent().
 */
#include "display/link_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/dspeer/codec.h"
#include "env/streams/memory_stream.h"
#include "ipc/wait.h"
#include "platform/file.h"
#include "util/strings.h"
#include "vm/ports.h"

namespace tarv::test {

// A space is stepped over by itself and anything else is taken two digits at a time, so "9A EA"
// gives the two bytes 9A and EA.
std::string bytes(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::strtol(std::string(hex.substr(i, 2)).c_str(), nullptr, 16));
        i += 2;
    }
    return out;
}

std::string hex(std::string_view raw) {
    std::string out;
    for (const char byte : raw) {
        if (!out.empty()) out += ' ';
        // The cast keeps a byte from 80 upward from being sign-extended: E4 prints as "E4" and not
        // as "FFFFFFE4".
        out += formatted("%02X", static_cast<uint8_t>(byte));
    }
    return out;
}

// The link, its hooks and its switches belong to the process and not to this object, so they are
// put back to a known state before the new streams are attached.
TestLink::TestLink(bool unicode) : unicode_(unicode) {
    ds_reset_link();
    ds_dispatch_hooks() = {};
    ds_set_trace(false);
    if (ds_synchronous_on()) ds_set_synchronous(false);
    // The call only flips the switch, so it is made just when flushing is on.
    if (ds_flush_on()) ds_toggle_flush();
    platform::Pipe pipe = std::move(*platform::make_pipe());
    writer_ = std::move(pipe.write_end);
    // The stream takes over the read end; release() keeps the pipe's descriptor from closing it
    // when this constructor returns.
    StreamPair streams{sdopen(pipe.read_end.release(), "r"), smemopen("w")};
    ds_attach_streams(
        std::move(streams), [this](std::string_view text) { failures += std::string(text) + "\n"; }, unicode);
    report_path_ = vm.environment.path("reports");
    platform::Descriptor reports =
        std::move(*platform::open_file(report_path_, {.access = platform::Access::kWrite, .create = true}));
    ds_set_diagnostics_descriptor(reports.release());
}

// The last check has to come before the reset, as it reads the output stream that belongs to the
// link. The reset also matters because the failure handler holds a pointer to this object.
TestLink::~TestLink() {
    if (!bare_values) peer_view();
    ds_set_diagnostics_descriptor(platform::kStandardError);
    ds_reset_link();
    ds_dispatch_hooks() = {};
}

void TestLink::feed(std::string_view hex_bytes) {
    feed_raw(bytes(hex_bytes));
}

void TestLink::feed_raw(std::string_view raw) {
    (void)platform::write_all(writer_.number(), raw);
}

void TestLink::end_input() {
    (void)writer_.close();
}

int TestLink::dispatch() {
    IpcWaitForInput(0);
    return ds_dispatch_input();
}

std::string TestLink::sent() {
    DsFlush();
    const std::string_view all = smem_contents(*ds_link().output).value_or("");
    // substr throws when its start lies beyond the end, so the offset is capped at the present
    // size.
    const std::string_view fresh = all.substr(std::min(sent_seen_, all.size()));
    sent_seen_ = all.size();
    return hex(fresh);
}

std::string TestLink::peer_view() {
    DsFlush();
    const std::string_view all = smem_contents(*ds_link().output).value_or("");
    std::string view;
    while (peer_seen_ < all.size()) {
        std::string fault;
        const std::optional<dspeer::Decoded> decoded = dspeer::decode_message(
            all.substr(peer_seen_), unicode_ ? dspeer::TextMode::kUnicode : dspeer::TextMode::kPlain, fault);
        EXPECT_EQ(fault, "") << hex(all.substr(peer_seen_));
        if (!decoded) {
            ADD_FAILURE() << "the peer cannot read " << hex(all.substr(peer_seen_));
            // Without a decoded size there is nothing to step by. Going to the end stops the loop
            // and keeps the destructor from reporting the same bytes again.
            peer_seen_ = all.size();
            break;
        }
        view += dspeer::format_message(decoded->message) + "\n";
        peer_seen_ += decoded->size;
    }
    return view;
}

std::string TestLink::reports() {
    const std::string all = platform::read_file(report_path_).value_or("");
    const std::string fresh = all.substr(std::min(reports_seen_, all.size()));
    reports_seen_ = all.size();
    return fresh;
}

DispatchedLink::DispatchedLink() {
    ports().display = &port;
}

// Reads through sent(), so it moves that offset and not peer_view()'s: the destructor still checks
// these messages. Decoding stops at the first message it cannot read, and the leftover bytes then
// fail the test.
std::vector<std::string> requests(TestLink& link) {
    std::string bytes = test::bytes(link.sent());
    std::vector<std::string> read;
    std::string fault;
    while (const std::optional<dspeer::Decoded> decoded = decode_message(bytes, dspeer::TextMode::kPlain, fault)) {
        read.push_back(format_message(decoded->message));
        bytes.erase(0, decoded->size);
    }
    EXPECT_EQ(fault, "");
    EXPECT_EQ(bytes, "") << "left unread";
    return read;
}

void reply(TestLink& link, DsMessageType type, int32_t object, const std::vector<std::string>& attributes) {
    dspeer::Message message{
        .message_class = dspeer::kReply, .type = static_cast<int>(type), .object = uint32_t(object)};
    for (const std::string& attribute : attributes) {
        // Splits at the first equals sign, so a value may contain others. The name must be one
        // that the codec knows and the value must parse, because both results are dereferenced at
        // once.
        const size_t equals = attribute.find('=');
        const int id = *dspeer::attribute_id(attribute.substr(0, equals));
        message.attributes.push_back({id, *dspeer::parse_value(id, attribute.substr(equals + 1))});
    }
    link.feed_raw(encode_message(message, dspeer::TextMode::kPlain));
}

void refuse(TestLink& link, DsMessageType type, int32_t object) {
    const dspeer::Message refusal{
        .message_class = dspeer::kRequestError, .type = static_cast<int>(type), .object = uint32_t(object)};
    link.feed_raw(encode_message(refusal, dspeer::TextMode::kPlain));
}

}  // namespace tarv::test
