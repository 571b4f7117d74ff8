#pragma once

#include <gmock/gmock.h>

#include <string>

#include "env/users/password.h"
#include "platform/file.h"
#include "support/installation/front_end.h"

namespace tarv::test {

/// The installation front end of drosk.
class FrontEnd : public InstallationFrontEnd {
public:
    explicit FrontEnd(const Environment& environment) : InstallationFrontEnd(environment, "drosk") {}

    ProgramResult drosk(std::vector<std::string> arguments) const { return run(std::move(arguments)); }

    /// A new file, filled in for the local instance: database `group`, run as `user` with `password`.
    void prepare(const std::string& group, const std::string& user, const std::string& password) const {
        ASSERT_EQ(drosk({"-x", file()}).status, 0);
        choose("10");
        set("CONNECT_PARAMETER", "ttmorv.db2.grp", group);
        set("CONNECT_PARAMETER", "ttmorv.db2.db2insta", "db2inst1");
        set("AUTHENTICATION_PARAMETER", "ttmorv.db2.cur_user", user);
        set_password("ttmorv.db2.cur_user", password);
        set_password("ttmorv.db2.grp_user", "owner's");
    }
};

}  // namespace tarv::test
