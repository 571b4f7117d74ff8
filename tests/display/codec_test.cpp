/*
 * Checks the runtime's side of the display protocol byte for byte: requests going out through
 * DsBeginRequest, DsSetAttribute and DsSendMessage, and replies coming in through the dispatcher.
 * The Codec tests run twice, with plain and with Unicode texts, and compare the hex that was sent
 * with the text the peer makes of it. The Replies tests start a process first, because an incoming
 * reply is kept in a slot found by process id. They feed hex, dispatch it, and then look into that
 * slot.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/link_fixture.h"
#include "ipc/wait.h"
#include "util/strings.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

using test::bytes;
using test::TestLink;

class Codec : public testing::TestWithParam<bool> {
protected:
    Codec() : link(GetParam()) {}

    TestLink link;
};

TEST_P(Codec, ARequestIsFramedWithItsHeaderAndAttributes) {
    DsBeginRequest(DsMessageType::GetObject, 7, 12);
    DsSetAttribute(ds_attr::DsNobjectType, 3);
    DsSendMessage();
    // Two marker bytes, then class 1, type 0x19, process 7, object 12 and a count of one. The
    // attribute is its 16-bit id 0x43 and a 32-bit value. Numbers go out with the high byte first.
    EXPECT_EQ(link.sent(), "9A EA 00 01 00 19 00 00 00 07 00 00 00 0C 00 00 00 01 00 43 00 00 00 03");
    // Sending closes the request, so the current type is back at -1.
    EXPECT_EQ(DsCurrentRequestType(), -1);
    EXPECT_EQ(link.peer_view(), "GetObject process=7 object=12 DsNobjectType=3\n");
}

TEST_P(Codec, TextsTravelByTheTextMode) {
    const bool unicode = GetParam();
    DsBeginRequest(DsMessageType::ChangeObject, 1, 2);
    DsSetAttribute(ds_attr::DsNtitle, "abc");
    DsSetAttribute(ds_attr::DsNname, static_cast<const char*>(nullptr));
    DsSetAttribute(ds_attr::DsNstring, "\xE9");
    DsSendMessage();
    // Cuts off the 18 header bytes. Each takes three characters in the hex text, 54 in all, so the
    // literal must keep its trailing space.
    const std::string attributes =
        link.sent().substr(std::strlen("9A EA 00 01 00 18 00 00 00 01 00 00 00 02 00 00 00 03 "));
    // In Unicode mode a 16-bit length stands before the text and no NUL follows, and the byte E9
    // becomes the UTF-8 pair C3 A9. In plain mode the bytes go out unchanged and end with a NUL.
    // The null pointer is sent as an empty text in both.
    EXPECT_EQ(attributes, unicode ? "00 0F 00 03 61 62 63 00 0E 00 00 00 0B 00 02 C3 A9"
                                  : "00 0F 61 62 63 00 00 0E 00 00 0B E9 00");
    EXPECT_EQ(link.peer_view(),
              std::string("ChangeObject process=1 object=2 DsNtitle=\"abc\" DsNname=\"\" DsNstring=\"") +
                  (unicode ? "\xC3\xA9" : "\xE9") + "\"\n");
}

TEST_P(Codec, ArraysAndDataCarryTheirCounts) {
    const int16_t geometry[] = {1, -1};
    const int32_t range[] = {5, -2};
    DsBeginRequest(DsMessageType::ChangeObject, 0, 0);
    DsSetAttribute(ds_attr::DsNgeometry, geometry, 2);
    DsSetAttribute(ds_attr::DsNrange, range, 2);
    DsSetAttribute(ds_attr::DsNnativeData, "xy", 2);
    // A negative length goes out as a count of 0 with no data behind it.
    DsSetAttribute(ds_attr::DsNdata, "z", -4);
    DsSendMessage();
    // The count is 32 bits wide and counts elements, not bytes: the two longs announce 2 and carry
    // 8 bytes, the two shorts announce 2 and carry 4.
    EXPECT_THAT(link.sent(),
                testing::EndsWith("00 2E 00 00 00 02 00 01 FF FF 01 00 00 00 00 02 00 00 00 05 FF FF FF FE "
                                  "00 D7 00 00 00 02 78 79 00 21 00 00 00 00"));
    EXPECT_EQ(link.peer_view(),
              "ChangeObject process=0 object=0 DsNgeometry=[1,-1] DsNrange=[5,-2] DsNnativeData=\"xy\" DsNdata=\"\"\n");
}

TEST_P(Codec, TheTraceNamesTheRequestAndDumpsEachAttributeByItsType) {
    const int16_t geometry[] = {1, -1};
    const int32_t range[] = {5, -2};
    const std::string block(200, 'q');
    ds_set_trace(true);
    DsBeginRequest(DsMessageType::ChangeObject, 3, 4);
    DsSetAttribute(ds_attr::DsNobjectType, 2);
    DsSetAttribute(ds_attr::DsNx, -7);
    DsSetAttribute(ds_attr::DsNparent, 9);
    DsSetAttribute(ds_attr::DsNtitle, "a\tb%");
    DsSetAttribute(ds_attr::DsNnativeData, "x\1", 2);
    DsSetAttribute(ds_attr::DsNdata, block.data(), static_cast<int32_t>(block.size()));
    DsSetAttribute(ds_attr::DsNgeometry, geometry, 2);
    DsSetAttribute(ds_attr::DsNrange, range, 2);
    // With a count of 1 the second element of range must not show in the trace.
    DsSetAttribute(ds_attr::DsNpointArray, range, 1);
    DsSendMessage();
    ds_set_trace(false);
    // Unprintable bytes appear as their decimal code, the tab as <9>, while the percent sign comes
    // through unchanged. The 200-byte block is too long to be dumped, so its size stands in for
    // its contents.
    EXPECT_EQ(link.reports(),
              "** Request ChangeObject send to process 3,object 4\n"
              "  attribute        DsNobjectType : (enum)\t=DsCmwindow\n"
              "  attribute                 DsNx : (int)\t=-7\n"
              "  attribute            DsNparent : (long)\t=9\n"
              "  attribute             DsNtitle : (char *)(4)=\"a<9>b%\"\n"
              "  attribute        DsNnativeData : (void *)(2)=\"x<1>\"\n"
              "  attribute              DsNdata : (void *) : size=200\n"
              "  attribute          DsNgeometry : (short *)=\"<1><-1>\"\n"
              "  attribute             DsNrange : (long *)=\"<5><-2>\"\n"
              "  attribute        DsNpointArray : (long *)=\"<5>\"\n");
    EXPECT_EQ(link.peer_view().substr(0, 35), "ChangeObject process=3 object=4 DsN");
}

TEST_P(Codec, AttributesBeyondTheLimitAreReportedAndDropped) {
    DsBeginRequest(DsMessageType::ChangeObject, 0, 0);
    DsSetAttribute(ds_attr::DsNx, 1);
    DsSetAttribute(ds_attr::DsNx, 2);
    EXPECT_THAT(link.reports(), testing::HasSubstr("DS_DUPLICATEATTR"));
    // Two DsNx are set already, and i running from 2 to the limit of 32 adds 31 more: 33 in all,
    // one too many.
    for (int i = 2; i < kDsMaxAttributes + 1; ++i) DsSetAttribute(ds_attr::DsNy, i);
    const std::string reports = link.reports();
    EXPECT_THAT(reports, testing::HasSubstr("DS_INTERR"));
    EXPECT_EQ(ds_current_request().count, kDsMaxAttributes);
    DsSendMessage();
    // The duplicate was reported but is still sent: the count is 0x20, and both DsNx values stand
    // first, in the order they were set.
    EXPECT_THAT(link.sent(),
                testing::StartsWith("9A EA 00 01 00 18 00 00 00 00 00 00 00 00 00 00 00 20 00 03 00 00 00 01 "
                                    "00 03 00 00 00 02"));
}

TEST_P(Codec, AnAttributeOutsideARequestIsRefused) {
    DsSetAttribute(ds_attr::DsNx, 1);
    EXPECT_THAT(link.reports(), testing::HasSubstr("Request type not set"));
    DsBeginRequest(DsMessageType::ChangeObject, 0, 0);
    // This attribute's data type 9 cannot be encoded, so it is refused although a request is open
    // now.
    DsSetAttribute(ds_attr::DsNargList, nullptr, 0);
    EXPECT_THAT(link.reports(), testing::HasSubstr("Unknown data type : 9"));
}

TEST_P(Codec, NothingIsSentAfterALinkFailure) {
    ds_link_failure("gone");
    DsBeginRequest(DsMessageType::GetObject, 1, 1);
    // Building the request still works after the failure; it is the sending that returns 0 and
    // writes nothing.
    EXPECT_EQ(DsSendMessage(), 0);
    EXPECT_EQ(link.sent(), "");
    EXPECT_EQ(link.failures, "gone\n");
}

TEST_P(Codec, ASynchronousWaitWithoutAnswerEndsAtItsTimeOut) {
    // A time limit of 0 gives up at once, yet the question has gone out: the marker and class 7,
    // with no further fields.
    EXPECT_EQ(DsSendSync(0), 0);
    EXPECT_EQ(link.sent(), "9A EA 00 07");
}

INSTANTIATE_TEST_SUITE_P(BothModes, Codec, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& mode) { return mode.param ? "Unicode" : "Plain"; });

/// A reply's bytes: its header for the process and the attributes given as hex.
std::string reply(int32_t pid, int count, std::string_view attributes, int message_class = 3) {
    // The count is written as given, so the caller must make it match the attributes. Class 3 is a
    // reply, 5 an error answer.
    return formatted("9A EA 00 %02X 00 19 %08X 00 00 00 0C %08X ", message_class, pid, count) + std::string(attributes);
}

// Owns a process whose reply slot receives what is fed. The link is in plain mode here, so texts
// in the hex end with a NUL.
class Replies : public testing::Test {
protected:
    Replies() {
        test::Assembler program;
        program.function("main", program.call_builtin("exit", 0, false));
        process = link.vm.start(program);
    }

    // Searches the first count entries of the process's reply slot. The pointer leads into the
    // slot, so fetch it again after another dispatch. Null means that the reply had no such
    // attribute.
    const DsAttribute* attribute(int32_t id) {
        const ds_reply_slot* const slot = ds_find_reply_slot(process->pid);
        const int index = ds_attr_index(slot->attributes.entries, id, slot->count);
        return index < 0 ? nullptr : &slot->attributes.entries[static_cast<size_t>(index)];
    }

    TestLink link;
    mir_process* process = nullptr;
};

TEST_F(Replies, EveryDataTypeIsReadBack) {
    link.feed(reply(process->pid, 6,
                    "00 03 FF FF FF FE 00 0F 61 62 00 00 21 00 00 00 03 01 02 03 00 2E 00 00 00 02 80 00 00 01 "
                    "01 00 00 00 00 01 7F FF FF FF 00 28 00 00 00 00"));
    // The process is put to sleep first, so that kRun after the dispatch proves the reply woke it.
    make_blocking(*process);
    EXPECT_EQ(link.dispatch(), kDsReply);
    EXPECT_EQ(process->state, ProcessState::kRun);
    EXPECT_EQ(attribute(ds_attr::DsNx)->number, -2);
    EXPECT_EQ(attribute(ds_attr::DsNtitle)->text(), "ab");
    EXPECT_EQ(attribute(ds_attr::DsNdata)->length, 3);
    EXPECT_THAT(attribute(ds_attr::DsNgeometry)->shorts(), testing::ElementsAre(-32768, 1));
    EXPECT_THAT(attribute(ds_attr::DsNrange)->longs(), testing::ElementsAre(INT32_MAX));
    EXPECT_EQ(attribute(ds_attr::DsNpointArray)->length, 0);
    DsAttributeValue value;
    EXPECT_EQ(ds_reply_attr_value(process->pid, ds_attr::DsNx, value), 1);
    EXPECT_EQ(value.number, -2);
    // value still holds -2 from the call before; an absent attribute has to reset it.
    EXPECT_EQ(ds_reply_attr_value(process->pid, ds_attr::DsNy, value), 0);
    EXPECT_EQ(value.number, 0);
    EXPECT_EQ(ds_reply_attr_value(process->pid, ds_attr::DsNselectionArray, value), 0);
    EXPECT_EQ(value.pointer, nullptr);
    EXPECT_EQ(ds_reply_attr_size(process->pid, ds_attr::DsNdata), 3);
    // The first call takes the reply, the second finds none left.
    EXPECT_EQ(DsNextReply(process->pid, 0), 1);
    EXPECT_EQ(DsNextReply(process->pid, 0), 0);
}

TEST_F(Replies, ShortTextsShareTheTwoSmallBuffers) {
    // 127 characters and their NUL make 128 bytes, which still fit a small buffer; with one
    // character more the entry owns its memory. The long text stands between the two short ones,
    // so it must not use up the second buffer.
    const std::string short_text = test::hex(std::string(127, 'a')) + " 00";
    const std::string long_text = test::hex(std::string(128, 'b')) + " 00";
    link.feed(reply(process->pid, 3, "00 0F " + short_text + " 00 0E " + long_text + " 00 0B 63 00"));
    link.dispatch();
    EXPECT_FALSE(attribute(ds_attr::DsNtitle)->owned());
    EXPECT_TRUE(attribute(ds_attr::DsNname)->owned());
    EXPECT_FALSE(attribute(ds_attr::DsNstring)->owned());
    EXPECT_EQ(attribute(ds_attr::DsNname)->text(), std::string(128, 'b'));
}

TEST_F(Replies, AnErrorReplyChangesNoAttribute) {
    // One dispatch takes both messages. The error answer turns the status to -1 but leaves the
    // entries of the reply before it.
    link.feed(reply(process->pid, 1, "00 03 00 00 00 05") + reply(process->pid, 0, "", 5));
    link.dispatch();
    EXPECT_EQ(attribute(ds_attr::DsNx)->number, 5);
    EXPECT_EQ(DsNextReply(process->pid, 0), -1);
}

// A message that was not read whole must not have its bytes taken for messages: here they would stop the runtime.
TEST_F(Replies, TheBytesOfAMessageNotKeptAreNeverTakenForMessages) {
    bool stopped = false;
    ds_dispatch_hooks().stop_runtime = [&] { stopped = true; };
    // A complete message of 14 bytes that would call stop_runtime. Inside a data attribute of
    // length 0x0E it is mere contents.
    const std::string stop_signal = "9A EA 00 06 00 05 00 00 00 00 00 00 00 01";
    const std::string text_with_signal = "00 21 00 00 00 0E " + stop_signal;
    std::string many;
    for (int i = 0; i < kDsMaxAttributes + 1; ++i) many += text_with_signal + " ";
    // A reply for a process that does not exist comes first, then one with an attribute too many;
    // both must be read to their end although they are not kept. The stray bytes end in a 9A right
    // before a real marker, so the search must accept the second 9A as a start too.
    link.feed(reply(999, 1, text_with_signal) + " " + reply(process->pid, kDsMaxAttributes + 1, many) +
              " 9A 41 EA 9A " + reply(process->pid, 1, "00 03 00 00 00 07"));
    EXPECT_EQ(link.dispatch(), kDsReply);
    EXPECT_FALSE(stopped);
    EXPECT_THAT(link.reports(), testing::HasSubstr("Too many attributes received"));
    EXPECT_EQ(attribute(ds_attr::DsNx)->number, 7);
}

TEST_F(Replies, AnnouncedSizesBeyondTheLimitFailTheLink) {
    link.feed(reply(process->pid, 1, "00 21 7F FF FF FF"));
    link.dispatch();
    EXPECT_THAT(link.failures, testing::HasSubstr("2147483647 bytes"));
    EXPECT_THAT(link.reports(), testing::HasSubstr("DS_CANNOTALLOC"));
    // Emptied so that the first failure cannot satisfy the next check.
    link.failures.clear();
    link.feed(reply(process->pid, 1, "00 25 40 00 00 00"));
    link.dispatch();
    EXPECT_THAT(link.failures, testing::HasSubstr("announced a value of"));
}

TEST_F(Replies, ADllRequestJoinsNameAndCallWhateverTheirLength) {
    const std::string name = test::hex(std::string(3000, 'n')) + " 00";
    link.feed("9A EA 00 09 00 28 " + formatted("%08X", process->pid) + " 00 00 00 00 00 00 00 03 00 DC " + name +
              " 00 DD 66 28 29 00 00 26 00 00 00 01");
    // Does the dispatcher's first steps by hand: DsReadDLLReply expects the marker and the class
    // to have been read already.
    ASSERT_TRUE(DsReadMessageNumber());
    ASSERT_EQ(DsReadShort(), kDsDllCall);
    std::string text;
    EXPECT_EQ(DsReadDLLReply(text), 1);
    EXPECT_EQ(text, std::string(3000, 'n') + " f()");
}

TEST_F(Replies, AFatalErrorReadWithTheSynchronisationAnswerStillEndsTheWaiter) {
    // In synchronous mode the reader ends no process for a fatal error: the waiting sender must, also when the
    // answer came in the same reading.
    link.feed(formatted("9A EA 00 08 %08X 00 00 00 00 9A EA 00 07", process->pid));
    ds_set_synchronous(true);
    ds_set_trace(true);
    // Waiting without limit is possible because the answer was fed beforehand, behind the fatal
    // error.
    EXPECT_EQ(DsSendSync(kWaitForever), 1);
    ds_set_trace(false);
    ds_set_synchronous(false);
    EXPECT_THAT(link.sent(), testing::StartsWith("9A EA 00 07"));
    const std::string trace = link.reports();
    EXPECT_THAT(trace, testing::HasSubstr("** Request Error **\n"));
    EXPECT_THAT(trace, testing::EndsWith("DsSendSync receives 1\n"));
}

TEST_F(Replies, GarbageBeforeAMessageIsSkipped) {
    link.feed("41 " + reply(process->pid, 0, ""));
    EXPECT_EQ(link.dispatch(), kDsReply);
    EXPECT_EQ(DsNextReply(process->pid, 0), 1);
    link.feed("41 42");
    link.end_input();
    EXPECT_EQ(link.dispatch(), 0);
    EXPECT_THAT(link.reports(), testing::HasSubstr("No message found in stream"));
}

// The state of a read belongs to its link: one whose input ended within a message leaves nothing to the next.
TEST(Link, AFreshLinkReadsWholeAfterOneWhoseInputEndedWithinAMessage) {
    {
        TestLink ended;
        // Ends in the middle of the class number.
        ended.feed("9A EA 00");
        ended.end_input();
        EXPECT_EQ(ended.dispatch(), 0);
    }
    TestLink fresh;
    // A bare attribute without a message header. A byte left over from the first link would shift
    // the id 00 0F and spoil the text.
    fresh.feed("00 0F 61 62 00");
    DsAttribute entry;
    DsAttributeList::Pool pool;
    ASSERT_TRUE(DsReadAttribute(entry, pool));
    EXPECT_EQ(entry.text(), "ab");
}

}  // namespace
}  // namespace tarv
