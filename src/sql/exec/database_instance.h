// Which driver serves a table in a company.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "db/client/client.h"

namespace tarv {

/// The most tables that one combined node of a driver may hold.
inline constexpr int32_t MAX_TABLES_JOINED = 999;

/// The driver that a fetch leaf reads from: the chain of servers of the table definition's slot that is read,
/// which the data dictionary owns and keeps for the life of the process. Two parts of a statement can go to one
/// driver when their instances are the same.
class SQLDatabaseInstance {
public:
    /// No driver: an empty chain.
    SQLDatabaseInstance() = default;
    explicit SQLDatabaseInstance(tabledef_slot chain) : chain(chain) {}
    virtual ~SQLDatabaseInstance() = default;

    /// Whether whole joins may be combined over branches that are filtered.
    virtual void SetAttribute1(int32_t value) { attribute1 = value; }
    /// Whether joins on conditions other than simple equalities may be combined.
    virtual void SetAttribute2(int32_t value) { attribute2 = value; }
    /// Whether full outer joins may be combined.
    virtual void SetAttribute3(int32_t value) { attribute3 = value; }
    virtual void SetAttribute4(int32_t value) { attribute4 = value; }
    /// 1 when both chains have the same length and, server by server, the same names and the same reading mark.
    virtual int32_t SameDriverChain(tabledef_slot a, tabledef_slot b) const;
    virtual int32_t GetNumber() const { return MAX_TABLES_JOINED; }
    virtual int32_t GetAttribute1() const { return attribute1; }
    virtual int32_t GetAttribute2() const { return attribute2; }
    virtual int32_t GetAttribute3() const { return attribute3; }
    virtual int32_t GetAttribute4() const { return attribute4; }
    virtual tabledef_slot GetDriverChain() const { return chain; }
    /// The same chain and attributes.
    virtual std::unique_ptr<SQLDatabaseInstance> Clone() const;

    /// Both without a chain, or both chains the same.
    bool IsSame(const SQLDatabaseInstance& other) const;

private:
    tabledef_slot chain;
    int32_t attribute1 = 1;
    int32_t attribute2 = 1;
    int32_t attribute3 = 1;
    int32_t attribute4 = 4;
};

/// The instance of the table in the company: the read slot of its table definition. Without one it logs
/// "No ReadDriver defined for ...", sets the database error 505 and throws "QP999".
std::unique_ptr<SQLDatabaseInstance> qpd_read_driver_dict(std::string_view table, Compnr compnr);

}  // namespace tarv
