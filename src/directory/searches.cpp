#include "directory/state.h"

namespace tarv {

using namespace directory;

namespace {

void close_search(Search& search) {
    if (search.connection && search.message >= 0)
        ldap_library().abandon_ext(search.connection->ldap(), search.message, nullptr, nullptr);
    search.connection.reset();
    search.message = -1;
    search.running = false;
    search.rows.clear();
    search.position = -1;
}

int scope_of(int32_t flags) {
    switch (flags & kDirSearchScopeMask) {
        case kDirSearchBase: return LDAP_SCOPE_BASE;
        case kDirSearchOneLevel: return LDAP_SCOPE_ONELEVEL;
        default: return LDAP_SCOPE_SUBTREE;
    }
}

std::vector<std::string> split_names(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        std::string_view name = list.substr(0, list.find(','));
        list.remove_prefix(std::min(list.size(), name.size() + 1));
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

/// Waits for the next message of an asynchronous search; false once it has ended, with its result noted.
bool receive_row(Search& search, int& result) {
    LDAP* ldap = search.connection->ldap();
    while (search.message >= 0) {
        LDAPMessage* message = nullptr;
        int kind = ldap_library().result(ldap, search.message, LDAP_MSG_ONE, nullptr, &message);
        if (kind <= 0) {
            ldap_library().get_option(ldap, LDAP_OPT_RESULT_CODE, &result);
            search.message = -1;
            return false;
        }
        if (kind == LDAP_RES_SEARCH_ENTRY) {
            search.rows.push_back(read_entry(ldap, message));
            ldap_library().msgfree(message);
            return true;
        }
        if (kind == LDAP_RES_SEARCH_RESULT) {
            ldap_library().parse_result(ldap, message, &result, nullptr, nullptr, nullptr, nullptr, 1);
            search.message = -1;
            return false;
        }
        ldap_library().msgfree(message);
    }
    return false;
}

}  // namespace

int32_t dir_init_search(int32_t& search, int32_t& elements) {
    return take_with_elements(Kind::kSearch, search, elements);
}

int32_t dir_free_search(int32_t handle) {
    if (!dir_loaded()) return kDirNotLoaded;
    Search* found = directory::search(handle);
    if (!found) return kDirBadHandle;
    close_search(*found);
    free_slot(find_slot(found->elements, Kind::kElementList));
    free_slot(find_slot(handle, Kind::kSearch));
    return 0;
}

int32_t dir_execute_search(int32_t handle, std::string_view base, std::string_view filter, std::string_view attributes,
                           int32_t flags) {
    if (!dir_loaded()) return kDirNotLoaded;
    Search* found = directory::search(handle);
    if (!found) return kDirBadHandle;
    close_search(*found);
    auto path = parse_path(dir_make_path(base));
    if (!path) return kDirCannotBind;
    auto connection = connect_for(*path);
    if (!connection) return kDirCannotBind;
    // A sorted search needs a sort key, which the flags cannot give.
    if (flags & kDirSearchSorted) {
        dir_note_result(LDAP_NOT_SUPPORTED);
        return kDirRefused;
    }
    // The directory's default is to follow referrals, with an anonymous bind to the server they name, so that no
    // credentials go to a server that the caller did not choose.
    ldap_library().set_option(connection->ldap(), LDAP_OPT_REFERRALS,
                              flags & kDirSearchNoReferrals ? LDAP_OPT_OFF : LdapLibrary::kOn);
    if (flags & kDirSearchNoAliases) {
        int never = LDAP_DEREF_NEVER;
        ldap_library().set_option(connection->ldap(), LDAP_OPT_DEREF, &never);
    }
    std::string filter_text = filter.empty() ? "(objectClass=*)" : std::string(filter);
    if (!filter_text.starts_with('(')) filter_text = "(" + filter_text + ")";
    std::vector<std::string> names = split_names(attributes);
    int scope = scope_of(flags);
    if (flags & kDirSearchAsynchronous) {
        std::vector<char*> pointers;
        for (std::string& name : names) pointers.push_back(name.data());
        pointers.push_back(nullptr);
        int message = -1;
        int result = ldap_library().search_ext(connection->ldap(), path->dn.c_str(), scope, filter_text.c_str(),
                                               names.empty() ? nullptr : pointers.data(), 0, nullptr, nullptr, nullptr,
                                               LDAP_NO_LIMIT, &message);
        dir_note_result(result);
        if (result != LDAP_SUCCESS) return kDirRefused;
        found->message = message;
    } else {
        int result = connection->search_all(path->dn, scope, filter_text, names, found->rows);
        if (result == LDAP_SIZELIMIT_EXCEEDED || result == LDAP_TIMELIMIT_EXCEEDED) result = LDAP_SUCCESS;
        dir_note_result(result);
        if (result != LDAP_SUCCESS) {
            found->rows.clear();
            return result == LDAP_NO_SUCH_OBJECT || result == LDAP_INVALID_DN_SYNTAX ? kDirCannotBind : kDirRefused;
        }
    }
    found->connection = std::move(connection);
    found->running = true;
    return 0;
}

int32_t dir_abandon_search(int32_t handle) {
    if (!dir_loaded()) return kDirNotLoaded;
    Search* found = directory::search(handle);
    if (!found) return kDirBadHandle;
    if (!found->connection || !found->running) return kDirNoElements;
    int result = LDAP_SUCCESS;
    if (found->message >= 0)
        result = ldap_library().abandon_ext(found->connection->ldap(), found->message, nullptr, nullptr);
    dir_note_result(result);
    if (result != LDAP_SUCCESS) return kDirRefused;
    found->message = -1;
    close_search(*found);
    return 0;
}

int32_t dir_get_row(int32_t handle, int direction) {
    if (!dir_loaded()) return kDirNotLoaded;
    Search* found = directory::search(handle);
    if (!found) return kDirBadHandle;
    if (!found->running || !found->connection) return kDirNoElements;
    ElementList* list = element_list(found->elements);
    if (!list) return kDirNoElements;
    long wanted = direction == kDirFirstRow      ? 0
                  : direction == kDirPreviousRow ? found->position - 1
                                                 : found->position + 1;
    if (direction != kDirFirstRow && direction != kDirNextRow && direction != kDirPreviousRow) return kDirBadHandle;
    int result = LDAP_SUCCESS;
    while (wanted >= std::ssize(found->rows) && receive_row(*found, result)) {
    }
    if (result != LDAP_SUCCESS && result != LDAP_SIZELIMIT_EXCEEDED && wanted >= std::ssize(found->rows)) {
        dir_note_result(result);
        return kDirRefused;
    }
    list->elements.clear();
    if (wanted < 0 || wanted >= std::ssize(found->rows)) {
        found->position = wanted < 0 ? -1 : static_cast<long>(found->rows.size());
        return kDirNoMoreRows;
    }
    found->position = wanted;
    load_row(*found->connection, found->rows[wanted], *list);
    return 0;
}

int32_t dir_get_first_row(int32_t search) {
    return dir_get_row(search, kDirFirstRow);
}

int32_t dir_get_next_row(int32_t search) {
    return dir_get_row(search, kDirNextRow);
}

int32_t dir_get_previous_row(int32_t search) {
    return dir_get_row(search, kDirPreviousRow);
}

}  // namespace tarv
