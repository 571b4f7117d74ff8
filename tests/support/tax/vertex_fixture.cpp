/*
 * Fills four schemas on a PostgreSQL server with a small, fixed set of tax data, builds request
 * messages from usable defaults, and works out the reply row that a request must get. The
 * constructor only names the schemas in the bridge's variables; install_vertex opens the
 * connection that the other methods share, so it must run before any of them. The expected row is
 * calculated in SQL from the loaded tables, so a changed rate alters the expectation without an
 * edit here.
 */
#include "support/tax/vertex_fixture.h"

#include <stdexcept>

#include "util/strings.h"

namespace tarv::test {
namespace {

// The drop comes first, with CASCADE, so the script can run again on the same server and still end
// with empty tables.
constexpr const char* kSchemas = R"(
    DROP SCHEMA IF EXISTS vx_geo, vx_rate, vx_tdm, vx_reg CASCADE;
    CREATE SCHEMA vx_geo; CREATE SCHEMA vx_rate; CREATE SCHEMA vx_tdm; CREATE SCHEMA vx_reg;
    CREATE TABLE vx_geo.locations (state text, city text, zip text, county text, geo_code text);
    CREATE TABLE vx_rate.rates (geo_code text, level integer, rate numeric, add_to integer);
    CREATE TABLE vx_rate.additional_rates (geo_code text, kind integer, rate numeric, add_to integer);
    CREATE TABLE vx_rate.situs (state text, situs integer);
    CREATE TABLE vx_rate.faults (product text, call text, code integer);
    CREATE TABLE vx_tdm.taxability (product text, level integer, taxable boolean);
    CREATE TABLE vx_reg.register (invoice text, line integer, customer text, company text, product text,
                                  amount numeric, tax numeric);
)";

// An empty last field is NULL in COPY's CSV format, so add_to is set only for level 3 of
// 440310000. Codes without levels 2 and 3 have no rows for them, rather than rates of zero.
constexpr const char* kRates =
    "geo_code,level,rate,add_to\n"
    "440310000,0,0.06,\n440310000,1,0.01,\n440310000,2,0.005,\n440310000,3,0.0025,1\n"
    "440320000,0,0.06,\n440320000,1,0.01,\n"
    "770310000,0,0.05,\n770310000,1,0.01,\n"
    "450010000,0,0.04,\n450010000,1,0.01,\n450010000,2,0.01,\n"
    "460010000,0,0.04,\n460010000,1,0.01,\n460010000,2,0.01,\n";
// Only kind 1 has a row. Kinds 0 and 2 reach the expected row as zeros.
constexpr const char* kAdditionalRates = "geo_code,kind,rate,add_to\n440310000,1,0.001,\n";
constexpr const char* kSitus = "state,situs\n45,3\n46,4\n";
// F_CALC and F_NOTES name the same call with different codes, so the product is what tells the two
// rows apart.
constexpr const char* kFaults =
    "product,call,code\n"
    "F_PRODUCT,product,0\nF_INVOICE,invoice,0\nF_CUSTOMER,customer,0\nF_REGISTER,write_register,0\n"
    "F_COMPANY,company,0\nF_AREA,user_area,0\nF_CALC,VstCalcTax,4\nF_INV,VstGetInvDetail,0\n"
    "F_STATE,VstGetLineLocal,0\nF_CITY,VstGetLineLocal,2\nF_COUNTY,VstGetLineLocal,1\nF_DIST,VstGetLineLocal,3\n"
    "F_XCOUNTY,VstGetLineLocalAddtl,0\nF_XCITY,VstGetLineLocalAddtl,1\nF_RESET,VstResetHdl,0\nF_NOTES,VstCalcTax,8\n";
constexpr const char* kTaxability = "product,level,taxable\nEXEMPT,0,false\n";

// The 80 Springfield rows share state and city and differ in the rest: i = 7 gives zip 90007,
// County 7 and geo code 050000007, whose leading zero survives because the column is text.
std::string locations() {
    std::string csv = "state,city,zip,county,geo_code\nNV,Reno,89501,Washoe,290310000\n";
    for (int i = 0; i < 80; ++i) csv += formatted("CA,Springfield,90%03d,County %d,05%07d\n", i, i, i);
    return csv;
}

}  // namespace

std::string vertex_schema_statements() {
    return kSchemas;
}

std::string vertex_tax(const std::vector<std::pair<int, std::string>>& fields, bool enhanced) {
    std::vector<std::pair<int, std::string>> all = {
        {6, "Carson"},     {7, "NV"},   {8, "89701"}, {9, "440310000"}, {10, "0"},  {14, "440310000"},
        {19, "440310000"}, {22, "200"}, {26, "1"},    {27, "P1"},       {28, "C1"}, {29, "C2"},
        {30, "INV1"},      {32, "1"},   {35, "CO1"},  {36, "AREA"}};
    for (const auto& field : fields) {
        // A given field replaces the default of the same number, so {22, "100"} leaves no 200
        // behind. When a number is given twice, the later one wins.
        std::erase_if(all, [&](const auto& each) { return each.first == field.first; });
        all.push_back(field);
    }
    return data_message(1, 2, enhanced ? 57 : 47, all);
}

VertexBridgeTest::VertexBridgeTest() {
    variables = {"VERTEXGEO=vx_geo",
                 "VERTEXRATE=vx_rate",
                 "VERTEXTDM=vx_tdm",
                 "VERTEXREG=vx_reg",
                 "VERTEXUSER=" + std::string(Environment::kUser),
                 "VERTEXPWD=not.a.secret.x7"};
}

// The schemas must exist before the copies. The tables have no foreign keys, so the copies
// themselves may come in any order.
void VertexBridgeTest::install_vertex() {
    database.emplace();
    database->execute(kSchemas);
    copy_into("vx_geo.locations", locations());
    copy_into("vx_rate.rates", kRates);
    copy_into("vx_rate.additional_rates", kAdditionalRates);
    copy_into("vx_rate.situs", kSitus);
    copy_into("vx_rate.faults", kFaults);
    copy_into("vx_tdm.taxability", kTaxability);
}

void VertexBridgeTest::copy_into(const std::string& table, const std::string& csv) {
    const postgres::Rows started(
        PQexec(database->link(), ("COPY " + table + " FROM STDIN WITH (FORMAT csv, HEADER)").c_str()));
    if (PQresultStatus(started.result()) != PGRES_COPY_IN) throw std::runtime_error(PQerrorMessage(database->link()));
    // A null message ends the copy normally; a text there would make the server fail it.
    if (PQputCopyData(database->link(), csv.data(), static_cast<int>(csv.size())) != 1 ||
        PQputCopyEnd(database->link(), nullptr) != 1)
        throw std::runtime_error(PQerrorMessage(database->link()));
    // The server reports a malformed row only in this result, after the end of the data. The
    // remaining results must be read until null before the connection takes another command.
    database->checked(PQgetResult(database->link()));
    while (PGresult* rest = PQgetResult(database->link())) PQclear(rest);
}

std::string VertexBridgeTest::server_value(const std::string& sql) {
    return std::string(database->execute(sql).value(0, 0).value_or(""));
}

// The row of a result for the ship-to geo code 440310000 and a line of 200, as the server works it out from the
// rate tables: a standard request adds the district to the city.
std::string VertexBridgeTest::expected_vertex_row(bool enhanced) {
    const char* numbers = enhanced ? "s, c, t, d, xc, xt, xd, 200 * s, 200 * c, 200 * t, 200 * d, 200 * xc, 200 * xt,"
                                     " 200 * xd, 200 * (s + c + t + d + xc + xt + xd),"
                                     " 200 + 200 * (s + c + t + d + xc + xt + xd)"
                                   : "s, c, t + d, xc, xt, 200 * s, 200 * c, 200 * (t + d), 200 * xc, 200 * xt,"
                                     " 200 * (s + c + t + d + xc + xt), 200 + 200 * (s + c + t + d + xc + xt)";
    std::string list;
    for (std::string_view rest = numbers; !rest.empty();) {
        // Splitting at commas works because no term contains one. Each term gets its own to_char,
        // so 0.06 prints as 0.060000 and 200 * 0.06 as 12.000000.
        const std::string_view term = trim(take_field(rest, ','));
        list += formatted("%sto_char(%.*s, 'FM999999990.000000')", list.empty() ? "" : ", ",
                          static_cast<int>(term.size()), term.data());
    }
    const std::string rate =
        "coalesce((SELECT rate FROM vx_rate.rates WHERE geo_code = '440310000' AND level = %d), 0)";
    const std::string extra =
        "coalesce((SELECT rate FROM vx_rate.additional_rates WHERE geo_code = '440310000' AND kind = %d), 0)";
    // The joined text is itself a format with seven %d, filled with levels 0 to 3 and then kinds 0
    // to 2. With the rates above the sum is 0.06 + 0.01 + 0.005 + 0.0025 + 0.001 = 0.0785, so a
    // line of 200 has a tax of 15.7 and a total of 215.7.
    const std::string values = formatted(("SELECT " + rate + " s, " + rate + " c, " + rate + " t, " + rate + " d, " +
                                          extra + " xc, " + extra + " xt, " + extra + " xd")
                                             .c_str(),
                                         0, 1, 2, 3, 0, 1, 2);
    return "7~1~1~2~1~" + server_value("SELECT concat_ws('~', " + list + ") || '~' FROM (" + values + ") v") +
           (enhanced ? "" : "T~T~");
}

}  // namespace tarv::test
