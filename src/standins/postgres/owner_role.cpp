#include "standins/postgres/owner_role.h"

#include <libpq-fe.h>

#include <vector>

#include "standins/postgres/account_kinds.h"
#include "standins/postgres/pipeline.h"
#include "util/strings.h"

namespace tarv::postgres {
namespace {

/// The attributes that the owner's work needs: it makes databases, and the accounts, users, logins and groups of
/// every database kind, with their passwords and memberships.
constexpr std::string_view kOwnerAttributes = "LOGIN NOSUPERUSER CREATEDB CREATEROLE NOREPLICATION NOBYPASSRLS";

/// Run by the old owner, the server's first role: a superuser of a moment's standing renames it, as a role cannot
/// rename the one that it is logged in as, and makes the new owner. One transaction, so that a failure leaves all as
/// it was.
constexpr std::string_view kOwnerSeparated = R"sql(
CREATE ROLE @upkeep@ SUPERUSER NOLOGIN;
SET SESSION AUTHORIZATION @upkeep@;
ALTER ROLE @owner@ RENAME TO @superuser@;
CREATE ROLE @owner@ @attributes@;
RESET SESSION AUTHORIZATION;
DROP ROLE @upkeep@;
)sql";

/// Run by the superuser: the owner is made, or given its attributes again, and may mark a role with its database kind,
/// which is a setting of the role that only a superuser could set otherwise.
constexpr std::string_view kOwnerMade = R"sql(
DO $owner$ BEGIN
    IF to_regrole('@owner@') IS NULL THEN CREATE ROLE @owner@ @attributes@;
    ELSE ALTER ROLE @owner@ @attributes@; END IF;
END $owner$;
GRANT SET ON PARAMETER @kind@ TO @owner@;
)sql";

/// Run by the superuser in each database. The objects that the superuser owns outside the server's own schemas and
/// extensions were made by the old owner, and go to the new one. An earlier release made an Informix group the DBA of
/// its database by membership in the old owner, which gave it every right on every database of the server: it keeps
/// the DBA's rights on its own database, the schema of its name, through grants that the new owner makes, and no
/// others. What the old owner granted by default, the new one does, and it keeps the use of the SQL Server databases
/// that it gave to logins, which it administers.
constexpr std::string_view kObjectsHandedOver = R"sql(
DO $owner$
DECLARE
    o record;
    place text;
    kind text;
BEGIN
    IF (SELECT datdba FROM pg_database WHERE datname = current_database()) = 10 THEN
        EXECUTE format('ALTER DATABASE %I OWNER TO @owner@', current_database());
    END IF;
    FOR o IN SELECT quote_ident(r.rolname) AS member, quote_ident(n.nspname) AS space
             FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member
             JOIN pg_namespace n ON n.nspname = r.rolname || '.informix'
             WHERE m.roleid = 10 AND NOT r.rolsuper AND n.nspowner = 10 LOOP
        EXECUTE 'GRANT USAGE, CREATE ON SCHEMA ' || o.space || ' TO ' || o.member;
        EXECUTE 'GRANT ALL ON ALL TABLES IN SCHEMA ' || o.space || ' TO ' || o.member;
        EXECUTE 'GRANT ALL ON ALL SEQUENCES IN SCHEMA ' || o.space || ' TO ' || o.member;
        EXECUTE 'ALTER DEFAULT PRIVILEGES FOR ROLE @owner@ IN SCHEMA ' || o.space || ' GRANT ALL ON TABLES TO ' ||
                o.member;
    END LOOP;

    FOR o IN SELECT n.nspname, d.defaclobjtype AS objects, a.grantee, a.privilege_type, a.is_grantable
             FROM pg_default_acl d LEFT JOIN pg_namespace n ON n.oid = d.defaclnamespace, aclexplode(d.defaclacl) a
             WHERE d.defaclrole = 10 AND a.grantee <> 10 LOOP
        place := CASE WHEN o.nspname IS NULL THEN '' ELSE ' IN SCHEMA ' || quote_ident(o.nspname) END;
        kind := CASE o.objects WHEN 'r' THEN 'TABLES' WHEN 'S' THEN 'SEQUENCES' WHEN 'f' THEN 'FUNCTIONS'
                               WHEN 'T' THEN 'TYPES' ELSE 'SCHEMAS' END;
        EXECUTE format('ALTER DEFAULT PRIVILEGES FOR ROLE @owner@%s GRANT %s ON %s TO %s%s', place,
                       o.privilege_type, kind, CASE WHEN o.grantee = 0 THEN 'PUBLIC' ELSE o.grantee::regrole::text END,
                       CASE WHEN o.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END);
        EXECUTE format('ALTER DEFAULT PRIVILEGES FOR ROLE %s%s REVOKE %s ON %s FROM %s', 10::regrole, place,
                       o.privilege_type, kind, CASE WHEN o.grantee = 0 THEN 'PUBLIC' ELSE o.grantee::regrole::text END);
    END LOOP;

    FOR o IN SELECT n.nspname FROM pg_namespace n
             WHERE n.nspowner = 10 AND n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema'
             AND NOT EXISTS (SELECT FROM pg_depend d WHERE d.classid = 'pg_namespace'::regclass AND d.objid = n.oid
                             AND d.deptype = 'e') LOOP
        EXECUTE format('ALTER SCHEMA %I OWNER TO @owner@', o.nspname);
    END LOOP;
    -- A SQL Server database that the old owner gave to a login: its sysadmin, which the owner was as the superuser,
    -- keeps its use.
    FOR o IN SELECT n.nspname FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner
             WHERE n.nspname LIKE '%.dbo' AND NOT r.rolsuper AND r.rolname <> '@owner@' LOOP
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO @owner@', o.nspname);
    END LOOP;
    -- What another account made in the old owner's schemas, as a group's member its tables in the group's database,
    -- the new owner may use and grant, as the guard of each database lets it for what is made later; and what the old
    -- owner granted on it, recorded as the table's owner's grant, becomes the new owner's, which it can take back.
    FOR o IN SELECT c.oid::regclass::text AS name, CASE WHEN c.relkind = 'S' THEN 'SEQUENCE' ELSE 'TABLE' END AS kind
             FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_roles r ON r.oid = c.relowner
             WHERE n.nspowner = '@owner@'::regrole AND NOT r.rolsuper AND r.rolname <> '@owner@'
             AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S') LOOP
        EXECUTE format('GRANT ALL ON %s %s TO @owner@ WITH GRANT OPTION', o.kind, o.name);
    END LOOP;
    FOR o IN SELECT c.oid::regclass::text AS name, CASE WHEN c.relkind = 'S' THEN 'SEQUENCE' ELSE 'TABLE' END AS kind,
                    CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(g.rolname) END AS grantee,
                    a.privilege_type, a.is_grantable
             FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_roles r ON r.oid = c.relowner,
                  aclexplode(c.relacl) a LEFT JOIN pg_roles g ON g.oid = a.grantee
             WHERE n.nspowner = '@owner@'::regrole AND NOT r.rolsuper AND r.rolname <> '@owner@'
             AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S') AND a.grantor = c.relowner AND a.grantee <> c.relowner
             AND a.grantee <> '@owner@'::regrole LOOP
        EXECUTE format('REVOKE %s ON %s %s FROM %s', o.privilege_type, o.kind, o.name, o.grantee);
        SET LOCAL ROLE @owner@;
        EXECUTE format('GRANT %s ON %s %s TO %s%s', o.privilege_type, o.kind, o.name, o.grantee,
                       CASE WHEN o.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END);
        RESET ROLE;
    END LOOP;
    -- A sequence that belongs to a column, an index or a table's own type follows its table.
    FOR o IN SELECT c.oid::regclass::text AS name, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
             WHERE c.relowner = 10 AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S')
             AND n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema'
             AND NOT EXISTS (SELECT FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                             AND (d.deptype = 'e' OR (d.refclassid = 'pg_class'::regclass AND d.deptype IN ('a', 'i'))))
             LOOP
        EXECUTE format('ALTER %s %s OWNER TO @owner@',
                       CASE o.relkind WHEN 'S' THEN 'SEQUENCE' WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW'
                                      WHEN 'f' THEN 'FOREIGN TABLE' ELSE 'TABLE' END, o.name);
    END LOOP;
    FOR o IN SELECT p.oid::regprocedure::text AS name, p.prokind FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
             WHERE p.proowner = 10 AND n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema'
             AND NOT EXISTS (SELECT FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid
                             AND d.deptype = 'e') LOOP
        EXECUTE format('ALTER %s %s OWNER TO @owner@',
                       CASE o.prokind WHEN 'a' THEN 'AGGREGATE' WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END, o.name);
    END LOOP;
    FOR o IN SELECT p.oid::regoperator::text AS name FROM pg_operator p JOIN pg_namespace n ON n.oid = p.oprnamespace
             WHERE p.oprowner = 10 AND n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema'
             AND NOT EXISTS (SELECT FROM pg_depend d WHERE d.classid = 'pg_operator'::regclass AND d.objid = p.oid
                             AND d.deptype = 'e') LOOP
        EXECUTE format('ALTER OPERATOR %s OWNER TO @owner@', o.name);
    END LOOP;
    -- A table's row type, an array type and a multirange follow what they belong to.
    FOR o IN SELECT t.oid::regtype::text AS name, t.typtype FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace
             WHERE t.typowner = 10 AND t.typtype IN ('c', 'd', 'e', 'r')
             AND n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema'
             AND (t.typrelid = 0 OR (SELECT relkind FROM pg_class WHERE oid = t.typrelid) = 'c')
             AND NOT EXISTS (SELECT FROM pg_depend d WHERE d.classid = 'pg_type'::regclass AND d.objid = t.oid
                             AND d.deptype = 'e') LOOP
        EXECUTE format('ALTER %s %s OWNER TO @owner@', CASE o.typtype WHEN 'd' THEN 'DOMAIN' ELSE 'TYPE' END, o.name);
    END LOOP;
    FOR o IN SELECT l.oid FROM pg_largeobject_metadata l WHERE l.lomowner = 10 LOOP
        EXECUTE format('ALTER LARGE OBJECT %s OWNER TO @owner@', o.oid);
    END LOOP;
END $owner$;
)sql";

/// Run by the superuser in each database and in the template of new ones. Code that runs in the owner's sessions is
/// made only by whoever owns the schema that it lives in: another account that may make tables in one of the owner's
/// schemas, as the members of a group may in its database, makes no function, operator, type or conversion there, nor
/// a trigger, rule or policy on a table there, which the owner's statements would run with the owner's rights. A
/// trigger may run a function of the owner's, or a superuser's. Superusers, extensions and a session's own temporary
/// objects are not held. What another
/// account makes in a schema, its owner may use and grant, as the environment's account could when it was the
/// superuser: the rights on a database's tables are granted by the owner.
constexpr std::string_view kCodeGuarded = R"sql(
CREATE SCHEMA IF NOT EXISTS tarv_guard;
REVOKE ALL ON SCHEMA tarv_guard FROM PUBLIC;
CREATE OR REPLACE FUNCTION tarv_guard.only_trusted_code() RETURNS event_trigger LANGUAGE plpgsql
    SET search_path = pg_catalog AS $f$
DECLARE
    made record;
BEGIN
    FOR made IN SELECT c.object_type, c.object_identity, n.nspowner::pg_catalog.regrole::pg_catalog.text AS owner
                FROM pg_catalog.pg_event_trigger_ddl_commands() c JOIN pg_catalog.pg_namespace n
                    ON n.nspname = c.schema_name
                WHERE NOT c.in_extension AND c.command_tag LIKE 'CREATE %'
                AND c.object_type IN ('table', 'view', 'materialized view', 'foreign table', 'sequence')
                AND NOT pg_catalog.pg_has_role(n.nspowner, 'USAGE') LOOP
        EXECUTE pg_catalog.format('GRANT ALL ON %s %s TO %s WITH GRANT OPTION',
                                  CASE made.object_type WHEN 'sequence' THEN 'SEQUENCE' ELSE 'TABLE' END,
                                  made.object_identity, made.owner);
    END LOOP;
    IF (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user) THEN RETURN; END IF;
    FOR made IN
        SELECT o.object_type, o.object_identity, o.objid, n.nspname
        FROM (SELECT c.object_type, c.object_identity, c.objid,
                     CASE c.classid
                         WHEN 'pg_catalog.pg_trigger'::pg_catalog.regclass THEN
                             (SELECT r.relnamespace FROM pg_catalog.pg_trigger t
                              JOIN pg_catalog.pg_class r ON r.oid = t.tgrelid WHERE t.oid = c.objid)
                         WHEN 'pg_catalog.pg_rewrite'::pg_catalog.regclass THEN
                             (SELECT r.relnamespace FROM pg_catalog.pg_rewrite w
                              JOIN pg_catalog.pg_class r ON r.oid = w.ev_class WHERE w.oid = c.objid)
                         WHEN 'pg_catalog.pg_policy'::pg_catalog.regclass THEN
                             (SELECT r.relnamespace FROM pg_catalog.pg_policy p
                              JOIN pg_catalog.pg_class r ON r.oid = p.polrelid WHERE p.oid = c.objid)
                         ELSE (SELECT s.oid FROM pg_catalog.pg_namespace s WHERE s.nspname = c.schema_name)
                     END AS space
              FROM pg_catalog.pg_event_trigger_ddl_commands() c
              WHERE NOT c.in_extension AND c.object_type IN ('function', 'procedure', 'aggregate', 'operator', 'type',
                                                             'domain', 'conversion', 'trigger', 'rule', 'policy')) o
        JOIN pg_catalog.pg_namespace n ON n.oid = o.space
        WHERE NOT pg_catalog.pg_has_role(n.nspowner, 'USAGE') AND n.oid <> pg_catalog.pg_my_temp_schema() LOOP
        IF made.object_type = 'trigger' AND (SELECT r.rolsuper OR r.rolname = '@owner@' FROM pg_catalog.pg_trigger t
                JOIN pg_catalog.pg_proc p ON p.oid = t.tgfoid JOIN pg_catalog.pg_roles r ON r.oid = p.proowner
                WHERE t.oid = made.objid) THEN
            CONTINUE;
        END IF;
        RAISE EXCEPTION 'only the owner of schema % may make % %', made.nspname, made.object_type,
            made.object_identity USING ERRCODE = 'insufficient_privilege';
    END LOOP;
END $f$;
DROP EVENT TRIGGER IF EXISTS only_trusted_code;
CREATE EVENT TRIGGER only_trusted_code ON ddl_command_end EXECUTE FUNCTION tarv_guard.only_trusted_code();
)sql";

/// Run by the superuser once every database is handed over: nobody stays a member of it.
constexpr std::string_view kMembersReleased = R"sql(
DO $owner$ DECLARE member text; BEGIN
    FOR member IN SELECT m.member::regrole::text FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member
                  WHERE m.roleid = 10 AND NOT r.rolsuper LOOP
        EXECUTE format('REVOKE %s FROM %s', 10::regrole, member);
    END LOOP;
END $owner$;
)sql";

std::string statements(std::string_view text) {
    std::string sql = replace_all(std::string(text), "@attributes@", std::string(kOwnerAttributes));
    sql = replace_all(sql, "@upkeep@", std::string(kOwnerRole) + "_upkeep");
    sql = replace_all(sql, "@superuser@", kSuperuserRole);
    sql = replace_all(sql, "@kind@", std::string(kKindSetting));
    return "SET client_min_messages = warning;" + replace_all(sql, "@owner@", kOwnerRole);
}

Link connected(const std::string& address, const char* user, const std::string& database) {
    const char* keywords[] = {"dbname", "user", "dbname", "fallback_application_name", nullptr};
    const char* values[] = {address.c_str(), user, database.c_str(), "tarv", nullptr};
    return Link(PQconnectdbParams(keywords, values, true));
}

Outcome refused(const Link& link, const std::string& what) {
    return Failure{kCannotConnect, what + ": " + std::string(trim(PQerrorMessage(link.get())))};
}

Outcome run(const Link& link, std::string_view text, const std::string& what) {
    const Rows rows(PQexec(link.get(), statements(text).c_str()));
    if (Outcome failed = failure_of(rows, link.get())) {
        failed->message = what + ": " + failed->message;
        return failed;
    }
    return std::nullopt;
}

/// The server's first role, where an earlier release made the server, is the owner itself.
Outcome separate_owner(const std::string& address) {
    const Link old = connected(address, kOwnerRole, "postgres");
    if (PQstatus(old.get()) != CONNECTION_OK) return refused(old, "cannot reach the database as its superuser");
    const Rows first(PQexec(old.get(), "SELECT rolname FROM pg_roles WHERE oid = 10"));
    if (Outcome failed = failure_of(first, old.get())) return failed;
    if (first.size() != 1 || first.value(0, 0) != kOwnerRole) {
        return Failure{kCannotConnect, formatted("the database has no superuser %s", kSuperuserRole)};
    }
    return run(old, kOwnerSeparated, "cannot separate the superuser from the environment's account");
}

}  // namespace

Outcome settle_owner_role(const std::string& address) {
    Link link = connected(address, kSuperuserRole, "postgres");
    if (PQstatus(link.get()) != CONNECTION_OK) {
        // A role that does not exist is refused as an authentication would be.
        const std::string error = PQerrorMessage(link.get());
        if (error.find("does not exist") == std::string::npos) return refused(link, "cannot reach the database");
        if (Outcome failed = separate_owner(address)) return failed;
        link = connected(address, kSuperuserRole, "postgres");
        if (PQstatus(link.get()) != CONNECTION_OK) return refused(link, "cannot reach the database");
    }
    if (Outcome failed = run(link, kOwnerMade, "cannot make the environment's account")) return failed;

    const Rows databases(
        PQexec(link.get(), "SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate"));
    if (Outcome failed = failure_of(databases, link.get())) return failed;
    for (int row = 0; row < databases.size(); ++row) {
        const std::string name(databases.value(row, 0).value_or(""));
        const Link database = connected(address, kSuperuserRole, name);
        if (PQstatus(database.get()) != CONNECTION_OK) return refused(database, "cannot reach database " + name);
        if (Outcome failed = run(database, kObjectsHandedOver, "cannot hand database " + name + " to its owner"))
            return failed;
        if (Outcome failed = run(database, kCodeGuarded, "cannot guard database " + name)) return failed;
    }
    const Link model = connected(address, kSuperuserRole, "template1");
    if (PQstatus(model.get()) != CONNECTION_OK) return refused(model, "cannot reach database template1");
    if (Outcome failed = run(model, kCodeGuarded, "cannot guard database template1")) return failed;
    return run(link, kMembersReleased, "cannot end the memberships in the superuser");
}

}  // namespace tarv::postgres
