/*
 * Builds SQL text and sends nothing itself: connect puts both results into the login that it opens
 * a connection with. The first makes a database's schema with its marks, catalogue views and
 * functions; the second is a block that moves certain members of the schema's owner to direct
 * grants. Both take the schema's name already in double quotes, as schema_of gives it.
 */
#include "standins/esql/dialect.h"
#include "standins/postgres/padded_text.h"
#include "standins/postgres/quoting.h"
#include "util/strings.h"

namespace tarv::esqllib {

// The search path puts the database's schema before PostgreSQL's own, so that these win over functions of the same
// operands. A CHAR is a padded text, whose trailing blanks Informix ignores.
std::string database_schema(const std::string& schema) {
    // The word SCHEMA in the template stands for the quoted name, so SCHEMA.sysusers becomes
    // "d.informix".sysusers, one schema whose name has a dot in it. The first two statements are
    // joined on outside replace_all because they need SCHEMA as a keyword; the template itself
    // cannot use that keyword in capitals. The bpchar variants work on plain(), and those that
    // return a bpchar pass the result through stored(). substring_of without a size takes the rest
    // of the text, and mod works on fractions: mod(7.5, 2) is 7.5 - 2 * trunc(3.75) = 1.5.
    return "CREATE EXTENSION IF NOT EXISTS lo SCHEMA public; CREATE SCHEMA " + schema + ";" +
           postgres::padded_text_functions(schema) +
           replace_all(R"sql(
CREATE TABLE SCHEMA.database_marks (logged boolean NOT NULL, ansi boolean NOT NULL, locale text NOT NULL);
INSERT INTO SCHEMA.database_marks VALUES (true, false, 'en_us.utf8');

-- Who may use the database, as C (connect), R (resource) or D (DBA), and who owns its tables.
CREATE VIEW SCHEMA.sysusers AS
    SELECT r.rolname::text AS username,
           CASE WHEN pg_has_role(r.oid, n.nspowner, 'MEMBER') OR EXISTS (SELECT FROM pg_default_acl d,
                     aclexplode(d.defaclacl) a WHERE d.defaclnamespace = n.oid AND a.grantee = r.oid
                     AND a.privilege_type = 'TRUNCATE') THEN 'D'
                WHEN has_schema_privilege(r.oid, n.oid, 'CREATE') THEN 'R' ELSE 'C' END::text AS usertype
    FROM pg_roles r JOIN pg_namespace n ON n.nspname = current_schema()
    WHERE has_schema_privilege(r.oid, n.oid, 'USAGE') AND r.rolname NOT LIKE 'pg\_%';
CREATE VIEW SCHEMA.systables AS
    SELECT c.relname::text AS tabname, r.rolname::text AS owner
    FROM pg_class c JOIN pg_roles r ON r.oid = c.relowner JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'p');

-- CONNECT lets an account read the database's marks and catalogue.
GRANT SELECT ON SCHEMA.database_marks, SCHEMA.sysusers, SCHEMA.systables TO PUBLIC;

CREATE FUNCTION SCHEMA.joined(a bpchar, b bpchar) RETURNS bpchar STABLE LANGUAGE sql
    RETURN SCHEMA.stored(SCHEMA.plain(a) || SCHEMA.plain(b));
CREATE FUNCTION SCHEMA.joined(a text, b text) RETURNS text IMMUTABLE LANGUAGE sql RETURN a || b;
CREATE FUNCTION SCHEMA.length(s bpchar) RETURNS integer STABLE LANGUAGE sql
    RETURN pg_catalog.length(rtrim(SCHEMA.plain(s), ' '));
CREATE FUNCTION SCHEMA.upper(s bpchar) RETURNS bpchar STABLE LANGUAGE sql
    RETURN SCHEMA.stored(pg_catalog.upper(SCHEMA.plain(s)));
CREATE FUNCTION SCHEMA.lower(s bpchar) RETURNS bpchar STABLE LANGUAGE sql
    RETURN SCHEMA.stored(pg_catalog.lower(SCHEMA.plain(s)));
CREATE FUNCTION SCHEMA.substring_of(s bpchar, start integer, size integer = NULL) RETURNS bpchar STABLE LANGUAGE sql
    RETURN SCHEMA.stored(pg_catalog.substr(SCHEMA.plain(s), start, coalesce(size, pg_catalog.length(SCHEMA.plain(s)))));
CREATE FUNCTION SCHEMA.substring_of(s text, start integer, size integer = NULL) RETURNS text IMMUTABLE LANGUAGE sql
    RETURN pg_catalog.substr(s, start, coalesce(size, pg_catalog.length(s)));
-- The operand of a cast to a number: a CHAR's text, anything else as it is.
CREATE FUNCTION SCHEMA.plain_of(s bpchar) RETURNS text STABLE LANGUAGE sql RETURN SCHEMA.plain(s);
CREATE FUNCTION SCHEMA.plain_of(s text) RETURNS text IMMUTABLE LANGUAGE sql RETURN s;
CREATE FUNCTION SCHEMA.plain_of(v anyelement) RETURNS anyelement IMMUTABLE LANGUAGE sql AS 'SELECT v';
-- Side 1 trims the leading characters, 2 the trailing ones, 3 both.
CREATE FUNCTION SCHEMA.trimmed(s text, c text, side integer) RETURNS text IMMUTABLE LANGUAGE sql
    RETURN CASE side WHEN 1 THEN ltrim(s, c) WHEN 2 THEN rtrim(s, c) ELSE btrim(s, c) END;
CREATE FUNCTION SCHEMA.trimmed(s bpchar, c bpchar, side integer) RETURNS bpchar STABLE LANGUAGE sql
    RETURN SCHEMA.stored(SCHEMA.trimmed(SCHEMA.plain(s), SCHEMA.plain(c), side));
CREATE FUNCTION SCHEMA.mod(a float8, b float8) RETURNS float8 IMMUTABLE LANGUAGE sql RETURN a - b * trunc(a / b);

-- The objects of a table's BLOB columns, or of one of them, before the table or column goes.
CREATE FUNCTION SCHEMA.unlink_objects(tab text, col text = NULL) RETURNS void LANGUAGE plpgsql AS $f$
DECLARE
    c record;
BEGIN
    FOR c IN SELECT a.attname FROM pg_attribute a
             WHERE a.attrelid = to_regclass(quote_ident(current_schema()) || '.' || quote_ident(lower(tab)))
               AND a.atttypid = 'public.lo'::regtype AND NOT a.attisdropped AND (col IS NULL OR a.attname = lower(col))
    LOOP
        EXECUTE format('SELECT lo_unlink(%I) FROM %I.%I WHERE %I IS NOT NULL', c.attname, current_schema(),
                       lower(tab), c.attname);
    END LOOP;
END $f$;
)sql",
                       "SCHEMA", schema);
}

// Replaces membership in the owning role by grants on the schema, for the member whose name with
// '.informix' behind it is the schema's name: for "d.informix" that is the role d. Superusers are
// left out. A second run finds no such member and changes nothing, so the block can go with every
// login. The member still shows as D in sysusers, because the default privileges granted here
// include TRUNCATE, which that view looks for.
std::string dba_members_converted(const std::string& schema) {
    const std::string name = postgres::quoted_literal(schema.substr(1, schema.size() - 2));
    // `owner` stays null when the schema does not exist or the login may not use the owner's role,
    // and the block then returns before it touches anything. Both kinds of table grants are
    // needed: GRANT ALL ON ALL TABLES reaches the tables that exist now, ALTER DEFAULT PRIVILEGES
    // those that the owner makes later.
    return "DO $dba$ DECLARE owner text; member text; BEGIN "
           "SELECT r.rolname INTO owner FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner WHERE n.nspname = " +
           name +
           " AND pg_has_role(r.oid, 'USAGE'); IF owner IS NULL THEN RETURN; END IF; "
           "FOR member IN SELECT m.rolname FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member "
           "WHERE a.roleid = owner::regrole AND NOT m.rolsuper AND m.rolname || '.informix' = " +
           name +
           " LOOP "
           "EXECUTE format('REVOKE %I FROM %I', owner, member); "
           "EXECUTE format('GRANT USAGE, CREATE ON SCHEMA %I TO %I', " +
           name + ", member); EXECUTE format('GRANT ALL ON ALL TABLES IN SCHEMA %I TO %I', " + name +
           ", member); EXECUTE format('ALTER DEFAULT PRIVILEGES FOR ROLE %I IN SCHEMA %I GRANT ALL ON TABLES TO %I', "
           "owner, " +
           name + ", member); END LOOP; END $dba$";
}

}  // namespace tarv::esqllib
