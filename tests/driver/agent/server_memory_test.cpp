// Memory running out while the agent answers. This program's operator new fails on demand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "driver/agent/server.h"
#include "sql/wire/packets.h"

namespace {

/// Allocations still granted before every later one fails; negative while every allocation is granted.
long granted = -1;

void* allocate(std::size_t size) {
    if (granted == 0) throw std::bad_alloc();
    if (granted > 0) --granted;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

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
        granted = allowed;
        agent.SQLNetAgentServerPacketsHandler(request.GetBuffer(), request.GetLength(), reply);
        granted = -1;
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
