// A name written in a statement, until name resolution replaces it by what it denotes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/parse/scope.h"

namespace tarv {

/// An identifier as one token of the statement text ("cust.name") or as a qualifier and a name given apart. The
/// texts are kept in lower case. A token with a dot is split at its first dot, but the split is not final: when no
/// column answers to qualifier and name, the whole token is tried as a column name of its own.
///
/// Resolution replaces the identifier by a column reference, a company-number column reference, a pseudo-column
/// reference for a combined column, a language selection of a multi-language column, an array element for
/// "name(3)", an integer constant for a constant of an enumerated domain, or a timestamp constant 0 for a missing
/// "rcd_utc" column, and reports every column it resolves to the where-used hook as "table.column". An identifier
/// never survives resolution: its Cast and CreateRS are never received.
class SQLVTSCIdentifier : public SQLVTSCValueExpr {
public:
    /// One part of an identifier as the parser delivers it, with its line.
    class String : public SQLVTObject {
    public:
        explicit String(std::string text) : text(std::move(text)) {}

        /// 42I00 for an empty text or one with a byte outside 32 to 126, at the part's line.
        void Validate() const;
        /// Takes the text out of the part, which `self` lets go.
        static std::string Release(std::unique_ptr<String> self);

        const std::optional<std::string>& GetText() const { return text; }

    private:
        std::optional<std::string> text;
    };
    using StringPtr = std::unique_ptr<String>;

    /// From one token, which is validated; the identifier takes its line.
    explicit SQLVTSCIdentifier(StringPtr part);
    /// From a qualifier (or null) and a name, both validated; the identifier takes the line of the first.
    SQLVTSCIdentifier(StringPtr qualifier_part, StringPtr name_part);

    /// The whole text in lower case: "qualifier.name" for two parts.
    const std::string& GetText() const { return parts.text; }
    /// Empty when there is none.
    const std::string& GetQualifier() const { return parts.qualifier; }
    bool HasQualifier() const { return !parts.qualifier.empty(); }
    const std::string& GetName() const { return parts.column; }
    bool IsSplitFinal() const { return parts.separate_parts; }
    /// The name as the scope stack looks it up, with the identifier's line.
    SQLVTIdentifierName GetLookupName() const;
    /// Whether the text has the form X(D): at least one character, "(", decimal digits, ")".
    bool EndsWithIndex() const;

    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// The same name, not yet resolved.
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags&) override {}
    /// Identifier(text).
    void Dump() const override;
    void MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) override {}
    /// What the identifier denotes, in its place; see the class.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool IsIdentifier() const override { return true; }
    SQLVTSCIdentifier* AsIdentifier() override { return this; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsIdentifier(*this); }
    /// The same whole text.
    bool EqualsIdentifier(const SQLVTSCIdentifier& other) const override { return parts.text == other.parts.text; }

private:
    explicit SQLVTSCIdentifier(const SQLVTIdentifierName& parts) : parts(parts) {}

    SQLVTSCValueExprPtr ResolveArrayElement(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                            const SQLWhereUsedHook* hook, int32_t in_expression) const;
    SQLVTSCValueExprPtr ResolveDomainConstant() const;

    SQLVTIdentifierName parts;
};

}  // namespace tarv
