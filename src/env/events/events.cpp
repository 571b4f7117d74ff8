#include "env/events/events.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <ranges>
#include <utility>

#include "env/events/event_variables.h"
#include "env/system/libraries.h"
#include "env/system/startup.h"
#include "env/texts/text_info.h"
#include "env/users/user_record.h"
#include "util/formats.h"
#include "util/overloaded.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

template <class Value>
std::string format_value(std::string format, const char* plain, Value value) {
    // A 4GL long is 32 bits wide, whatever the format calls it.
    if (const size_t letter = format.find_first_not_of("%-+ #.0123456789", format.find('%')); letter != format.npos) {
        if (format[letter] == 'l') format.erase(letter, 1);
    }
    return formatted(!format.empty() && format_fits(format, plain) ? format.c_str() : plain, value);
}

std::string ev_message_text(EventId id) {
    const std::string key = evvar_format_event(id);
    std::string message = key + ": Message not found.";
    load_text_info("EV_" + key.substr(0, 3), user_record().language,
                   [&](std::string_view found, const std::string& text) {
                       if (found == key) message = text;
                       return found == key;
                   });
    return message;
}

class Renderer {
public:
    explicit Renderer(const ev_event& event)
        : event_(event), used_(event.params.size()), released_(event.params.size()) {}

    std::string render() {
        const std::string message = event_.id != 0 ? ev_message_text(event_.id) : "";
        for (std::string_view rest = message; !rest.empty();) {
            text_ += take_field(rest, '$');
            if (!rest.empty()) expand_reference(rest);
        }
        for (size_t i = 0; i < used_.size(); ++i) {
            if (used_[i]) continue;
            if (!text_.empty() && !text_.ends_with('\n')) text_ += ' ';
            write_param(i, {});
        }
        return text_;
    }

private:
    void expand_reference(std::string_view& rest) {
        const std::string_view digits = rest.substr(0, rest.find_first_not_of("0123456789"));
        if (!digits.empty()) {
            rest.remove_prefix(digits.size());
            const std::string format(rest.starts_with('(') ? take_field(rest, ')').substr(1) : "");
            ev_expand_ref(parse_integer<size_t>(digits).value_or(SIZE_MAX), format);
        } else if (rest.starts_with('{') && rest.find('}') != rest.npos) {
            text_ += expand_scoped_variable(take_field(rest, '}').substr(1));
        } else {
            text_ += rest.front();
            rest.remove_prefix(1);
        }
    }

    void ev_expand_ref(size_t number, const std::string& format) {
        const bool exists = number >= 1 && number <= used_.size();
        if (exists) used_[number - 1] = true;
        if (number == 0) {
            text_ += evvar_format_event(event_.id);
        } else if (!format.starts_with('-')) {
            if (exists) {
                write_param(number - 1, format);
            } else {
                text_ += formatted("$%zu?", number);
            }
        }
    }

    void write_param(size_t index, const std::string& format) {
        const bool nested = std::holds_alternative<NestedEvent>(event_.params[index]);
        if (nested && released_[index]) {
            text_ += "Event already free";
            return;
        }
        released_[index] = nested;
        text_ += ev_param_format(event_.params[index], format);
    }

    const ev_event& event_;
    std::vector<bool> used_;
    std::vector<bool> released_;  // of the nested events, which render once
    std::string text_;
};

/// Reports through tarvmsg, or without it when that library cannot be loaded.
class Reporter {
public:
    Reporter() : module_(quimb_open_quiet("tarvmsg")) {
        if (auto* find = reinterpret_cast<uint16_t (*)(const char*)>(module_.find("TarvMsgFindCategory"))) {
            category_ = find(al_get_program_name().c_str());
        }
    }

    void report(EventType type, const std::string& text) const {
        if (!module_) {
            // A failed append is not told on purpose: the event log is where it would be told.
            (void)platform::append_event({kEventSource, type, category_, kEventMessageId, std::nullopt, text});
        } else if (void* entry = module_.find("TarvMsgReportEvent")) {
            reinterpret_cast<int (*)(uint16_t, EventType, const char*)>(entry)(category_, type, text.c_str());
        }
    }

private:
    Library module_;
    uint16_t category_ = kUnknownEventCategory;
};

/// The reporter is made at the first event, for the installation and the program of that time, and made again once
/// the process is pointed at another environment.
class Reporters {
public:
    static Reporters& instance() {
        static Reporters& reporters = forgettable(*new Reporters, [](Reporters& made) {
            const std::lock_guard lock(made.mutex_);
            made.current_.reset();
        });
        return reporters;
    }

    void report(EventType type, const std::string& text) {
        const std::lock_guard lock(mutex_);
        if (!current_) current_.emplace();
        current_->report(type, text);
    }

private:
    std::mutex mutex_;
    std::optional<Reporter> current_;
};

}  // namespace

uint32_t evvar_letters_of_code(uint32_t code, std::array<char, 3>& letters) {
    for (char& letter : letters | std::views::reverse) {
        letter = static_cast<char>('@' | (code & 31));
        code >>= 5;
    }
    return code << 8 | static_cast<uint8_t>(letters[1]);
}

std::string evvar_format_event(EventId id) {
    std::array<char, 3> letters{};
    evvar_letters_of_code(id / kEventsPerCategory, letters);
    return formatted("%.3s%04u", letters.data(), id % kEventsPerCategory);
}

std::optional<EventId> parse_event_id(std::string_view text) {
    if (text.size() != 7) return std::nullopt;
    EventId category = 0;
    for (const char letter : text.substr(0, 3)) {
        if (letter < '@' || letter > 'Z') return std::nullopt;
        category = category << 5 | (letter - '@');
    }
    const auto number = parse_integer<EventId>(text.substr(3));
    return number ? std::optional(category * kEventsPerCategory + *number) : std::nullopt;
}

std::string ev_param_format(const ev_param& param, const std::string& format) {
    return std::visit(
        Overloaded{
            [&](const std::string& text) { return format_value(format, "%s", text.c_str()); },
            [&](const void* pointer) { return format_value(format, "%p", pointer); },
            [&](double number) { return format_value(format, "%f", number); },
            [&](int32_t number) { return format_value(format, "%d", number); },
            [&](uint32_t number) { return format_value(format, "%u", number); },
            [](EventData data) { return std::string(data.bytes ? "Data not implemented" : "(NULLDATA)"); },
            [&](const NestedEvent& nested) {
                const std::string text = nested.event ? ev_render(*nested.event) : "NULL event";
                return format_value(format, "%s", text.c_str());
            },
        },
        param);
}

std::string ev_render(const ev_event& event) {
    return Renderer(event).render();
}

void ev_report(EventType type, const ev_event& event) {
    thread_local bool reporting = false;
    if (std::exchange(reporting, true)) return;
    std::string text = ev_render(event);
    if (text.ends_with('\n')) text.pop_back();
    Reporters::instance().report(type, text);
    reporting = false;
}

}  // namespace tarv
