/*
 * Keeps one entry for each parameter of a statement: its own value, its name, whether it was
 * bound, and a pointer to the prepared parameter at the same position. Build or Refresh lines the
 * entries up, then the binds run through traced_bind, Assign and Checked to store values and mark
 * entries as bound. ReportUnbound belongs before AssignToPrepared, which goes through all entries
 * without looking at the mark.
 */
#include "sql/statement/parameter_entries.h"

#include <limits>
#include <string_view>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/names.h"
#include "sql/statement/statement_trace.h"
#include "util/strings.h"

namespace tarv {

namespace {

// The raw trace shows no more of a value than this.
constexpr uint32_t kTracedRawBytes = 5000;

// Two digits for each byte, the high half first, so the byte 0x4F becomes "4F". The pointer may be
// null only with length 0, which is what BindRaw sees to.
std::string hexadecimal(const char* bytes, uint32_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    uint32_t shown = length < kTracedRawBytes ? length : kTracedRawBytes;
    text.reserve(2 * static_cast<size_t>(shown));
    for (uint32_t index = 0; index < shown; ++index) {
        // Without the cast a byte such as 0xF0 could be a negative char, and the shift would give
        // a negative index.
        auto byte = static_cast<unsigned char>(bytes[index]);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// A value longer than this has no length that a parameter can hold.
constexpr uint32_t kLongestValue = std::numeric_limits<int32_t>::max();

}  // namespace

void sql_add_sequence_error(pSQLDiagRecList& records, std::string_view operation) {
    records.Add("HY010", 0, "Function sequence error - " + std::string(operation) + " called out of sequence", 0);
}

// Starts over: the old entries go with their values, names and marks, and so do pointers to them.
void SQLParameterEntries::Build(std::span<SQLParameter* const> parameters,
                                std::span<const std::optional<std::string>> names) {
    entries_.clear();
    entries_.reserve(parameters.size());
    for (size_t index = 0; index < parameters.size(); ++index) {
        SQLParameter& prepared = *parameters[index];
        SQLParameterEntry entry;
        entry.prepared = &prepared;
        entry.value = std::make_unique<SQLParameter>();
        // Type, length and count are taken over, but not the prepared parameter's value.
        entry.value->SetType(prepared.GetType(), prepared.GetStrLength(), prepared.GetCount());
        entry.value->SetWeak(prepared.IsWeak());
        // `names` may be shorter than `parameters`; the entries past its end have no name and are
        // positional.
        if (index < names.size()) entry.name = names[index];
        entries_.push_back(std::move(entry));
    }
}

// Updates the entries in place, matched by position alone. The bound marks are not touched, so a
// parameter bound earlier still counts as bound.
void SQLParameterEntries::Refresh(std::span<SQLParameter* const> parameters,
                                  std::span<const std::optional<std::string>> names) {
    // With another number of parameters the positions no longer correspond, so everything is built
    // anew.
    if (parameters.size() != entries_.size()) return Build(parameters, names);
    for (size_t index = 0; index < parameters.size(); ++index) {
        SQLParameter& prepared = *parameters[index];
        SQLParameterEntry& entry = entries_[index];
        entry.prepared = &prepared;
        entry.value->SetType(prepared.GetType(), prepared.GetStrLength(), prepared.GetCount());
        entry.value->SetWeak(prepared.IsWeak());
        std::optional<std::string> name = index < names.size() ? names[index] : std::nullopt;
        // An equal name is left alone, which keeps a pointer that GetParameterName handed out
        // usable.
        if (entry.name != name) entry.name = std::move(name);
    }
}

// Gives the entry to bind, or null after adding exactly one record. The state is tested before the
// number, and the soft-closed state is accepted as well, so values can be bound for a further
// execution.
SQLParameterEntry* SQLParameterEntries::Checked(const SQLStatementCall& call, int32_t number, const char* operation) {
    if (call.state != SQLStatementState::kPrepared && call.state != SQLStatementState::kExecuted &&
        call.state != SQLStatementState::kSoftClosed) {
        sql_add_sequence_error(call.records, operation);
        return nullptr;
    }
    // With two entries 0 and 1 pass. The message shows the number as the caller gave it, counted
    // from 0.
    if (number < 0 || number >= Count()) {
        call.records.Add("HYS02", 0, "Invalid parameter number " + std::to_string(number), 0);
        return nullptr;
    }
    return &entries_[static_cast<size_t>(number)];
}

void SQLParameterEntries::ReportParameterTypeMismatch(pSQLDiagRecList& records, int32_t number,
                                                      int32_t value_type) const {
    std::string naming = Naming(number);
    int32_t type = Entry(number).value->GetType();
    // With no type derived there is nothing to compare the offered type with, so the record says
    // that instead of naming an expected type.
    if (type == QUARL_UNDEFINED) {
        records.Add("QP010", 0, "No appropriate type could be derived for parameter " + naming, 0);
        return;
    }
    records.Add("QP010", 0,
                "Parameter " + naming + " should be of type " + std::string(sql_type_name(type)) + " instead of type " +
                    std::string(sql_type_name(value_type)),
                0);
}

std::string SQLParameterEntries::Naming(int32_t number) const {
    const SQLParameterEntry& entry = Entry(number);
    // Counts from 1 for the reader: the unnamed parameter 0 is called "number 1", a named one
    // 'name' in quotes.
    return entry.name ? "'" + *entry.name + "'" : "number " + std::to_string(number + 1);
}

// The frame around storing a value. `store` does the type check by throwing, while `value_type`
// only names the offered type in the mismatch record.
template <class StoreValue>
int32_t SQLParameterEntries::Assign(const SQLStatementCall& call, int32_t number, const char* operation,
                                    int32_t value_type, bool report_other_errors, StoreValue store) {
    SQLParameterEntry* entry = Checked(call, number, operation);
    if (entry == nullptr) return -1;
    try {
        store(*entry->value);
    } catch (const SQLExInvalidParameterType&) {
        ReportParameterTypeMismatch(call.records, number, value_type);
        return -1;
    } catch (const SQLException& error) {
        // Only the string and raw binds report these; the others let them pass, as memory exhaustion always does.
        if (!report_other_errors) throw;
        call.records.Add(error.GetSQLState(), error.GetNativeError(), error.GetMessage(), 0);
        return -1;
    }
    // Reached only when the value was stored. After a failed bind the mark stays as it was, so a
    // parameter that was bound before remains marked.
    entry->bound = true;
    return 0;
}

namespace {

// The frame of every bind: the entry line (its text made only while tracing), cleared records, the work, the
// return line.
template <class EntryText, class Work>
int32_t traced_bind(const SQLStatementCall& call, const char* operation, EntryText entry_text, Work work) {
    if (sql_statement_tracing())
        sql_statement_trace(call.statement_number, "SQLStatement::%s( ParameterNumber=%s)", operation,
                            entry_text().c_str());
    call.records.Clear();
    // Runs after the records were cleared, so they describe this bind alone. An exception that
    // `work` lets through skips the return line.
    int32_t result = work();
    sql_statement_trace(call.statement_number, "SQLStatement::%s() returns %d", operation, result);
    return result;
}

}  // namespace

// Passes QUARL_UNDEFINED as the offered type because a null has none of its own.
int32_t SQLParameterEntries::BindNull(const SQLStatementCall& call, int32_t number) {
    return traced_bind(
        call, "BindNull", [&] { return std::to_string(number); },
        [&] {
            return Assign(call, number, "BindNull", QUARL_UNDEFINED, false,
                          [](SQLParameter& target) { target.SetNull(); });
        });
}

// The entry text continues the traced parameter number: binding 7 to parameter 2 shows
// "ParameterNumber=2 Integer=7".
int32_t SQLParameterEntries::BindInteger(const SQLStatementCall& call, int32_t number, int32_t value) {
    return traced_bind(
        call, "BindInteger", [&] { return formatted("%d Integer=%d", number, value); },
        [&] {
            return Assign(call, number, "BindInteger", QUARL_INTEGER, false,
                          [value](SQLParameter& target) { SQLParameter::AssignChecked(target, value); });
        });
}

int32_t SQLParameterEntries::BindReal(const SQLStatementCall& call, int32_t number, double value) {
    // A real outside the range of a date, timestamp or interval raises "22008", which becomes the record.
    return traced_bind(
        call, "BindReal", [&] { return formatted("%d Real=%f", number, value); },
        [&] {
            return Assign(call, number, "BindReal", QUARL_REAL, true,
                          [value](SQLParameter& target) { SQLParameter::AssignChecked2(target, value); });
        });
}

int32_t SQLParameterEntries::BindDate(const SQLStatementCall& call, int32_t number, int32_t day_number) {
    return traced_bind(
        call, "BindDate", [&] { return formatted("%d Date=%d", number, day_number); },
        [&] {
            return Assign(call, number, "BindDate", QUARL_DATE, false,
                          [day_number](SQLParameter& target) { SQLParameter::AssignChecked5(target, day_number); });
        });
}

int32_t SQLParameterEntries::BindTimestamp(const SQLStatementCall& call, int32_t number, int64_t seconds) {
    return traced_bind(
        call, "BindTimestamp", [&] { return formatted("%d Timestamp=%lld", number, static_cast<long long>(seconds)); },
        [&] {
            // Assign repeats this check, but it has to come first here so that a wrong state or
            // number is reported ahead of the range. Once it passes, the repeated check adds
            // nothing.
            if (Checked(call, number, "BindTimestamp") == nullptr) return -1;
            // 0 is the lowest value accepted. As the type is looked at only in Assign, -1 gives
            // "22501" even for a parameter of another type.
            if (seconds < 0) {
                call.records.Add("22501", 0,
                                 "Timestamp " + std::to_string(seconds) + " is out of range. It should be at least 0",
                                 0);
                return -1;
            }
            return Assign(call, number, "BindTimestamp", QUARL_TIMESTAMP, false,
                          [seconds](SQLParameter& target) { SQLParameter::AssignChecked6(target, seconds); });
        });
}

int32_t SQLParameterEntries::BindString(const SQLStatementCall& call, int32_t number, const char* bytes,
                                        uint32_t length) {
    return traced_bind(
        call, "BindString",
        [&] {
            // The bytes need no closing NUL, because the precision limits how many are read. It
            // has to fit an int, so a null pointer or a length of 2147483647 or more is traced
            // with empty text.
            auto shown = static_cast<int>(bytes != nullptr && length < kLongestValue ? length : 0);
            return formatted("%d Str='%.*s' Length=%u", number, shown, bytes != nullptr ? bytes : "", length);
        },
        [&] {
            return Assign(call, number, "BindString", QUARL_STRING, true, [bytes, length](SQLParameter& target) {
                // The type is tested before the length, so an overlong string for an integer
                // parameter is reported as a type mismatch.
                if (target.GetType() != QUARL_STRING) throw SQLExInvalidParameterType();
                // A length of 2147483647 passes and 2147483648 does not; the cast below would make
                // the latter negative.
                if (length > kLongestValue) throw SQLExDEStringDataRightTruncation();
                SQLParameter::AssignChecked3(target, bytes, static_cast<int32_t>(length));
            });
        });
}

int32_t SQLParameterEntries::BindRaw(const SQLStatementCall& call, int32_t number, const char* bytes, uint32_t length) {
    return traced_bind(
        call, "BindRaw",
        [&] {
            // A null pointer is traced without digits, though Length still shows the number that
            // was given.
            std::string digits = hexadecimal(bytes, bytes != nullptr ? length : 0);
            return formatted("%d Raw=X'%s' Length=%u", number, digits.c_str(), length);
        },
        [&] {
            return Assign(call, number, "BindRaw", QUARL_RAW, true, [bytes, length](SQLParameter& target) {
                // Only a raw parameter takes raw bytes; a string parameter refuses them and the
                // mismatch record names both types.
                if (target.GetType() != QUARL_RAW) throw SQLExInvalidParameterType();
                if (length > kLongestValue) throw SQLExDEStringDataRightTruncation();
                SQLParameter::AssignChecked4(target, bytes, static_cast<int32_t>(length));
            });
        });
}

// Does not stop at the first gap, so the caller learns of all of them at once: with unnamed
// parameters 0 and 2 unbound there are two records, for "number 1" and "number 3". Without
// parameters the answer is true.
bool SQLParameterEntries::ReportUnbound(pSQLDiagRecList& records) const {
    bool all_bound = true;
    for (size_t index = 0; index < entries_.size(); ++index) {
        const SQLParameterEntry& entry = entries_[index];
        if (entry.bound) continue;
        all_bound = false;
        records.Add("HYS05", 0, "Parameter " + Naming(static_cast<int32_t>(index)) + " not bound before exec", 0);
    }
    return all_bound;
}

// The entries' `prepared` pointers are followed here, so the prepared parameters given to the last
// Build or Refresh must still exist.
void SQLParameterEntries::AssignToPrepared() const {
    SQLLogger& log = SQLLogger::Instance();
    for (size_t index = 0; index < entries_.size(); ++index) {
        const SQLParameterEntry& entry = entries_[index];
        // Printed before the value is handed on, so the trace shows it even if that call throws.
        if (sql_statement_tracing_values()) {
            log.WriteString("   Parameter[" + std::to_string(index) + "]: ");
            entry.value->Print();
            log.NewLine();
        }
        SQLParameter::CheckAssignable(*entry.prepared, entry.value->GetValueStore());
    }
}

}  // namespace tarv
