/*
 * Turns view requests and their answers into messages and back. A request is a run of items, each
 * a token with its data, closed by DBV_SEND_END_MSG; the writer leaves out what is not set, and
 * the reader hands each token to read_item(), which accepts them in any order. An answer begins
 * with its kind as a token, followed by the data of that kind: missing dictionaries, an error or
 * rows. Writers and readers here go in pairs and must agree on the width and order of every field.
 * Input that cannot be read fails the ItemReader, and the public readers report that through their
 * results.
 */
#include "db/query/view_message.h"

#include "db/query/view_codec.h"
#include "env/streams/stream.h"

namespace tarv {
namespace {

using enum QpCode;
using Command = ViewRequest::Command;

constexpr size_t kMaxErrorText = 4095;

/// A client sends a list when it has 128 ids; a longer one is left from failed requests.
constexpr size_t kMaxViewIds = 1 << 16;

// A kind other than kSelect and kDelete goes out as an update, so a new kind needs a branch here
// as well as a case in read_item().
QpCode token_of(ViewStatement::Kind kind) {
    if (kind == ViewStatement::Kind::kSelect) return DBV_SEND_SEL_STATEMENT;
    return kind == ViewStatement::Kind::kDelete ? DBV_SEND_DEL_STATEMENT : DBV_SEND_UPD_STATEMENT;
}

void write_ids(ItemWriter& out, QpCode token, const std::vector<uint32_t>& ids) {
    if (ids.empty()) return;
    // The same limit as in read_ids(), which would reject the longer list. The call does not leave
    // the function; the items are still written.
    if (ids.size() > kMaxViewIds) out.fail();
    out.token(token);
    out.bu4(static_cast<uint32_t>(ids.size()));
    for (const uint32_t id : ids) out.bu4(id);
}

void read_ids(ItemReader& in, std::vector<uint32_t>& ids) {
    // A repeated item adds to the ids already read, so the limit holds for the sum: 40000 ids and
    // then 30000 more are rejected.
    const size_t total = ids.size() + in.bu4();
    // After reject() the reader is no longer ok, so the loop below reads nothing.
    if (total > kMaxViewIds) reject(in, "too many view ids");
    while (ids.size() < total && in.ok()) ids.push_back(in.bu4());
}

void write_bindings(ItemWriter& out, QpCode token, const std::vector<ViewBinding>& bindings) {
    out.token(token);
    // The count takes one byte, which leaves room for 255 bindings at most.
    out.bu1(bindings.size());
    for (const ViewBinding& binding : bindings) {
        out.bu1(binding.position);
        write_value(out, binding.value.variable.value());
    }
}

void read_bindings(ItemReader& in, std::vector<ViewBinding>& bindings) {
    // A one-byte count keeps this to 255 elements, even if the message is damaged.
    bindings.resize(in.bu1());
    for (ViewBinding& binding : bindings) {
        binding.position = in.bu1();
        read_value(in, in.token(), binding.value);
    }
}

/// A second list in one request takes the place of the first.
void read_hostvars(ItemReader& in, ViewRequest& request) {
    request.hostvars.clear();
    for (size_t count = in.bu1(); count > 0 && in.ok(); --count) {
        // Read in a statement of its own because the order in which function arguments are
        // evaluated is not fixed, and the position stands before the value's token.
        const uint8_t position = in.bu1();
        read_value(in, in.token(), request.add_hostvar(position).value);
    }
}

void write_compnrs(ItemWriter& out, const std::vector<Compnr>& companies) {
    out.token(kAllowedCompnrs);
    out.bu2(companies.size());
    for (const Compnr company : companies) out.bu2(static_cast<uint16_t>(company));
}

std::vector<Compnr> read_compnrs(ItemReader& in) {
    // The two-byte count bounds the vector at 65535 numbers before any of them is read.
    std::vector<Compnr> companies(in.bu2());
    for (Compnr& company : companies) company = static_cast<Compnr>(in.bu2());
    return companies;
}

/// What may change from one execution to the next.
void write_settings(ItemWriter& out, const ViewRequest& request) {
    // Tests for presence, not for the number: a limit of 0 is sent too, while an unset one sends
    // nothing and stays unset at the reader.
    if (request.row_limit) {
        out.token(DBV_SEND_NR_ROWS);
        out.bu4(*request.row_limit);
    }
    if (request.compnr) {
        out.token(DBV_SEND_COMPNR);
        out.bu2(static_cast<uint16_t>(*request.compnr));
    }
    if (!request.hostvars.empty()) write_bindings(out, DBV_SEND_HVARS, request.hostvars);
}

/// What may change from one run of the view to the next.
void write_inputs(ItemWriter& out, const ViewRequest& request) {
    if (request.timeout) {
        out.token(DBV_SEND_TIMEOUT);
        // The sign survives the trip: -1 travels as 4294967295, and read_item() casts it back to
        // -1.
        out.bu4(static_cast<uint32_t>(*request.timeout));
    }
    // Unlike the host variables, a list that is present but empty is sent, so the reader can tell
    // it from no list. The same holds for the allowed companies below.
    if (request.subquery_results) write_bindings(out, DBV_SEND_SUBQ_RESULT, *request.subquery_results);
    if (request.input_rows) {
        out.token(DBV_SEND_INCOLS);
        rds_send_block(*request.input_rows, out);
    }
    if (request.allowed_compnrs) write_compnrs(out, *request.allowed_compnrs);
}

void read_description(ItemReader& in, ViewStatement::Kind kind, ViewRequest& request) {
    request.statement = std::make_unique<ViewStatement>(read_statement(in));
    // The kind travels in the token and not in the description, so it is set once the description
    // has been read.
    request.statement->kind = kind;
}

// Of items that come twice, the two id lists add up, while the others replace what came before.
void read_item(ItemReader& in, QpCode token, ViewRequest& request) {
    switch (token) {
        case DBV_SEND_BREAK: read_ids(in, request.breaks); break;
        case DBV_SEND_CLOSE: read_ids(in, request.closes); break;
        case DBV_SEND_SEL_STATEMENT: read_description(in, ViewStatement::Kind::kSelect, request); break;
        case DBV_SEND_DEL_STATEMENT: read_description(in, ViewStatement::Kind::kDelete, request); break;
        case DBV_SEND_UPD_STATEMENT: read_description(in, ViewStatement::Kind::kUpdate, request); break;
        case DBV_SEND_PREPARED: request.prepared = true; break;
        case DBV_SEND_NR_ROWS: request.row_limit = in.bu4(); break;
        case DBV_SEND_COMPNR: request.compnr = static_cast<Compnr>(in.bu2()); break;
        case DBV_SEND_HVARS: read_hostvars(in, request); break;
        case DBV_SEND_TIMEOUT: request.timeout = static_cast<int32_t>(in.bu4()); break;
        case DBV_SEND_SUBQ_RESULT: read_bindings(in, request.subquery_results.emplace()); break;
        case DBV_SEND_INCOLS: request.input_rows = rds_receive_block(in).value_or(rds_block{}); break;
        case kAllowedCompnrs: request.allowed_compnrs = read_compnrs(in); break;
        case DBV_SEND_FETCH: request.command = Command::kFetch; break;
        case DBV_SEND_EXEC: request.command = Command::kExecute; break;
        default:
            // The length of an unknown item is unknown too, so nothing behind it could be read.
            // Failing the reader ends the loop in read_view_request().
            qp_illegal_condition("qs_parse");
            qp_log(0, "Read undefined token %d\n", to_int(token));
            in.fail();
    }
}

void write_missing(ItemWriter& out, const MissingDictionaries& missing) {
    out.bu4(static_cast<uint32_t>(missing.size()));
    for (const auto& [table, company] : missing) {
        write_table_name(out, table);
        out.bu2(static_cast<uint16_t>(company));
    }
}

MissingDictionaries read_missing(ItemReader& in) {
    const size_t count = in.bu4();
    // Checked before the loop so that a damaged count cannot make the list grow beyond the limit.
    if (count > kMaxMissingDictionaries) reject(in, "too many missing dictionaries");
    // Members in braces, unlike function arguments, are evaluated from left to right, so the table
    // name below is read before the company, as write_missing() wrote them.
    MissingDictionaries missing;
    while (missing.size() < count && in.ok()) missing.push_back({read_table_name(in), static_cast<Compnr>(in.bu2())});
    return missing;
}

}  // namespace

// Takes a binding from the stock that clear() left, if there is one, so that its text can use the
// room it already has. Such a binding still carries a value of an earlier request: the position
// and the owned set are reset here, and the caller must fill in the value.
ViewBinding& ViewRequest::add_hostvar(uint8_t position) {
    if (spare_hostvars_.empty()) return hostvars.emplace_back(ViewBinding{position});
    ViewBinding& added = hostvars.emplace_back(std::move(spare_hostvars_.back()));
    spare_hostvars_.pop_back();
    added.position = position;
    added.value.owned_set.reset();
    return added;
}

void ViewRequest::clear() {
    breaks.clear();
    closes.clear();
    statement.reset();
    prepared = false;
    row_limit.reset();
    compnr.reset();
    // The bindings just used become the stock for add_hostvar(), and the unused rest of the old
    // stock is destroyed below. After a request with 3 host variables and then one with 2, this
    // keeps 2 and destroys 1, so the stock never outgrows the last request.
    spare_hostvars_.swap(hostvars);
    hostvars.clear();  // those that the last request left
    timeout.reset();
    subquery_results.reset();
    input_rows.reset();
    allowed_compnrs.reset();
    command = Command::kNone;
}

ItemWriter encode_view_request(const ViewRequest& request) {
    ItemWriter out;
    write_ids(out, DBV_SEND_BREAK, request.breaks);
    write_ids(out, DBV_SEND_CLOSE, request.closes);
    if (request.statement) {
        out.token(token_of(request.statement->kind));
        qp_dbv_send_statement(out, *request.statement);
    }
    if (request.prepared) out.token(DBV_SEND_PREPARED);
    write_settings(out, request);
    write_inputs(out, request);
    // With kNone no command is sent, and the reader keeps the kNone that clear() has set.
    if (request.command != Command::kNone)
        out.token(request.command == Command::kFetch ? DBV_SEND_FETCH : DBV_SEND_EXEC);
    out.token(DBV_SEND_END_MSG);
    return out;
}

bool write_view_request(al_stream& stream, const ViewRequest& request) {
    return encode_view_request(request).send(stream);
}

bool read_view_request(al_stream& stream, ViewRequest& request) {
    // Needed before the first item, since read_ids() appends to what is there and items that do
    // not come leave their members untouched.
    request.clear();
    ItemReader in(stream);
    // The state is tested after each token is read, so a token from a failed read never reaches
    // read_item().
    for (QpCode token = in.token(); in.ok(); token = in.token()) {
        if (token == DBV_SEND_END_MSG) return true;
        read_item(in, token, request);
    }
    // The reader failed before the end token; the request may be partly filled.
    return false;
}

bool write_view_answer(al_stream& stream, const ViewAnswer& answer, qp_rds* rows) {
    ItemWriter out;
    // The enumerators of Kind are themselves token values, which the reader casts back.
    out.token(static_cast<QpCode>(answer.kind));
    if (answer.kind == ViewAnswer::Kind::kDictionariesMissing) write_missing(out, answer.missing);
    if (answer.kind == ViewAnswer::Kind::kError) {
        out.bu4(static_cast<uint32_t>(answer.error_number));
        out.string(answer.error_text);
    }
    if (!answer.has_rows()) return out.send(stream);
    // The rows go to the stream on their own, so the answer's token must be sent before them.
    // Without a row set nothing is sent at all.
    return rows && out.send(stream) && rds_send(*rows, stream);
}

std::optional<ViewAnswer> qp_oper_receive_row(al_stream& stream, qp_rds* rows) {
    ItemReader in(stream);
    // The cast accepts any token; one that is no kind of answer ends in the default branch.
    ViewAnswer answer{static_cast<ViewAnswer::Kind>(in.token())};
    switch (answer.kind) {
        case ViewAnswer::Kind::kDictionariesMissing: answer.missing = read_missing(in); break;
        case ViewAnswer::Kind::kMoreRows:
        case ViewAnswer::Kind::kLastRows:
            // The rows are read from the stream itself and not through `in`, so this call reports
            // its failure by hand.
            if (!rows || !rds_receive(*rows, stream)) reject(in, "rows cannot be received");
            break;
        case ViewAnswer::Kind::kSuccess: break;
        case ViewAnswer::Kind::kError:
            answer.error_number = static_cast<int32_t>(in.bu4());
            answer.error_text = in.string(kMaxErrorText);
            // Only an error that was read in full is passed on to the error state of this side.
            if (!in.ok()) break;
            qp_set_errno(answer.error_number);
            // The text goes in as an argument, since a percent sign in it would be taken for a
            // format if it stood in the first place.
            qp_add_errtext("%s", answer.error_text.c_str());
            break;
        default: reject(in, "unknown answer");
    }
    // An answer of kError that was read in full is still returned; an empty result means that the
    // message itself could not be read.
    return in.ok() ? std::optional(std::move(answer)) : std::nullopt;
}

}  // namespace tarv
