// Memory running out while the agent answers. This program's operator new refuses memory on demand.
#include <gtest/gtest.h>

#include <string>

#include "driver/agent/server.h"
#include "sql/wire/packets.h"
#include "support/refusing_allocator/refusing_allocator.h"

namespace tarv::driver::test {
namespace {

/// A diagnostic record that cannot be finished stays in the reply as far as it got, after the line on standard
/// output: taken back, it would leave the client nothing to show that the packet failed.
TEST(AgentServerMemory, ADiagnosticRecordThatRunsOutOfMemoryStaysInTheReplyAsFarAsItGot) {
    // A driver packet of a type that no driver serves, answered by a record.
    SQLTokenString request;
    const int32_t frame = sql_packet_begin(request);
    request.AddToken(SQLNWTPacketForDriver);
    request.AddToken(99);
    sql_packet_end(request, frame);

    SQLNetAgentServer agent;
    int cut = 0;
    for (long allowed = 0; allowed < 64; ++allowed) {
        SQLTokenString reply;  // its first buffer is smaller than a record
        testing::internal::CaptureStdout();
        tarv::test::refuse_allocations(allowed, tarv::test::Refusal::kEveryOne);
        agent.SQLNetAgentServerPacketsHandler(request.GetBuffer(), request.GetLength(), reply);
        tarv::test::grant_allocations();
        const std::string printed = testing::internal::GetCapturedStdout();
        if (printed.find("TODO: HandleStmtError: caught bad_alloc\n") == std::string::npos) {
            // Memory enough: one whole record.
            const SQLAnswerPacket packet = sql_read_answer_head(reply);
            EXPECT_EQ(packet.kind, SQLNWTDiagRec) << allowed;
            EXPECT_TRUE(reply.AtEnd()) << allowed;
            continue;
        }
        ++cut;
        SQLTokenString kept(reply.GetBuffer(), reply.GetLength());
        ASSERT_GT(kept.GetLength(), 8) << allowed;
        EXPECT_EQ(kept.GetBs4(), 0) << "the length item is patched only when the record is whole";
        EXPECT_EQ(kept.GetToken(), SQLNWTDiagRec);
        EXPECT_EQ(kept.GetBs4(), 0) << "the record of a driver packet names no statement";
    }
    EXPECT_GT(cut, 0) << "no allocation of the record was refused";
}

}  // namespace
}  // namespace tarv::driver::test
