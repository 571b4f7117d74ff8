#include "directory/ldap_library.h"

namespace tarv {

const LdapLibrary& ldap_library() {
    static const LdapLibrary library;
    return library;
}

}  // namespace tarv
