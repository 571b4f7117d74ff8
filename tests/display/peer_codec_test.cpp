// The tests' display server judges the runtime's messages, so its own codec is held to the protocol's examples.
#include <gmock/gmock.h>

#include "display/dspeer/codec.h"
#include "display/link_fixture.h"

namespace tarv {
namespace {

using dspeer::TextMode;

// Returns the decoded message as text, or the fault after "fault: ". The size check makes sure
// that decoding used up the whole input, so an example with bytes left over fails even if its text
// matches.
std::string decoded(std::string_view hex, TextMode mode) {
    const std::string bytes = test::bytes(hex);
    std::string fault;
    const std::optional<dspeer::Decoded> message = dspeer::decode_message(bytes, mode, fault);
    if (!message) return "fault: " + fault;
    EXPECT_EQ(message->size, bytes.size());
    return format_message(message->message);
}

// The first example reads: marker 9A EA, class 1, request type 0x19, process 7, object 12, one
// attribute, then its id 0x43 and the value 3. In plain mode a text ends with a zero byte; in
// Unicode mode a two-byte length precedes it. The string array's length 9 covers a two-byte item
// count, then 2+2 bytes for "ab" and 2+1 for "c". Menu data is turned back into its
// zero-terminated form, and field data arrives as 16-bit units that are shown as UTF-8.
TEST(PeerCodec, ReadsTheProtocolsExamples) {
    const struct {
        std::string_view hex;
        TextMode mode;
        std::string_view message;
    } cases[] = {
        {"9A EA 00 01 00 19 00 00 00 07 00 00 00 0C 00 00 00 01 00 43 00 00 00 03", TextMode::kPlain,
         "GetObject process=7 object=12 DsNobjectType=3"},
        {"9A EA 00 01 00 18 00 00 00 01 00 00 00 02 00 00 00 02 00 0F 61 62 63 00 00 0E 00", TextMode::kPlain,
         "ChangeObject process=1 object=2 DsNtitle=\"abc\" DsNname=\"\""},
        {"9A EA 00 01 00 18 00 00 00 01 00 00 00 02 00 00 00 02 00 0F 00 03 61 62 63 00 0E 00 00", TextMode::kUnicode,
         "ChangeObject process=1 object=2 DsNtitle=\"abc\" DsNname=\"\""},
        {"9A EA 00 01 00 18 00 00 00 01 00 00 00 02 00 00 00 01 00 2E 00 00 00 02 00 01 FF FF", TextMode::kPlain,
         "ChangeObject process=1 object=2 DsNgeometry=[1,-1]"},
        {"9A EA 00 01 00 18 00 00 00 01 00 00 00 02 00 00 00 01 01 48 00 00 00 09 00 02 00 02 61 62 00 01 63",
         TextMode::kUnicode, "ChangeObject process=1 object=2 DsNstringArray=[\"ab\",\"c\"]"},
        {"9A EA 00 01 00 18 00 00 00 01 00 00 00 02 00 00 00 01 01 48 00 00 00 04 61 62 00 63", TextMode::kPlain,
         "ChangeObject process=1 object=2 DsNstringArray=[\"ab\",\"c\"]"},
        {"9A EA 00 01 00 18 00 00 00 01 00 00 00 02 00 00 00 01 00 E8 00 00 00 12 00 00 00 02 00 00 00 01 01 00 07 "
         "00 04 46 69 6C 65 00",
         TextMode::kUnicode,
         "ChangeObject process=1 object=2 DsNmenuData=\"\\x00\\x00\\x00\\x02\\x00\\x00\\x00\\x01\\x01\\x00\\x07File"
         "\\x00\\x00\""},
        {"9A EA 00 01 00 18 00 00 00 01 00 00 00 02 00 00 00 01 01 47 00 00 00 02 00 E9", TextMode::kUnicode,
         "ChangeObject process=1 object=2 DsNfieldData=\"\xC3\xA9\""},
        {"9A EA 00 07", TextMode::kPlain, "InitServer process=0 object=0"},
        {"9A EA 00 01 00 18 00 00 00 01 00 00 00 02 00 00 00 01 00 44", TextMode::kPlain,
         "fault: attribute DsNargList of data type 9, which has no coding"},
        {"9A EA 00 0B", TextMode::kPlain, "fault: a message of class 11"},
    };
    for (const auto& [hex, mode, message] : cases) EXPECT_EQ(decoded(hex, mode), message) << hex;
}

TEST(PeerCodec, WaitsForTheRestOfAMessage) {
    // This is the first protocol example without its last two bytes, so the four-byte value is cut
    // in half. No message together with an empty fault means that more input is needed; a
    // malformed message sets the fault text.
    const std::string bytes = test::bytes("9A EA 00 01 00 19 00 00 00 07 00 00 00 0C 00 00 00 01 00 43 00 00");
    std::string fault;
    EXPECT_FALSE(dspeer::decode_message(bytes, TextMode::kPlain, fault));
    EXPECT_EQ(fault, "");
}

TEST(PeerCodec, WritesEventsByTheirKindsLayouts) {
    // Field widths depend on the event kind: here 42 takes four bytes, while -1 and 16 take two
    // each.
    EXPECT_EQ(test::hex(*dspeer::encode_event(1, 5, {42, -1, 16, 0, 1, 0, 0})),
              "9A EA 00 04 00 01 00 00 00 05 00 00 00 2A FF FF 00 10 00 00 00 00 00 00 00 01 00 00 00 00");
    EXPECT_EQ(test::hex(*dspeer::encode_event(16, 3, {7})), "9A EA 00 04 00 10 00 00 00 03 00 00 00 07");
    EXPECT_EQ(test::hex(*dspeer::encode_event(13, 3, {})), "9A EA 00 04 00 0D 00 00 00 03");
    // Kind 16 has a single field, so a second value makes the encoder return nothing instead of
    // dropping the surplus.
    EXPECT_FALSE(dspeer::encode_event(16, 3, {7, 8}));
}

TEST(PeerCodec, WritesRepliesInBothModes) {
    dspeer::Message reply{.message_class = dspeer::kReply, .type = 25, .process = 7, .object = 12};
    reply.attributes.push_back({15, *dspeer::parse_value(15, "\"ab\"")});
    reply.attributes.push_back({327, *dspeer::parse_value(327, "\"\xC3\xA9\"")});
    // The field data's length is 2 in both modes, but for different reasons: in plain mode it
    // counts the UTF-8 bytes C3 A9, in Unicode mode the single 16-bit unit 00 E9. The title
    // changes from a closing zero to a leading length.
    EXPECT_EQ(test::hex(encode_message(reply, TextMode::kPlain)),
              "9A EA 00 03 00 19 00 00 00 07 00 00 00 0C 00 00 00 02 00 0F 61 62 00 01 47 00 00 00 02 C3 A9");
    EXPECT_EQ(test::hex(encode_message(reply, TextMode::kUnicode)),
              "9A EA 00 03 00 19 00 00 00 07 00 00 00 0C 00 00 00 02 00 0F 00 02 61 62 01 47 00 00 00 02 00 E9");
}

}  // namespace
}  // namespace tarv
