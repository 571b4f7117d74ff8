/*
 * Builds one SQL script, returned as a string, that creates a schema of views, functions and
 * operators giving Oracle's results on PostgreSQL; nothing is executed here. The script ends with
 * whatever administration_schema() returns, so that part can count on the schema existing.
 * Overloads funnel into a few working bodies: the bpchar forms pass concat(s) to the text forms,
 * and the operators name functions created just before them. Statement order therefore matters,
 * since PostgreSQL resolves the names in a RETURN body when the function is created, and CREATE
 * OPERATOR needs its function. CREATE SCHEMA has no IF NOT EXISTS, so a second run in the same
 * database fails.
 */
#include "standins/oci/administration.h"
#include "standins/oci/dialect.h"

namespace tarv::ocilib {

// The search path puts this schema before PostgreSQL's own, so its operators win over those of the same operands.
// Oracle's DATE is a timestamp, and two of them are days apart; its TIMESTAMP is one with a time zone, which the
// session keeps at UTC, and two of them are an interval apart. Oracle's texts: an empty one is NULL, and a CHAR keeps
// its blanks, which concat() shows and a cast to text drops.
std::string oracle_schema() {
    // STRICT functions give NULL for a NULL argument; joined is not STRICT, so NULL || 'a' gives
    // 'a', while two empty texts give NULL. In substr a negative start counts from the end:
    // ('hello', -3, 2) starts at 5 - 3 + 1 = 3 and gives 'll', while -6 lands on 0 and gives NULL.
    // Capping count at the length keeps a huge size within the integer cast. mod keeps the
    // dividend's sign: -7 and 3 give -1. day_to_second negates the whole interval, because
    // PostgreSQL reads '-1 02:00:00' as minus a day plus two hours. Timestamps 36 hours apart
    // subtract to 1.5.
    return R"sql(
CREATE SCHEMA oracle;
CREATE VIEW oracle.dual AS SELECT 'X'::varchar(1) AS dummy;
CREATE VIEW oracle.v$nls_parameters AS SELECT parameter::varchar(64), value::varchar(64) FROM (VALUES
    ('NLS_LANGUAGE', 'AMERICAN'), ('NLS_TERRITORY', 'AMERICA'), ('NLS_CHARACTERSET', 'AL32UTF8'),
    ('NLS_NCHAR_CHARACTERSET', 'AL16UTF16'),
    ('NLS_SORT', coalesce(nullif(current_setting('oracle.nls_sort', true), ''), 'BINARY')),
    ('NLS_COMP', coalesce(nullif(current_setting('oracle.nls_comp', true), ''), 'BINARY'))) AS p(parameter, value);

CREATE FUNCTION oracle.substr(s text, start numeric, size numeric) RETURNS text IMMUTABLE STRICT LANGUAGE plpgsql AS $f$
DECLARE
    first bigint := trunc(start);
    count bigint := trunc(size);
    whole bigint := length(s);
BEGIN
    IF count < 1 THEN RETURN NULL; END IF;
    IF first = 0 THEN first := 1; ELSIF first < 0 THEN first := whole + first + 1; END IF;
    IF first < 1 OR first > whole THEN RETURN NULL; END IF;
    RETURN nullif(pg_catalog.substr(s, first::integer, least(count, whole)::integer), '');
END $f$;
CREATE FUNCTION oracle.substr(s text, start numeric) RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.substr(s, start, length(s));
CREATE FUNCTION oracle.substr(s bpchar, start numeric, size numeric) RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.substr(concat(s), start, size);
CREATE FUNCTION oracle.substr(s bpchar, start numeric) RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.substr(concat(s), start);
CREATE FUNCTION oracle.substrb(s text, start numeric, size numeric) RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.substr(s, start, size);
CREATE FUNCTION oracle.substrb(s text, start numeric) RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.substr(s, start);
CREATE FUNCTION oracle.substrb(s bpchar, start numeric, size numeric) RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.substr(concat(s), start, size);
CREATE FUNCTION oracle.substrb(s bpchar, start numeric) RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.substr(concat(s), start);
CREATE FUNCTION oracle.substrb(s bytea, start numeric, size numeric) RETURNS bytea IMMUTABLE STRICT LANGUAGE sql
    RETURN CASE WHEN trunc(size) < 1 OR length(s) = 0 THEN NULL ELSE nullif(pg_catalog.substr(s,
        (CASE WHEN trunc(start) = 0 THEN 1 WHEN trunc(start) < 0 THEN length(s) + trunc(start) + 1 ELSE trunc(start) END)::integer,
        least(trunc(size), length(s))::integer), '\x'::bytea) END;
CREATE FUNCTION oracle.substrb(s bytea, start numeric) RETURNS bytea IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.substrb(s, start, length(s));

CREATE FUNCTION oracle.mod(a numeric, b numeric) RETURNS numeric IMMUTABLE STRICT LANGUAGE sql
    RETURN CASE WHEN b = 0 THEN a ELSE a - b * trunc(a / b) END;
CREATE FUNCTION oracle.divide(a integer, b integer) RETURNS numeric IMMUTABLE STRICT LANGUAGE sql RETURN a::numeric / b;
CREATE FUNCTION oracle.divide(a bigint, b bigint) RETURNS numeric IMMUTABLE STRICT LANGUAGE sql RETURN a::numeric / b;
CREATE FUNCTION oracle.divide(a integer, b bigint) RETURNS numeric IMMUTABLE STRICT LANGUAGE sql RETURN a::numeric / b;
CREATE FUNCTION oracle.divide(a bigint, b integer) RETURNS numeric IMMUTABLE STRICT LANGUAGE sql RETURN a::numeric / b;
CREATE OPERATOR oracle./ (FUNCTION = oracle.divide, LEFTARG = integer, RIGHTARG = integer);
CREATE OPERATOR oracle./ (FUNCTION = oracle.divide, LEFTARG = bigint, RIGHTARG = bigint);
CREATE OPERATOR oracle./ (FUNCTION = oracle.divide, LEFTARG = integer, RIGHTARG = bigint);
CREATE OPERATOR oracle./ (FUNCTION = oracle.divide, LEFTARG = bigint, RIGHTARG = integer);
CREATE FUNCTION oracle.trunc(n numeric) RETURNS numeric IMMUTABLE STRICT LANGUAGE sql RETURN pg_catalog.trunc(n);
CREATE FUNCTION oracle.trunc(n numeric, places integer) RETURNS numeric IMMUTABLE STRICT LANGUAGE sql
    RETURN pg_catalog.trunc(n, places);
CREATE FUNCTION oracle.trunc(t timestamp) RETURNS timestamp(0) IMMUTABLE STRICT LANGUAGE sql
    RETURN date_trunc('day', t);
CREATE FUNCTION oracle.trunc(t timestamptz) RETURNS timestamp(0) STABLE STRICT LANGUAGE sql
    RETURN date_trunc('day', t::timestamp);

CREATE FUNCTION oracle.rtrim(s text, set text = ' ') RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN nullif(pg_catalog.rtrim(s, set), '');
CREATE FUNCTION oracle.rtrim(s bpchar, set text = ' ') RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.rtrim(concat(s), set);
CREATE FUNCTION oracle.ltrim(s text, set text = ' ') RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN nullif(pg_catalog.ltrim(s, set), '');
CREATE FUNCTION oracle.ltrim(s bpchar, set text = ' ') RETURNS text IMMUTABLE STRICT LANGUAGE sql
    RETURN oracle.ltrim(concat(s), set);
CREATE FUNCTION oracle.length(s text) RETURNS integer IMMUTABLE STRICT LANGUAGE sql RETURN pg_catalog.length(s);
CREATE FUNCTION oracle.length(s bpchar) RETURNS integer IMMUTABLE STRICT LANGUAGE sql RETURN pg_catalog.length(concat(s));
CREATE FUNCTION oracle.length(s bytea) RETURNS integer IMMUTABLE STRICT LANGUAGE sql RETURN pg_catalog.length(s);

CREATE FUNCTION oracle.joined(a text, b text) RETURNS text IMMUTABLE LANGUAGE sql
    RETURN nullif(pg_catalog.textcat(coalesce(a, ''), coalesce(b, '')), '');
CREATE FUNCTION oracle.joined(a bpchar, b bpchar) RETURNS text IMMUTABLE LANGUAGE sql
    RETURN oracle.joined(concat(a), concat(b));
CREATE FUNCTION oracle.joined(a bpchar, b text) RETURNS text IMMUTABLE LANGUAGE sql RETURN oracle.joined(concat(a), b);
CREATE FUNCTION oracle.joined(a text, b bpchar) RETURNS text IMMUTABLE LANGUAGE sql RETURN oracle.joined(a, concat(b));
CREATE OPERATOR oracle.|| (FUNCTION = oracle.joined, LEFTARG = text, RIGHTARG = text);
CREATE OPERATOR oracle.|| (FUNCTION = oracle.joined, LEFTARG = bpchar, RIGHTARG = bpchar);
CREATE OPERATOR oracle.|| (FUNCTION = oracle.joined, LEFTARG = bpchar, RIGHTARG = text);
CREATE OPERATOR oracle.|| (FUNCTION = oracle.joined, LEFTARG = text, RIGHTARG = bpchar);

CREATE FUNCTION oracle.regexp_like(s text, pattern text) RETURNS boolean IMMUTABLE STRICT LANGUAGE sql RETURN s ~ pattern;
CREATE FUNCTION oracle.regexp_like(s bpchar, pattern text) RETURNS boolean IMMUTABLE STRICT LANGUAGE sql
    RETURN concat(s) ~ pattern;
CREATE FUNCTION oracle.hextoraw(digits text) RETURNS bytea IMMUTABLE STRICT LANGUAGE sql
    RETURN nullif(decode(digits, 'hex'), '\x'::bytea);

CREATE FUNCTION oracle.numtodsinterval(n numeric, unit text) RETURNS interval IMMUTABLE STRICT LANGUAGE sql
    RETURN justify_hours(n * CASE upper(unit) WHEN 'DAY' THEN interval '1 day' WHEN 'HOUR' THEN interval '1 hour'
                                WHEN 'MINUTE' THEN interval '1 minute' ELSE interval '1 second' END);
CREATE FUNCTION oracle.day_to_second(literal text) RETURNS interval IMMUTABLE STRICT LANGUAGE sql
    RETURN CASE WHEN ltrim(literal) LIKE '-%' THEN -(ltrim(ltrim(literal), '-')::interval) ELSE literal::interval END;
CREATE FUNCTION oracle.to_date(literal text, format text) RETURNS timestamp(0) IMMUTABLE STRICT LANGUAGE sql
    RETURN CASE upper(format)
        WHEN 'SYYYYMMDD' THEN make_timestamp(substr(literal, 1, 5)::integer, substr(literal, 6, 2)::integer,
                                             substr(literal, 8, 2)::integer, 0, 0, 0)
        WHEN 'SYYYYMMDDHH24MISS' THEN make_timestamp(substr(literal, 1, 5)::integer, substr(literal, 6, 2)::integer,
            substr(literal, 8, 2)::integer, substr(literal, 10, 2)::integer, substr(literal, 12, 2)::integer,
            substr(literal, 14, 2)::integer)
        ELSE to_timestamp(literal, format)::timestamp END;

CREATE FUNCTION oracle.plus_days(t timestamp, days numeric) RETURNS timestamp(0) IMMUTABLE STRICT LANGUAGE sql
    RETURN t + days * interval '1 day';
CREATE FUNCTION oracle.days_plus(days numeric, t timestamp) RETURNS timestamp(0) IMMUTABLE STRICT LANGUAGE sql
    RETURN t + days * interval '1 day';
CREATE FUNCTION oracle.minus_days(t timestamp, days numeric) RETURNS timestamp(0) IMMUTABLE STRICT LANGUAGE sql
    RETURN t - days * interval '1 day';
CREATE OPERATOR oracle.+ (FUNCTION = oracle.plus_days, LEFTARG = timestamp, RIGHTARG = numeric);
CREATE OPERATOR oracle.+ (FUNCTION = oracle.days_plus, LEFTARG = numeric, RIGHTARG = timestamp);
CREATE OPERATOR oracle.- (FUNCTION = oracle.minus_days, LEFTARG = timestamp, RIGHTARG = numeric);
CREATE FUNCTION oracle.plus_days(t timestamptz, days numeric) RETURNS timestamp(0) STABLE STRICT LANGUAGE sql
    RETURN t::timestamp + days * interval '1 day';
CREATE FUNCTION oracle.minus_days(t timestamptz, days numeric) RETURNS timestamp(0) STABLE STRICT LANGUAGE sql
    RETURN t::timestamp - days * interval '1 day';
CREATE OPERATOR oracle.+ (FUNCTION = oracle.plus_days, LEFTARG = timestamptz, RIGHTARG = numeric);
CREATE OPERATOR oracle.- (FUNCTION = oracle.minus_days, LEFTARG = timestamptz, RIGHTARG = numeric);
CREATE FUNCTION oracle.days_between(a timestamp, b timestamp) RETURNS numeric IMMUTABLE STRICT LANGUAGE sql
    RETURN extract(epoch FROM a - b) / 86400;
CREATE OPERATOR oracle.- (FUNCTION = oracle.days_between, LEFTARG = timestamp, RIGHTARG = timestamp);
)sql" + administration_schema();
}

}  // namespace tarv::ocilib
