// The input is two bytes of settings and a token string from a peer. The string is dumped, converted to another
// byte order and back, read item by item with every reader, and decoded as a result-set reply. A malformed string
// may only be refused; what converts must convert back unchanged, and a refused read must leave the position.
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/wire/row_extractor.h"
#include "sql/wire/token_string.h"
#include "sql/wire/value_store.h"

namespace tarv {
namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void convert_and_back(const std::string& content, uint8_t settings) {
    SQLTokenString tokens(content.data(), static_cast<int32_t>(content.size()));
    const int32_t swap = settings & 1;
    // The NSK format (3) is left out: the foundation's converter raises SIGFPE for an exponent it cannot hold.
    const int32_t from = ((settings >> 1) & 3) % 3;
    const int32_t to = ((settings >> 3) & 3) % 3;
    const int32_t direction = (settings >> 5) & 1;
    try {
        tokens.SwapBytes(swap, from, to, direction);
    } catch (const SQLExUnknownNetWorkToken&) {
        require(tokens.GetContent() == content);
        return;
    }
    (void)tokens.DumpText();
    if (from != to) return;  // the foreign double formats need not come back bit for bit
    tokens.SwapBytes(swap, to, from, 1 - direction);
    require(tokens.GetContent() == content);
}

/// Reads what a reader of each kind makes of the item at the position; a refusal keeps the position.
void read_every_way(SQLTokenString& tokens) {
    using Reader = void (*)(SQLTokenString&);
    static constexpr Reader kReaders[] = {
        [](SQLTokenString& t) { (void)t.GetToken(); },         [](SQLTokenString& t) { (void)t.GetBs1(); },
        [](SQLTokenString& t) { (void)t.GetBool(); },          [](SQLTokenString& t) { (void)t.GetBs2(); },
        [](SQLTokenString& t) { (void)t.GetBs4(); },           [](SQLTokenString& t) { (void)t.GetBs8(); },
        [](SQLTokenString& t) { (void)t.GetDouble(); },        [](SQLTokenString& t) { (void)t.GetMemory(); },
        [](SQLTokenString& t) { (void)t.GetType(); },          [](SQLTokenString& t) { (void)t.GetJoinType(); },
        [](SQLTokenString& t) { (void)t.GetDateTimeField(); }, [](SQLTokenString& t) { (void)t.PeekToken(); },
        [](SQLTokenString& t) { (void)t.PeekTag(); },
    };
    while (!tokens.AtEnd()) {
        const int32_t start = tokens.GetPosition();
        bool advanced = false;
        for (const Reader read : kReaders) {
            try {
                read(tokens);
                if (tokens.GetPosition() != start) {
                    require(tokens.GetPosition() > start && tokens.GetPosition() <= tokens.GetLength());
                    advanced = true;
                    break;
                }
            } catch (const SQLExUnknownNetWorkToken&) {
                require(tokens.GetPosition() == start);
            }
        }
        if (!advanced) return;
    }
}

ColumnDescriptor column(int32_t type, int32_t depth = 1) {
    return {"", type, 8, false, kLengthVariable, kColumnNullable, depth};
}

/// The columns of the result set, chosen by the first byte.
std::vector<ColumnDescriptor> columns_of(uint8_t choice) {
    static const std::array<int32_t, 10> kTypes = {
        QUARL_INTEGER, QUARL_STRING,           QUARL_REAL,      QUARL_DATE, QUARL_TIMESTAMP, QUARL_INTERVAL_DAYS,
        QUARL_RAW,     QUARL_INTERVAL_SECONDS, QUARL_ML_STRING, QUARL_BLOB};
    std::vector<ColumnDescriptor> columns;
    const int count = 1 + choice % 11;
    for (int i = 0; i < count; ++i)
        columns.push_back(column(kTypes[static_cast<size_t>((choice / 11 + i * 3) % kTypes.size())],
                                 (choice & 0x80) != 0 && i == 0 ? 3 : 1));
    return columns;
}

void extract(const std::string& content, uint8_t choice) {
    std::vector<ColumnDescriptor> descriptors = columns_of(choice);
    std::vector<SQLValueStore> values(descriptors.size());
    std::vector<const ColumnDescriptor*> descriptor_pointers;
    std::vector<SQLValueStore*> value_pointers;
    for (size_t i = 0; i < descriptors.size(); ++i) {
        descriptor_pointers.push_back(&descriptors[i]);
        value_pointers.push_back(&values[i]);
    }
    SQLNetworkRowSetRowExtractor extractor(value_pointers, descriptor_pointers);
    try {
        extractor.StartResultSet(SQLTokenString(content.data(), static_cast<int32_t>(content.size())));
        require(extractor.RowsLeft() >= 0);
        if (extractor.SkipRows(1 + choice % 3) == 0) return;
        while (extractor.NextRow() != 0) {
        }
        require(extractor.RowsLeft() == 0);
    } catch (const SQLExUnknownNetWorkToken&) {
    }
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    if (size < 2) return 0;
    const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
    SQLTokenString tokens(content.data(), static_cast<int32_t>(content.size()));
    (void)tokens.DumpText();
    convert_and_back(content, data[1]);
    read_every_way(tokens);
    extract(content, data[0]);
    return 0;
}
