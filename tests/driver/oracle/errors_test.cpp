// The layer's error mapping and single statements over a call table of the test's own, for what the stand-in cannot
// be made to give: a warning, a statement handle that cannot be freed.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/common/errors.h"
#include "driver/oracle/errors.h"
#include "driver/oracle/records.h"
#include "driver/oracle/statements.h"
#include "env/log/log.h"
#include "support/environment.h"

namespace tarv::driver {
namespace {

using testing::HasSubstr;

/// What the fake library answers, and what it was told.
struct Fake {
    // The code and the text are set separately, so a test can give an outer code whose text names
    // an inner error.
    int32_t code = 0;
    std::string text;
    int32_t free_status = oci::OCI_SUCCESS;
    int32_t execute_status = oci::OCI_SUCCESS;
    // Each action that was set on a handle, in the order of the calls.
    std::vector<std::string> actions;
};

// Global because the call table holds plain function pointers, which cannot carry a test's own
// state. The fixture resets it for each test.
Fake fake;
// Its address stands for every handle. The fake functions never look behind a handle, so one word
// is enough.
int handle_word = 0;

int32_t error_get(void*, uint32_t, oci::OraText*, int32_t* code, oci::OraText* text, uint32_t capacity, uint32_t) {
    *code = fake.code;
    std::strncpy(reinterpret_cast<char*>(text), fake.text.c_str(), capacity);
    return oci::OCI_SUCCESS;
}

// Keeps only the action attribute and takes its length from the size argument. Other attributes
// succeed without a trace.
int32_t attr_set(void*, uint32_t, void* value, uint32_t size, uint32_t attribute, oci::OCIError*) {
    if (attribute == oci::OCI_ATTR_ACTION) fake.actions.emplace_back(static_cast<const char*>(value), size);
    return oci::OCI_SUCCESS;
}

// Answers 1 for whatever attribute is asked, written as four bytes. The row count that a statement
// reports in these tests comes from here.
int32_t attr_get(const void*, uint32_t, void* value, uint32_t*, uint32_t, oci::OCIError*) {
    *static_cast<uint32_t*>(value) = 1;
    return oci::OCI_SUCCESS;
}

int32_t handle_alloc(const void*, void** handle, uint32_t, size_t, void**) {
    *handle = &handle_word;
    return oci::OCI_SUCCESS;
}

int32_t handle_free(void*, uint32_t) {
    return fake.free_status;
}
int32_t prepare(oci::OCIStmt*, oci::OCIError*, const oci::OraText*, uint32_t, uint32_t, uint32_t) {
    return 0;
}
int32_t execute(oci::OCISvcCtx*, oci::OCIStmt*, oci::OCIError*, uint32_t, uint32_t, const oci::OCISnapshot*,
                oci::OCISnapshot*, uint32_t) {
    return fake.execute_status;
}

// Shares the status of execute, so one setting makes both calls fail.
int32_t fetch(oci::OCIStmt*, oci::OCIError*, uint32_t, uint16_t, uint32_t) {
    return fake.execute_status;
}

class Errors : public testing::Test {
protected:
    // The call table is filled before the environment and the session get their handles, so
    // whatever the layer calls during a test lands in the functions above. The error and user
    // handles are borrowed addresses, not allocated ones.
    Errors() {
        oci_calls.OCIErrorGet = error_get;
        oci_calls.OCIAttrSet = attr_set;
        oci_calls.OCIAttrGet = attr_get;
        oci_calls.OCIHandleAlloc = handle_alloc;
        oci_calls.OCIHandleFree = handle_free;
        oci_calls.OCIStmtPrepare = prepare;
        oci_calls.OCIStmtExecute = execute;
        oci_calls.OCIStmtFetch = fetch;
        ora_env_slot() = std::make_unique<ora_environment>();
        ora_env().error = reinterpret_cast<oci::OCIError*>(&handle_word);
        ora_server_version = {19, 0, 0, 0, 0};
        session.user = reinterpret_cast<oci::OCISession*>(&handle_word);
        fake = {};
        log_start_program("driver");
    }
    // The session member is destroyed only after this body, when the call table is already empty,
    // so its borrowed user handle is cleared first. The environment goes before the table that it
    // was set up over.
    ~Errors() override {
        session.user = nullptr;
        ora_env_slot().reset();
        oci_calls = {};
    }

    test::Environment environment;
    ora_session session;
};

TEST_F(Errors, APasswordThatExpiresSoonIsAWarningOnceAndStillNamesTheSessionsAction) {
    fake.code = 28002;
    fake.text = "ORA-28002: the password will expire within 7 days";
    EXPECT_EQ(ora_error(OraOperation::kLogon, &session), 0);
    EXPECT_EQ(ora_error(OraOperation::kLogon, &session), 0);
    // The action is named on both calls, though the warning is logged once.
    EXPECT_EQ(fake.actions, (std::vector<std::string>{"ORA-28002", "ORA-28002"}));
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("Error ORA-28002 occurred during logon."));
    // The first and the last occurrence are at the same place, so there is just one.
    EXPECT_EQ(logs.find("ORA-28002 occurred"), logs.rfind("ORA-28002 occurred")) << "only the first is reported";
}

// Oracle reports 604 as the code and puts the cause on the next line of the text. Both the result
// and the action must come from that inner ORA-01555.
TEST_F(Errors, AnInnerErrorOfRecursiveSqlIsTheOneMapped) {
    fake.code = 604;
    fake.text = "ORA-00604: error occurred at recursive SQL level 1\nORA-01555: snapshot too old";
    EXPECT_EQ(ora_error(OraOperation::kFetch, &session), 2555);
    EXPECT_EQ(fake.actions, (std::vector<std::string>{"ORA-01555"}));
}

// The execute succeeds and only the freeing of the handle fails. The result stays 0 and the row
// count is still delivered.
TEST_F(Errors, AStatementThatRanIsNoFailureThoughItsHandleCannotBeFreed) {
    fake.free_status = oci::OCI_ERROR;
    fake.code = 21301;
    fake.text = "ORA-21301: not initialized in object mode";
    int32_t rows = 0;
    EXPECT_EQ(ora_exec_immediate(session, "DELETE FROM t", 0, &rows), 0);
    EXPECT_EQ(rows, 1);
}

/// However the call came to be cancelled, the caller gets the result it gave for an interruption.
TEST_F(Errors, ACancelledStatementGivesTheCallersInterruptedResult) {
    fake.execute_status = oci::OCI_ERROR;
    fake.code = 1013;
    fake.text = "ORA-01013: user requested cancel of current operation";
    // The same ORA-01013 gives a lock error here and a query timeout for the fetch below, because
    // each caller states its own result for an interruption.
    EXPECT_EQ(ora_exec_immediate(session, "DELETE FROM t"), E_QDM_LOCKED);
    EXPECT_EQ(dbs_errno, E_QDM_LOCKED);
    ora_statement statement;
    statement.handle = reinterpret_cast<oci::OCIStmt*>(&handle_word);
    // Goes in as the number of rows wanted and comes back as the number fetched. Starting at 10
    // shows that the failed fetch wrote the 0.
    int32_t rows = 10;
    EXPECT_EQ(ora_multi_fetch(statement, session, 0, rows), E_QDM_QUERY_TIMEOUT);
    EXPECT_EQ(rows, 0);
}

}  // namespace
}  // namespace tarv::driver
