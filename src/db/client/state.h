#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/client/client.h"
#include "db/client/records.h"

namespace tarv {

class StatementFactory;

/// The database client of a program. It belongs to one thread.
struct ClientState {
    bool logged_on = false;
    std::string logon_name;
    bool no_references = false;  // set before the first table is opened: nobody checks references

    std::deque<dbc_transaction> transactions;  // the one with id n is at n - 1
    std::vector<std::unique_ptr<dbc_server>> servers;
    int32_t session_counter = 0;
    int32_t server_counter = 0;

    std::vector<std::string> server_settings;
    std::string driver_version;  // of the last driver that refused this client's protocol
    std::string driver_port_version;
    std::string error_text;

    ClientHost* host = nullptr;
    StatementFactory* statement_factory = nullptr;
    std::vector<SessionObserver*> observers;
    std::function<void(bool starting)> flush_hook;
};

/// Never destroyed, for exit handlers close transactions.
inline ClientState& client_state() {
    static ClientState& state = *new ClientState;
    return state;
}

/// Puts an item at the head of one of the client's lists.
template <typename Item>
Item& push_front(std::vector<Item>& list, std::type_identity_t<Item> item) {
    return *list.insert(list.begin(), std::move(item));
}

/// Takes an item out of the list that owns it, and hands it over.
template <typename Item>
std::unique_ptr<Item> take_out(std::vector<std::unique_ptr<Item>>& list, const Item& item) {
    const auto place = std::ranges::find(list, &item, &std::unique_ptr<Item>::get);
    std::unique_ptr<Item> taken = std::move(*place);
    list.erase(place);
    return taken;
}

}  // namespace tarv
