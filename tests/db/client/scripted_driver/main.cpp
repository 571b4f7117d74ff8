// A driver without a database. It notes each request as a line of tmp/requests, and misbehaves as the arguments of its
// server specification say: "db2(a,permission)" is called a, and refuses the permissions.
#include <fstream>
#include <set>

#include "db/common/errors.h"
#include "db/common/row_action.h"
#include "db/dictionary/dictionary.h"
#include "db/protocol/server_messages.h"
#include "db/protocol/table_description.h"
#include "db/protocol/table_messages.h"
#include "db/query/rds_transfer.h"
#include "db/query/table_sets.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "ipc/server_start.h"
#include "util/strings.h"

namespace tarv {
namespace {

class ScriptedDriver {
public:
    /// The words of tmp/early_script steer the driver before its specification arrives: "old" refuses the client's
    /// protocol version and the first of the two questions that follow.
    explicit ScriptedDriver(StreamPair streams) : streams_(std::move(streams)) {
        std::ifstream early(get_qrv_dir() + "/tmp/early_script");
        for (std::string word; early >> word;) early_.insert(word);
    }

    bool serve_next() {
        const int code = sgetc(*streams_.input);
        return serve<AttServerRequest, DetServerRequest, AttSessionRequest, DetSessionRequest, ExeSessionRequest,
                     ExeSystemRequest, PermissionRequest, SendCompnrRequest, AuditColsRequest, DdInfoTableRequest,
                     ExeTblCntrRequest, ExeDbCntrRequest, ExeRowCntrRequest, ExeUpdateRequest, SqlMessage>(code);
    }

private:
    template <typename... Requests>
    bool serve(int code) {
        return ((code == Requests::kType && exchange<Requests>()) || ...);
    }

    template <typename Request>
    bool exchange() {
        Request request;
        if (!decode(*streams_.input, request)) return false;
        encode(*streams_.output, answer(request));
        return sflush(*streams_.output) == 0;
    }

    AttServerAnswer answer(const AttServerRequest&) {
        note("attach");
        return {2, 1, told("unicode") ? kLevelUnicode : 0U, told("protocol") ? 9 : kSqlProtocol, 2, E_QDM_BAD_COMPNR};
    }

    PlainAnswer answer(const DetServerRequest&) {
        note("detach");
        return {told("no_detach") ? E_QDM_ILLEGAL_STATE : 0};
    }

    PlainAnswer answer(const DetSessionRequest& request) { return note(formatted("close %d", request.s_id)); }
    PlainAnswer answer(const AuditColsRequest&) { return note("columns"); }
    PlainAnswer answer(const SendCompnrRequest& request) { return note(formatted("maps %zu", request.specs.size())); }

    AttSessionAnswer answer(const AttSessionRequest& request) {
        note("open " + request.name);
        return {++sessions_, told("no_session") ? E_QDM_NO_RESOURCE : 0};
    }

    TextAnswer answer(const ExeSessionRequest& request) {
        note("rename " + request.text);
        return {request.text, 0};
    }

    TextAnswer answer(const ExeSystemRequest& request) {
        if (request.code == kSystemVersion && early_.contains("old")) return {{}, E_QDM_WRONG_VERSION};
        if (request.code == kSystemInquiry) return inquiry(request.text);
        if (request.code == kSystemSetting) note(request.text.c_str());
        if (request.code != kSystemEnvironment) return {};
        const std::string_view settings = std::string_view(request.text).substr(1 + request.text[0]);
        for (const std::string_view word : split(settings, kSettingSeparator)) script_.emplace_back(word);
        return {};
    }

    TextAnswer inquiry(std::string_view selector) {
        const char asked = selector.empty() ? '?' : selector.back();
        note(formatted("inquire %c", asked));
        if (asked == 'p' && early_.contains("old")) return {{}, E_QDM_WRONG_VERSION};
        return {formatted("text %c", asked), 0};
    }

    PlainAnswer answer(const PermissionRequest& request) {
        note(formatted("roles %zu", request.roles.size()));
        return {told("permission") ? E_QDM_MEMORY : 0};
    }

    PlainAnswer answer(const DdInfoTableRequest& request) {
        if (!told("forgetful")) known_.insert(request.description.table);
        return note("dd " + request.description.table.str());
    }

    ExeTblCntrAnswer answer(const ExeTblCntrRequest& request) {
        if (told("lost")) std::exit(0);
        if (!known_.contains(request.table)) return {0, E_QDM_NO_DD, {{request.table, request.compnr}}};
        const char* const name = table_command_name(command_code(request.command));
        note(formatted("%s %d", name, request.argument));
        return {request.argument + 1, told(name) ? E_QDM_DATABASE_FULL : 0, {}};
    }

    ExeDbCntrAnswer answer(const ExeDbCntrRequest& request) {
        note(transaction_command_name(command_code(request.command)));
        if (told("dies")) std::exit(0);
        return {request.command, 0, {}, {}};
    }

    /// A row whose key begins with "gone" was deleted by someone else; for one that begins with "none" the driver
    /// answers success without a row.
    ExeRowCntrAnswer answer(const ExeRowCntrRequest& request) {
        const std::string_view row = request.row.view();
        note("read " + std::string(row.substr(0, row.find(' '))));
        if (!known_.contains(request.table)) return {{}, E_QDM_NO_DD, {{request.table, request.compnr}}};
        if (request.row.view().starts_with("gone")) return {{}, E_QDM_NO_RECORD, {}};
        if (request.row.view().starts_with("none")) return {{}, 0, {}};
        return {replace_all(request.row.view(), " ", told("overflows") ? "**" : "*"), 0, {}};
    }

    /// Refuses a row that holds the word "twice", and the whole request when a row holds "whole". "lost" ends the
    /// driver once it has read the request.
    ExeUpdateAnswer answer(const ExeUpdateRequest& request) {
        ExeUpdateAnswer result;
        for (int i = 0; i < request.table_count; ++i) {
            UpdateTable head;
            if (!decode(*streams_.input, head) || !receive_actions(*qpd_get_table(head.table))) std::exit(1);
            if (!known_.contains(head.table)) result.missing.push_back({head.table, head.compnr});
        }
        if (told("lost")) std::exit(0);
        if (!result.missing.empty()) return {E_QDM_NO_DD, result.missing, {}};
        const std::string actions = join(std::exchange(actions_, {}), ", ");
        note("update " + actions);
        if (actions.find(":5:gone") != std::string::npos) {
            return {E_QDM_BUFFERED_UPDATE, {}, {E_QDM_NO_RECORD, "tccom001", 100, ""}};
        }
        if (told("lost_on_count") && actions.find("+1") != std::string::npos) std::exit(0);
        if (actions.find("whole") != std::string::npos) {
            return {E_QDM_BUFFERED_UPDATE, {}, {E_QDM_DATABASE_FULL, "tccom001", kNoCompnr, "no room"}};
        }
        if (actions.find("twice") == std::string::npos && !told("update")) return {};
        return {E_QDM_BUFFERED_UPDATE, {}, {E_QDM_DUPLICATE, "tccom001", 100, ""}};
    }

    /// An SQL agent that answers every fetch with a block of no rows, and nothing else: "fetch N" is noted for each,
    /// with the rows asked.
    SqlMessage answer(const SqlMessage& request) {
        const std::string& in = request.packets;
        const auto word = [&](size_t at) {
            uint32_t value = 0;
            for (size_t i = 0; i < 4 && at + i < in.size(); ++i)
                value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
            return value;
        };
        SqlMessage result;
        const auto item = [&](char tag, uint32_t value, int bytes) {
            result.packets += tag;
            for (int i = 0; i < bytes; ++i) result.packets += static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        // A frame: bs4 length; then token scope, and for a statement's packet bs4 SQLId and token type.
        for (size_t frame = 0; frame + 5 <= in.size(); frame += 5 + word(frame + 1)) {
            constexpr uint32_t kForStmt = 1, kFetch = 17, kResultSet = 200;
            if ((word(frame + 6) & 0xFFFF) != kForStmt || (word(frame + 14) & 0xFFFF) != kFetch) continue;
            // Behind the type: bs4 rows per fetch.
            note(formatted("fetch %u", word(frame + 17)));
            item(3, 13, 4);
            item(7, kResultSet, 2);
            item(3, word(frame + 9), 4);
            item(3, 0, 4);
        }
        return result;
    }

    /// An action is noted as its number, its code, its key of six characters and, for a counter, the last column.
    bool receive_actions(const qpd_table& table) {
        const std::unique_ptr<qp_rds> set = rds_open_table_rows(table);
        if (!rds_receive(*set, *streams_.input)) return false;
        rds_rewind(*set);
        while (rds_fetch_next(*set) == QpResult::kYes) {
            const ConstRow row = rds_current_row(*set);
            const int32_t code = get_integer(QDM_LONG, row.subspan(kActionCodeOffset));
            std::string action = formatted("%d:%d:", get_integer(QDM_LONG, row), code);
            action += without_trailing_blanks(as_text(row.subspan(kActionHeaderSize, 6)));
            if (code == kActionRefcnt) action += formatted("%+d", get_integer(QDM_LONG, row.last(4)) / 2);
            actions_.insert(action);
        }
        return true;
    }

    bool told(std::string_view word) const { return std::ranges::count(script_, word) > 0; }

    PlainAnswer note(const std::string& text) const {
        std::ofstream(get_qrv_dir() + "/tmp/requests", std::ios::app)
            << (script_.empty() ? "audit" : script_.front()) << ' ' << text << '\n';
        return {};
    }

    StreamPair streams_;
    std::vector<std::string> script_;
    std::set<std::string> early_;
    std::set<TableName> known_;
    std::set<std::string> actions_;
    int32_t sessions_ = 0;
};

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    tarv::log_start_program(argv[0]);
    tarv::al_init_user(0);
    tarv::init_local_dd();
    tarv::ScriptedDriver driver(tarv::ipc_server_init({argv, static_cast<size_t>(argc)}).value());
    while (driver.serve_next()) {
    }
}
