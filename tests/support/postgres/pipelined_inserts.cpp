/*
 * Sends one prepared statement many times without waiting for each answer, then reads the answers
 * in the order of sending. A sync closes each batch, and its answers are all taken before the next
 * batch is sent.
 */
#include "support/postgres/pipelined_inserts.h"

#include <algorithm>

namespace tarv::test {
namespace {

/// Takes the answer to one statement, with the empty one behind it; true when it failed.
bool failed_answer(PGconn* link) {
    const postgres::Rows answer(PQgetResult(link));
    // In a pipeline a null result ends each statement's answer, and it must be taken before the
    // next answer can be read.
    const postgres::Rows end(PQgetResult(link));
    return PQresultStatus(answer.result()) != PGRES_COMMAND_OK;
}

}  // namespace

int32_t insert_pipelined(PGconn* link, const char* name, int32_t rows, int32_t batch,
                         const std::function<std::vector<std::string>(int32_t)>& parameters) {
    int32_t failures = 0;
    PQenterPipelineMode(link);
    PQsendQueryParams(link, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
    // With 10 rows and a batch of 4 the bases are 0, 4 and 8, and the counts 4, 4 and 2.
    for (int32_t base = 0; base < rows; base += batch) {
        const int32_t count = std::min(batch, rows - base);
        for (int32_t row = base; row < base + count; ++row) {
            const std::vector<std::string> texts = parameters(row);
            std::vector<const char*> values;
            // The pointers lead into `texts`, which must stay unchanged until the statement is
            // sent.
            for (const std::string& text : texts) values.push_back(text.c_str());
            PQsendQueryPrepared(link, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 1);
        }
        PQpipelineSync(link);
        if (base == 0) failures += failed_answer(link);  // the BEGIN's
        // After an error the server skips the rest of the batch, and the skipped executions count
        // as failures too.
        for (int32_t answer = 0; answer < count; ++answer) failures += failed_answer(link);
        PQclear(PQgetResult(link));  // the sync's
    }
    PQsendQueryParams(link, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(link);
    failures += failed_answer(link);
    PQclear(PQgetResult(link));
    PQexitPipelineMode(link);
    return failures;
}

}  // namespace tarv::test
