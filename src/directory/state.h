// The layer's process-wide state: the slot table and its records, the settings and the last result.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "directory/connection.h"
#include "directory/directory.h"

namespace tarv::directory {

using Value = std::variant<std::string, int32_t, DirTime, std::vector<uint8_t>>;

struct Element {
    std::string name;
    int32_t type = kDirTypeNone;
    bool changed = false;
    std::vector<Value> values;
};

struct ElementList {
    std::vector<Element> elements;
};

struct Object {
    int32_t elements = 0;
    std::optional<std::string> path;
};

/// A search runs on its own connection until it is closed; the rows that came so far are kept, so that the caller
/// can go back.
struct Search {
    int32_t elements = 0;
    std::unique_ptr<Connection> connection;
    int message = -1;  // the running request, or -1 once all rows are in
    bool running = false;
    std::vector<Row> rows;
    long position = -1;
};

enum class Kind : uint32_t { kFree = 0, kObject = 1, kSearch = 2, kElementList = 3 };

struct Slot {
    Kind kind = Kind::kFree;
    bool owned = false;
    int32_t owner = 0;
    std::variant<std::monostate, Object, Search, ElementList> record;
};

struct State {
    bool loaded = false;
    std::array<Slot, kDirMaxSlots> slots;
    std::string server;
    std::string naming_context;
    Credentials credentials;
    int32_t last_result = 0;
    DirCallbacks callbacks;
    std::map<std::string, Schema> schemas;  // by server
};

State& state();

int32_t make_handle(int slot, Kind kind);
/// The slot of a handle of that kind that is in use, or -1.
int find_slot(int32_t handle, Kind kind);
/// Takes the lowest free slot; -1 when none is.
int take_slot(Kind kind);
void free_slot(int slot);
/// Takes a slot for an object or a search and one for its element list; -1 with neither kept.
int32_t take_with_elements(Kind kind, int32_t& handle, int32_t& elements);

ElementList* element_list(int32_t handle);
Object* object(int32_t handle);
Search* search(int32_t handle);

/// Connects to the server of `path` and binds; notes the result. Null on failure.
std::unique_ptr<Connection> connect_for(const Path& path);
/// The element type of an attribute, from the schema of the connection's server.
int32_t attribute_type(Connection& connection, std::string_view attribute);
/// Whether the attribute's times are UTC times ("YYMMDDhhmm[ss]Z") rather than generalized times.
bool attribute_has_utc_time(Connection& connection, std::string_view attribute);
/// Replaces the list's elements with the row's attributes.
void load_row(Connection& connection, const Row& row, ElementList& list);

}  // namespace tarv::directory
