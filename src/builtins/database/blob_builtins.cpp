/*
 * Reads, extends, measures and empties BLOBs for programs, as raw bytes or as XML. Each built-in
 * runs through on_blob, which builds a BlobCall, lets one work function use it, and has finish
 * turn the outcome into the result. Byte work goes through BlobCall::request, while XML work reads
 * or writes a buffered stream over a BlobTransport. Two kinds of failure run side by side: a bad
 * argument fails the call itself, and a database error stays in `qdm_errno` until finish.
 */
#include "builtins/database/blob_stream.h"
#include "builtins/database/error_handling.h"
#include "builtins/database/families.h"
#include "builtins/database/profiling.h"
#include "builtins/database/session.h"
#include "builtins/xml/process_contexts.h"
#include "db/client/client.h"
#include "db/common/blob_locator.h"
#include "db/dictionary/dictionary.h"
#include "util/strings.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "xml/node.h"
#include "xml/parser.h"
#include "xml/writer.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kRetryMode = 3;
// Stands in `qdm_errno` when the XML gave no node though the database reported no error.
constexpr int32_t kBadXmlError = 527;
constexpr int64_t kXmlBufferSize = 65536;

// Looks at single characters only; where the padding sign stands is not tested.
bool is_base64(char c) {
    return is_letter(c) || is_digit(c) || c == '+' || c == '/' || c == '=';
}

/// What is wrong with a locator; empty when nothing is.
std::string check_blob_locator(std::string_view text) {
    // The length is counted up to the first NUL, so an empty string or one cut short by a NUL is
    // refused here, before BlobLocator takes the text apart.
    if (up_to_nul(text).size() < BlobLocator::kLength) return formatted("too short (%zu)", up_to_nul(text).size());
    // Blanks and NULs behind the locator are accepted, as a longer string variable may be padded
    // with them. The explicit length 2 matters: without it the set would end at its own NUL and
    // hold only the blank. The position in the message counts from 1.
    const size_t excess = text.find_first_not_of(std::string_view(" \0", 2), BlobLocator::kLength);
    if (excess != std::string_view::npos) {
        return formatted("too long (len %zu nonspace at position %zu)", text.size(), excess + 1);
    }
    const BlobLocator locator(text);
    const std::string name = std::string(locator.table()) + '.' + std::string(locator.column());
    // The name's form is tested before the dictionary is asked; a malformed name and an unknown
    // column give the same message.
    const qpd_column* const column = qpd_is_field_name(name) ? qpd_get_field(name) : nullptr;
    if (!column) return "column '" + name + "' does not exist";
    if (column->type != QDM_BLOB) return "column '" + name + "' is not a BLOB column";
    return std::ranges::all_of(locator.uuid(), is_base64) ? "" : "blob locator does not contain a valid UUID value";
}

/// One call on the BLOB that the first argument names. After a fatal error it does nothing more.
class BlobCall {
public:
    explicit BlobCall(BuiltinCall& call) : call_(call) {
        mir_clean_dirty(call.arg(0));
        const std::string_view text = get_sval(call.arg(0));
        locator_ = text.substr(0, BlobLocator::kLength);
        const std::string fault = check_blob_locator(text);
        require(fault.empty(), "invalid BLOB locator: " + fault);
        if (!call.failed()) start_qdm_session(call.process());
        qdm_errno = 0;
    }

    const std::string& locator() const { return locator_; }

    // Marks the call as failed but does not leave the caller. Code after it still runs, so
    // whatever must not happen after a fault has to test failed() first.
    void require(bool condition, const std::string& fault) {
        if (!condition) (void)call_.fail("%s(): %s", call_.entry().name, fault.c_str());
    }

    // Returns the number even when it was refused, so a caller may go on with a negative value.
    // `least` is 0 where an empty amount is allowed.
    int32_t positive_arg(int index, const char* name, int32_t least = 1) {
        const int32_t number = call_.long_arg(index);
        require(number >= least, formatted("illegal %s (%d)", name, number));
        return number;
    }

    /// So many bytes of a string argument, for the `purpose` that an error names.
    Row buffer_arg(int index, int32_t count, const char* purpose) {
        const Row buffer = call_.buffer_arg(index);
        require(std::ssize(buffer) >= count,
                formatted("buffer size %zu too small to %s %d bytes", buffer.size(), purpose, count));
        require(!mir_is_ml_symbol(call_.arg(index)),
                formatted("buffer '%s' is a multi-byte string", call_.arg(index).name));
        // The failed() test also guards first(): a count of -5 passes the size comparison above,
        // but positive_arg has already failed the call, so an empty Row is returned instead.
        return call_.failed() ? Row() : buffer.first(count);
    }

    /// The optional mode of a change, which the flags follow.
    void read_mode(int index) {
        const int32_t mode = call_.long_arg_or(index, 0);
        require(mode == 0 || mode == kRetryMode, "parameter 'mode' is not DB.RETRY");
        if (mode == kRetryMode) retry_flags_ = call_.long_arg_or(index + 1, 0);
    }

    /// The size that the request answers.
    std::optional<int32_t> request(BlobAction action, Row data = {}, int32_t offset = 0) {
        // For a read `data` is the space to fill, for an append the bytes to add. The result is
        // empty if the call had failed already or the database refuses, so callers write the
        // program's variable only when there is a size.
        BlobTransfer transfer{BlobLocator(locator_), offset, data};
        if (call_.failed() || c_open_cursor(transaction(), action, transfer) != 0) return std::nullopt;
        return transfer.size;
    }

    std::unique_ptr<BlobTransport> transport(int32_t offset) const {
        return std::make_unique<BlobTransport>(transaction(), locator_, offset);
    }

    /// `status` is the result when the database has no error to report.
    BuiltinResult finish(int32_t status) {
        if (call_.failed()) return BuiltinResult::kFailed;
        const BlobLocator locator(locator_);
        // A buffered update's error is reported as that of a transaction flush, with or without
        // retry mode. Other errors reach check_db_error in retry mode only; otherwise the program
        // just gets the number.
        if (qdm_errno == E_QDM_BUFFERED_UPDATE) {
            check_db_error({.kind = DbAction::kTransaction, .code = D_FLUSH});
        } else if (retry_flags_) {
            check_db_error({DbAction::kBlob, 0, *retry_flags_, locator.table(), locator.compnr()});
        }
        // Read after check_db_error, so the number returned is the one that the handling leaves.
        // It takes precedence over `status`.
        const int32_t error = qdm_errno;
        call_.set_error(error);
        return call_.return_long(error != 0 ? error : status);
    }

private:
    int32_t transaction() const { return call_.process().database_session.id; }

    BuiltinCall& call_;
    std::string locator_;
    std::optional<uint32_t> retry_flags_;
};

int32_t read_bytes(BuiltinCall& call, BlobCall& blob) {
    const int32_t offset = blob.positive_arg(1, "offset");
    // Asking for 100 bytes with a buffer of 80 fails the call here, and request then does nothing.
    const Row buffer = blob.buffer_arg(3, blob.positive_arg(2, "num.bytes"), "read");
    if (const std::optional<int32_t> count = blob.request(kBlobRead, buffer, offset)) call.put_long(4, *count);
    return 0;
}

int32_t append_bytes(BuiltinCall&, BlobCall& blob) {
    const Row data = blob.buffer_arg(2, blob.positive_arg(1, "num.bytes", 0), "contain");
    blob.read_mode(3);
    // Empty after a count of 0 or a failed check. Neither sends a request, but a wrong mode has
    // still been refused above.
    if (!data.empty()) blob.request(kBlobAppend, data);
    return 0;
}

int32_t measure(BuiltinCall& call, BlobCall& blob) {
    if (const std::optional<int32_t> size = blob.request(kBlobSize)) call.put_long(1, *size);
    return 0;
}

int32_t clear(BuiltinCall&, BlobCall& blob) {
    blob.read_mode(1);
    blob.request(kBlobClear);
    return 0;
}

int32_t read_xml(BuiltinCall& call, BlobCall& blob) {
    const int32_t offset = blob.positive_arg(1, "offset");
    // Needed because the transport and the stream, unlike request, do not look at failed()
    // themselves.
    if (call.failed()) return -1;
    std::unique_ptr<BlobTransport> transport = blob.transport(offset);
    // The stream takes over the transport, so this reference is the way to ask for its offset
    // afterwards. It may be used only while `stream` is alive.
    const BlobTransport& source = *transport;
    const StreamPtr stream = scbopen(std::move(transport), "r", 0, kXmlBufferSize);
    // Clamped before the cast, so an option of 7 becomes 2 and -1 becomes 0.
    const auto space = static_cast<XmlSpace>(std::clamp(call.long_arg_or(5, 0), 0, 2));
    const ParsedXml parsed = xml_parse_stream(*stream, space, current_xml_context(call.process()));

    call.put_long(2, source.offset() - offset);
    call.put_long(3, parsed.first ? xmlNodeHashId(parsed.first) : 0);
    if (parsed.first) return 0;
    // The text is chosen before kBadXmlError is set. In the other order the parser's own message
    // would be lost behind the bare number.
    call.put_string(4, qdm_errno != 0 ? formatted("qdm_errno = %d", qdm_errno) : parsed.error);
    if (qdm_errno == 0) qdm_errno = kBadXmlError;
    return -1;
}

int32_t append_xml(BuiltinCall& call, BlobCall& blob) {
    blob.read_mode(2);
    if (call.failed()) return -1;
    StreamPtr stream = scbopen(blob.transport(0), "a", 0, kXmlBufferSize);
    const XmlRange node = XmlRange::only(xmlNodeByHashId(call.long_arg(1)));
    const int64_t written = xml_write_stream(*stream, node, XmlLayout::kCompact);
    sclose(stream);
    // A byte count such as 1200 becomes 0 and a negative result such as -1 stays, so success looks
    // the same as in the other BLOB built-ins.
    return static_cast<int32_t>(std::min<int64_t>(written, 0));
}

template <int32_t (*kWork)(BuiltinCall&, BlobCall&)>
BuiltinResult on_blob(BuiltinCall& call) {
    constexpr size_t kLabelLength = 16;
    // Built first, because the profile label is cut from its checked-in locator text. The work
    // function runs even if the locator was refused, and finish then ends the call as failed.
    BlobCall blob(call);
    const ProfiledWork profiled(call.process(), [&] { return blob.locator().substr(0, kLabelLength); });
    return blob.finish(kWork(call, blob));
}

// The positions in each signature must match the indexes in its work function. The mode, for
// example, is argument 3 for db.blob.append, 2 for db.blob.append.xml and 1 for db.blob.clear.
constexpr builtin_entry kBlobBuiltins[] = {
    {"db.blob.read", on_blob<read_bytes>,
     "[long] (const string locator(), long offset, long count, ref string buffer(), ref long count.read)",
     "db.blob.read(locator, offset, count, buffer, read) reads at most count bytes of the BLOB from the offset into "
     "the buffer, their number into read; 0 or the error number."},
    {"db.blob.read.xml", on_blob<read_xml>,
     "[long] (const string locator(), long offset, ref long count.read, ref long node, ref string fault(), "
     "[long option])",
     "db.blob.read.xml(locator, offset, read, node, error, [option]) parses the BLOB's XML into nodes of the current "
     "context; 0 or the error number, the parser's message in error."},
    {"db.blob.append", on_blob<append_bytes>,
     "[long] (const string locator(), long count, const string buffer(), [long mode, long flags])",
     "db.blob.append(locator, count, buffer, [mode, flags]) adds count bytes of the buffer to the BLOB; 0 or the error "
     "number."},
    {"db.blob.append.xml", on_blob<append_xml>, "[long] (const string locator(), long node, [long mode, long flags])",
     "db.blob.append.xml(locator, node, [mode, flags]) adds the node written as XML to the BLOB; 0, the error number "
     "or the writer's negative result."},
    {"db.blob.size", on_blob<measure>, "[long] (const string locator(), ref long size)",
     "Puts the BLOB's size in bytes into the variable; 0 or the error number."},
    {"db.blob.clear", on_blob<clear>, "[long] (const string locator(), [long mode, long flags])",
     "Empties the BLOB; 0 or the error number."},
};

}  // namespace

BuiltinFamily blob_builtins() {
    return {"BLOBs", kBlobBuiltins};
}

}  // namespace tarv::builtins
