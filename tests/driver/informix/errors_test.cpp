// The runtime's status codes become the driver's error numbers.
#include <gmock/gmock.h>

#include <cstring>

#include "driver/informix/errors.h"

namespace tarv::driver {
namespace {

esql::Status status_of(int32_t sqlcode, int32_t isam = 0, const char* sqlstate = "IX000") {
    esql::Status status{};
    status.sqlcode = sqlcode;
    status.diagnostics[esql::kIsamError] = isam;
    std::strncpy(status.sqlstate, sqlstate, sizeof status.sqlstate - 1);
    std::memset(status.warnings, ' ', sizeof status.warnings);
    return status;
}

TEST(ErrorMapping, GivesTheDriversNumbers) {
    const struct {
        int32_t sqlcode, isam;
        const char* operation;
        const char* sqlstate;
        int32_t error;
    } cases[] = {
        {100, 0, "FETCH", "02000", 111},
        {0, -107, "FETCH", "IX000", 107},
        {-244, -107, "FETCH", "IX000", 107},
        {-346, -107, "UPDATE", "IX000", 107},
        {-243, -113, "FETCH", "IX000", 113},
        {-268, -100, "INSERT", "23000", 100},
        {-239, 0, "INSERT", "23000", 100},
        {-206, 0, "PREPARE_STMT", "42S02", 506},
        {-310, 0, "EXECUTE_IMMEDIATE", "42S01", 507},
        {-213, 0, "FETCH", "57014", 313},
        {-257, 0, "DECLARE", "IX000", 509},
        {-406, 0, "PREPARE_STMT", "IX000", 501},
        {-999, 0, "INSERT", "IX000", 850},
        {-1202, 0, "FETCH", "22012", 306},
        {-1215, 0, "FETCH", "22003", 326},
        {-319, 0, "FETCH", "IX000", 109},
        {-129, -129, "INFORMIX_LOGON", "IX000", 1129},
        {-245, -129, "FETCH", "IX000", 505},
        {-245, -123, "FETCH", "IX000", 510},
        {-245, -999, "FETCH", "IX000", 1999},
        {-9999, 0, "FETCH", "IX000", 10999},
        {-710, 0, "EXECUTE", "IX000", 1710},
        {-1803, 0, "INFORMIX_LOGON", "08001", 510},
        {-1803, 0, "FETCH", "08001", 522},
        {-908, 0, "INFORMIX_LOGON", "08001", 1908},
        {-908, 0, "EXECUTE", "08S01", 522},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inf_map_error(c.operation, status_of(c.sqlcode, c.isam, c.sqlstate)), c.error)
            << c.sqlcode << ' ' << c.isam << ' ' << c.operation;
    }
}

TEST(ErrorMapping, IsamErrorsStandAlone) {
    const struct {
        int32_t isam, error;
    } cases[] = {{0, 0},      {-143, 107}, {-144, 107}, {-154, 107}, {-106, 113}, {-108, 108},
                 {-110, 110}, {-111, 111}, {-100, 100}, {-129, 505}, {-123, 510}, {-177, 1177}};
    for (const auto& c : cases) EXPECT_EQ(inf_map_isam_error(c.isam), c.error) << c.isam;
}

TEST(Messages, ThePlaceIsFilledAsTextAndAPercentInItReadsNothing) {
    const struct {
        const char* message;
        const char* parameter;
        const char* expected;
    } cases[] = {
        {"The specified table (%s) is not in the database.", "t%s%d",
         "The specified table (t%s%d) is not in the database."},
        {"Column (%d) not found.", "x", "Column (x) not found."},
        {"Bad character %c.", "%", "Bad character %."},
        {"No place here.", "x", "No place here."},
        {"Kept (%s).", "", "Kept (%s)."},
        {"First %s then %s.", "a", "First a then %s."},
    };
    for (const auto& c : cases) EXPECT_EQ(inf_fill_message(c.message, c.parameter), c.expected) << c.message;
}

}  // namespace
}  // namespace tarv::driver
