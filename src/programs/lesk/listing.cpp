#include "programs/lesk/listing.h"

#include <cctype>

#include "env/trace/trace_log.h"
#include "util/strings.h"

namespace tarv::lesk {
namespace {

enum TraceType : uint16_t { kProcess, kSession, kRetryPoint, kTransaction, kQuery };

constexpr std::string_view kKinds[] = {"PROC", "SESS", "RETR", "TRAN", "SQL "};

std::string or_not_set(std::string_view text, std::string_view empty = "not_set") {
    return std::string(text.empty() ? empty : text);
}

uint64_t process_key(const TraceHost& host, int32_t id) {
    return static_cast<uint64_t>(host.address()) << 32 | static_cast<uint32_t>(id);
}

}  // namespace

Listing::Listing(const ListingOptions& options) : options_(options), time_width_(al_format_timestamp().size()) {}

std::string Listing::host_text(const TraceHost& host) const {
    return options_.host_names ? trace_host_name(host) : host.dotted();
}

std::string Listing::list(const BlatRecord& record) {
    const TraceFields fields(record.type, record.data);
    const std::optional<uint32_t> duration = fields.duration();
    if (duration && options_.threshold > 0 && *duration >= 1 && *duration < options_.threshold) return {};

    ReportText out(options_.html, options_.record_separator);
    if (options_.hex_dump || options_.character_dump) dump(out, fields.proper());
    const std::optional<TimeStamp> time = fields.timestamp();
    const std::string time_text = time ? al_format_timestamp(*time) : "";
    out.textf("%-*.*s", static_cast<int>(time_width_), static_cast<int>(time_width_), time_text.c_str());
    const std::string& sep = options_.field_separator;
    out.text(sep + host_text(record.host) + sep);
    // The links name a process by the same bits as the process ids inside the records do.
    out.tagf("<A HREF=\"#P.%d.%d\">", static_cast<int32_t>(record.process), record.host.link_number());
    out.textf("pid %5u", record.process);
    out.tag("</A>");
    out.text(sep);
    if (duration) {
        out.textf("%9.4f", trace_seconds(*duration));
    } else {
        out.textf("%9.9s", "");
    }
    out.text(sep);
    if (record.type < std::size(kKinds)) {
        out.text(std::string(kKinds[record.type]) + sep);
        this->fields(out, record, fields);
    } else {
        out.text("----" + sep);
        out.textf("Unknown data: Type = %d, len = %zun", record.type, fields.proper().size());
    }
    out.end_line();
    return out.contents();
}

void Listing::dump(ReportText& out, std::string_view bytes) const {
    const auto groups = [&](auto byte_text) {
        out.text("\n\t");
        for (size_t i = 0; i < bytes.size(); ++i) {
            out.quoted(byte_text(static_cast<unsigned char>(bytes[i])));
            if (i % 4 == 1) out.text(" ");
            if (i % 4 == 3) out.text("  ");
        }
    };
    if (options_.hex_dump) groups([](unsigned char c) { return formatted("%02x", c); });
    if (options_.character_dump) {
        groups([](unsigned char c) { return std::isprint(c) ? formatted(" %c", c) : std::string("  "); });
    }
    out.text("\n");
}

void Listing::fields(ReportText& out, const BlatRecord& record, const TraceFields& fields) {
    switch (record.type) {
        case kProcess: return process_fields(out, record, fields);
        case kSession: return session_fields(out, record, fields);
        case kRetryPoint: return retry_fields(out, record, fields);
        case kTransaction: return transaction_fields(out, record, fields);
        default: return query_fields(out, record, fields);
    }
}

namespace {

/// Links and anchors of one record, which name its own process unless given another.
struct Marks {
    ReportText& out;
    int32_t pid;
    int32_t host;

    void process_link(int32_t other_pid, int32_t other_host) {
        out.tagf("<A HREF=\"#P.%d.%d\">", other_pid, other_host);
    }
    void session_link(int32_t sid, int32_t other_pid, int32_t other_host) {
        out.tagf("<A HREF=\"#S.%d.%d.%d\">", other_pid, other_host, sid);
    }
    void session_link(int32_t sid) { session_link(sid, pid, host); }
    void query_link(int32_t qid) { out.tagf("<A HREF=\"#Q.%d.%d.%d\">", pid, host, qid); }
    void end() { out.tag("</A>"); }

    void linked_session(int32_t sid, const char* format = "sid %d") {
        session_link(sid);
        out.textf(format, sid);
        end();
    }
    void linked_query(int32_t qid, const char* format) {
        query_link(qid);
        out.textf(format, qid);
        end();
    }
};

void unknown(ReportText& out, const std::string& sep, uint16_t subtype) {
    out.text("----" + sep);
    out.textf("Unknown type %d", subtype);
}

}  // namespace

void Listing::process_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields) {
    const std::string& sep = options_.field_separator;
    Marks marks{out, static_cast<int32_t>(record.process), record.host.link_number()};
    switch (fields.subtype()) {
        case 0:
            out.tagf("<A NAME=P.%d.%d></A>", marks.pid, marks.host);
            out.text("start" + sep);
            out.text("user ");
            out.quoted(or_not_set(fields.text(16, 2)));
            out.text(sep + "prog ");
            out.quoted(or_not_set(fields.text(16, 4)));
            out.text(" ");
            out.tagf("<A HREF=\"#Pex.%d.%d\">", marks.pid, marks.host);
            out.text("->exit");
            out.tag("</A>");
            out.text(" ");
            break;
        case 1:
            out.tagf("<A NAME=Pex.%d.%d></A>", marks.pid, marks.host);
            out.text("exit" + sep);
            break;
        case 2: {
            const Parent parent{fields.host(4), fields.signed32(8)};
            parents_[process_key(record.host, static_cast<int32_t>(record.process))] = parent;
            out.text("ppid" + sep + host_text(parent.host) + sep);
            marks.process_link(parent.id, parent.host.link_number());
            out.textf("pid %d", parent.id);
            marks.end();
            break;
        }
        case 3:
            out.text("state" + sep + "state ");
            out.quoted(or_not_set(fields.text(4, 2, true), "off"));
            break;
        case 4:
            out.text("text" + sep + "text ");
            out.quoted(or_not_set(fields.text(14, 12, true)));
            break;
        default: unknown(out, sep, fields.subtype());
    }
}

void Listing::driver_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields) {
    const std::string& sep = options_.field_separator;
    Marks marks{out, static_cast<int32_t>(record.process), record.host.link_number()};
    marks.linked_session(fields.signed32(12));
    const TraceHost driver = fields.host(16);
    const int32_t driver_pid = fields.signed32(20), driver_session = fields.signed32(24);
    out.text(sep + host_text(driver) + sep);
    marks.process_link(driver_pid, driver.link_number());
    out.textf("dbs pid %d", driver_pid);
    marks.end();
    out.text(sep);
    marks.session_link(driver_session, driver_pid, driver.link_number());
    out.textf("dbs sid %d", driver_session);
    marks.end();
}

void Listing::session_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields) {
    const std::string& sep = options_.field_separator;
    Marks marks{out, static_cast<int32_t>(record.process), record.host.link_number()};
    const uint16_t subtype = fields.subtype();
    const int32_t sid = fields.signed32(12);
    switch (subtype) {
        case 0:
        case 1:
            out.tagf("<A NAME=S.%d.%d.%d></A>", marks.pid, marks.host, sid);
            out.text(std::string(subtype == 0 ? "start" : "reuse") + sep);
            out.textf("sid %d", sid);
            out.text(sep + "name ");
            out.quoted(or_not_set(fields.text(20, 16)));
            out.text(sep + "loc ");
            out.quoted(or_not_set(fields.text(20, 18)));
            break;
        case 2:
            out.text("stop" + sep);
            marks.linked_session(sid);
            break;
        case 3:
        case 4:
            out.textf("qdm_%s", subtype == 3 ? "start" : "stop");
            out.text(sep);
            driver_fields(out, record, fields);
            break;
        case 5:
        case 6:
            out.tagf("<A NAME=S.%d.%d.%d>", marks.pid, marks.host, sid);
            out.textf("dbs_%s", subtype == 5 ? "start" : "reuse");
            out.text(sep);
            out.textf("dbs sid %d", sid);
            out.tag("</A>");
            break;
        case 7:
            marks.session_link(sid);
            out.textf("dbs_%s", "stop");
            out.text(sep);
            out.textf("dbs sid %d", sid);
            marks.end();
            break;
        default: unknown(out, sep, subtype);
    }
}

void Listing::retry_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields) {
    const std::string& sep = options_.field_separator;
    Marks marks{out, static_cast<int32_t>(record.process), record.host.link_number()};
    switch (fields.subtype()) {
        case 0:
            out.text("set" + sep);
            out.textf("vekta pid %d", fields.signed32(12));
            out.text(sep);
            out.textf("retry point %d", fields.signed32(24));
            out.text(sep);
            marks.linked_session(fields.signed32(16));
            out.text(sep + "loc ");
            out.quoted(fields.text(28, 20));
            break;
        case 1:
            out.text("jump" + sep);
            out.textf("vekta pid %d", fields.signed32(12));
            out.text(sep);
            out.textf("retry point %d", fields.signed32(20));
            out.text(sep + "loc ");
            out.quoted(or_not_set(fields.text(24, 16)));
            break;
        default: unknown(out, sep, fields.subtype());
    }
}

void Listing::transaction_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields) {
    const std::string& sep = options_.field_separator;
    Marks marks{out, static_cast<int32_t>(record.process), record.host.link_number()};
    const uint16_t subtype = fields.subtype();
    switch (subtype) {
        case 0:
        case 1:
            out.text(std::string(subtype == 0 ? "commit" : "abort") + sep);
            marks.linked_session(fields.signed32(12));
            out.text(sep + "loc ");
            out.quoted(fields.text(18, 16));
            break;
        case 2:
            out.text("commit failed" + sep);
            marks.linked_session(fields.signed32(4));
            break;
        case 3:
        case 4:
            out.textf("qdm_%s", subtype == 3 ? "commit" : "abort");
            out.text(sep);
            driver_fields(out, record, fields);
            break;
        case 5:
        case 6:
            out.textf("dbs_%s", subtype == 5 ? "commit" : "abort");
            out.text(sep);
            marks.linked_session(fields.signed32(12), "dbs sid %d");
            break;
        default: unknown(out, sep, subtype);
    }
}

void Listing::query_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields) {
    static constexpr const char* kOperations[] = {"", "parse", "exec", "fetch", "break", "close", "", "", "", "retry"};
    const std::string& sep = options_.field_separator;
    Marks marks{out, static_cast<int32_t>(record.process), record.host.link_number()};
    const auto found = parents_.find(process_key(record.host, static_cast<int32_t>(record.process)));
    const Parent parent = found == parents_.end() ? Parent{} : found->second;
    const uint16_t subtype = fields.subtype();
    const auto text_after = [&](std::string_view text) {
        if (text.empty()) return;
        out.text("\n");
        out.quoted(text);
    };
    if (subtype == 0) {
        const int32_t qid = fields.signed32(4);
        out.tagf("<A NAME=Q.%d.%d.%d></A>", marks.pid, marks.host, qid);
        out.text("info" + sep);
        out.textf("qid %d", qid);
        out.text(sep);
        marks.linked_session(fields.signed32(8));
        out.text(sep + "loc ");
        out.quoted(fields.text(16, 12));
        out.text(sep);
        text_after(fields.text(16, 14));
    } else if ((subtype >= 1 && subtype <= 5) || subtype == 9) {
        out.text(kOperations[subtype] + sep);
        marks.linked_query(fields.signed32(12), "qid %d");
    } else if (subtype >= 101 && subtype <= 105) {
        out.textf("dbs_%s", kOperations[subtype - 100]);
        out.text(sep);
        marks.linked_query(fields.signed32(12), "dbs_qid %d");
    } else if (subtype == 10) {
        const int32_t nqid = fields.signed32(8);
        out.tagf("<A NAME=Qn.%d.%d.%d>", marks.pid, marks.host, nqid);
        out.text("netid" + sep);
        out.textf("nqid %d", nqid);
        out.tag("</A>");
        out.text(sep);
        marks.linked_query(fields.signed32(4), "qid %d");
    } else if (subtype == 100) {
        const int32_t nqid = fields.signed32(4), dqid = fields.signed32(8);
        out.tagf("<A NAME=Q.%d.%d.%d></A>", marks.pid, marks.host, dqid);
        out.text("dbs_info" + sep);
        out.textf("dbs_qid %d ", dqid);
        out.text(sep);
        out.tagf("<A HREF=\"#Qn.%d.%d.%d\">", parent.id, parent.host.link_number(), nqid);
        out.textf("nqid %d", nqid);
        marks.end();
        out.text(sep);
        marks.linked_session(fields.signed32(12), "dbs sid %d");
        out.text(sep);
        text_after(fields.text(18, 16));
    } else if (subtype == 8 || subtype == 108) {
        out.text((subtype == 8 ? "aggr" : "dbs_aggr") + sep);
        marks.linked_query(fields.signed32(4), subtype == 8 ? "qid %d" : "dbs_qid %d");
        for (const std::string& line : statistics_lines(OperationFigures::from_aggregate(fields))) {
            out.text("\n" + line);
        }
    } else if (subtype == 208) {
        const int32_t qid = fields.signed32(4);
        out.text("db_calls" + sep);
        out.tagf("<A HREF=\"#Qn.%d.%d.%d\">", parent.id, parent.host.link_number(), qid);
        out.textf("qid %d", qid);
        marks.end();
        out.text(sep);
        out.textf("#db_calls %d", fields.signed32(8));
        out.text(sep);
        out.textf("total %9.4f", trace_seconds(fields.native32(12)));
        out.text(sep);
        out.textf("first %9.4f", trace_seconds(fields.native32(16)));
        out.text(sep);
        out.textf("max %9.4f", trace_seconds(fields.native32(20)));
    } else {
        unknown(out, sep, subtype);
    }
}

}  // namespace tarv::lesk
