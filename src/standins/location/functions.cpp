// The location library: connections, searches and the locations that they find.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "standins/vertex_db/database.h"
#include "tax/vertex_interface.h"

struct LocConnection {
    tarv::vertex_db::Database database;
};

struct LocLocation {
    std::string state, city, zip, county, geo_code;
};

// The search owns the locations it finds, and the references handed out point into `found`, so
// they hold only until the context is destroyed. The connection is borrowed and has to outlive the
// first fetch.
struct LocSearch {
    LocConnection* connection;
    std::string state, city, zip;
    std::vector<std::unique_ptr<LocLocation>> found;
    size_t next = 0;
    bool searched = false;
};

namespace {

using namespace tarv::tax::vertex;

// The buffer needs max_length + 1 bytes, since the terminator comes after the text: with a
// max_length of 5, "Springfield" leaves "Sprin" and a zero in the sixth byte.
void copy_text(const std::string& text, char* buffer, size_t max_length) {
    const size_t length = std::min(text.size(), max_length);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// An empty city or zip matches all of them, while the state must match. On a failed query
// `searched` stays false, so the next fetch asks again.
bool search(LocSearch& context) {
    tarv::vertex_db::Database& database = context.connection->database;
    const std::optional<tarv::vertex_db::TextRows> rows = database.query(
        "SELECT state::text, city::text, zip::text, county::text, geo_code::text FROM " + database.table("locations") +
            " WHERE upper(state) = upper($1::text) AND ($2::text = '' OR upper(city) = upper($2::text)) AND"
            " ($3::text = '' OR zip = $3::text) ORDER BY geo_code, city, zip",
        {context.state, context.city, context.zip});
    if (!rows) return false;
    for (const auto& row : *rows)
        context.found.push_back(std::make_unique<LocLocation>(LocLocation{row[0], row[1], row[2], row[3], row[4]}));
    context.searched = true;
    return true;
}

}  // namespace

LocConnHdl LocCreateConnHdl(void) {
    return new LocConnection();
}

int32_t LocOpenDb(LocConnHdl connection, const char* database, const char* server, const char* user,
                  const char* password) {
    if (!connection) return kLocDbDatabaseError;
    switch (connection->database.open(database ? database : "", server ? server : "", user ? user : "",
                                      password ? password : "")) {
        case tarv::vertex_db::OpenFailure::kNone: return 0;
        case tarv::vertex_db::OpenFailure::kNoSchema: return kLocDbInvalidDataSource;
        default: return kLocDbDatabaseError;
    }
}

int32_t LocCloseDb(LocConnHdl connection) {
    if (!connection || !connection->database.is_open()) return kLocDbDatabaseError;
    // A fresh Database takes the place of the open one; the handle itself stays valid until
    // LocReleaseConnHdl.
    connection->database = {};
    return 0;
}

int32_t LocReleaseConnHdl(LocConnHdl connection) {
    if (!connection) return 0;
    delete connection;
    return 1;
}

LocFindContext LocCreateFindContext(LocConnHdl connection) {
    if (!connection || !connection->database.is_open()) return nullptr;
    return new LocSearch{.connection = connection};
}

// The criteria are read when the first LocGetLocations runs the query, so they have to be set
// before it.
int32_t LocSetNameCriteria(LocFindContext context, int32_t, const char* state, int32_t, const char* city,
                           const char* zip) {
    if (!context || !state || !*state) return 0;
    context->state = state;
    context->city = city ? city : "";
    context->zip = zip ? zip : "";
    return 1;
}

// Hands out the results in pages, with `next` as the cursor. With five found and room for two,
// three calls return 2, 2 and 1, and set `more` to 1, 1 and 0.
int32_t LocGetLocations(LocFindContext context, LocRef* locations, int32_t room, int32_t* more) {
    if (!context || !locations || room <= 0) return 0;
    if (!context->searched && !search(*context)) return 0;
    int32_t count = 0;
    while (count < room && context->next < context->found.size())
        locations[count++] = context->found[context->next++].get();
    if (more) *more = context->next < context->found.size() ? 1 : 0;
    return count;
}

int32_t LocGetGeoCode(LocRef location) {
    // Base 10 is given outright so that a leading zero does not mean octal: "050010000" becomes
    // 50010000. Text without a leading number gives 0.
    return location ? static_cast<int32_t>(std::strtol(location->geo_code.c_str(), nullptr, 10)) : 0;
}

void LocGetName(LocRef location, int32_t kind, int32_t, char* buffer, int32_t max_length) {
    if (!buffer || max_length < 0) return;
    if (!location) {
        buffer[0] = '\0';
        return;
    }
    const std::string& name = kind == 2 ? location->city : kind == 0 ? location->state : location->county;
    copy_text(name, buffer, static_cast<size_t>(max_length));
}

void LocGetGeoCodeString(LocRef location, char* buffer) {
    // The buffer needs kLocGeoCodeLength + 1 bytes; a null location leaves it empty.
    if (buffer) copy_text(location ? location->geo_code : "", buffer, kLocGeoCodeLength);
}

int32_t LocRelease(LocRef* locations, int32_t count) {
    // Frees nothing, because the locations belong to their search context.
    return locations && count >= 0 ? 1 : 0;
}

int32_t LocDestroyFindContext(LocFindContext context) {
    if (!context) return 0;
    delete context;
    return 1;
}
