// The token vocabulary of the SQL statement grammar: the codes that the scanner delivers and that the grammar
// declares. 0 is the end of the text, and any code from 1 to 255 is a byte that no rule took. The grammar includes
// this header, declares every token of SQL_TOKEN_LIST by its name with the code given here, and takes the token
// prefix SQL_TOKEN_ (bare names such as NULL collide with macros), so that it can check each entry:
//
//     #define SQL_CHECK_TOKEN(name, code) static_assert(SQL_TOKEN_##name == code);
//     SQL_TOKEN_LIST(SQL_CHECK_TOKEN)
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarv {

// X(NAME, CODE): every named token in code order. Keywords are named by their text ("DATE.NUM" is DATE_NUM),
// operators by what they are; the enumerators below are kSQLToken_ and the grammar's name.
#define SQL_TOKEN_LIST(X)         \
    X(ALIKE, 258)                 \
    X(ALL, 259)                   \
    X(AND, 260)                   \
    X(ARRAY, 261)                 \
    X(AS, 262)                    \
    X(ASC, 263)                   \
    X(AS_BEFORE_SET, 264)         \
    X(AVG, 265)                   \
    X(BETWEEN, 266)               \
    X(BOTH, 267)                  \
    X(BUFFER, 268)                \
    X(BY, 269)                    \
    X(CASE, 270)                  \
    X(CAST, 271)                  \
    X(CHAR, 272)                  \
    X(CLEAR, 273)                 \
    X(CLEARUNREF, 274)            \
    X(COALESCE, 275)              \
    X(CONVERT_TZ, 276)            \
    X(COUNT, 277)                 \
    X(CROSS, 278)                 \
    X(CURRENT_DATE, 279)          \
    X(CURRENT_TIMESTAMP, 280)     \
    X(DATE, 281)                  \
    X(DATE_NUM, 282)              \
    X(DATE_TO_NUM, 283)           \
    X(DAY, 284)                   \
    X(DELETE, 285)                \
    X(DESC, 286)                  \
    X(DISTINCT, 287)              \
    X(ELSE, 288)                  \
    X(EMPTY, 289)                 \
    X(END, 290)                   \
    X(ENUM_DESCRIPTION, 291)      \
    X(ESCAPE, 292)                \
    X(EXISTS, 293)                \
    X(EXTRACT, 294)               \
    X(FETCHING, 295)              \
    X(FIRST, 296)                 \
    X(FOR, 297)                   \
    X(FROM, 298)                  \
    X(FULL, 299)                  \
    X(GROUP, 300)                 \
    X(HAVING, 301)                \
    X(HINT, 302)                  \
    X(HINTS, 303)                 \
    X(HOUR, 304)                  \
    X(IN, 305)                    \
    X(INDEX, 306)                 \
    X(INNER, 307)                 \
    X(INRANGE, 308)               \
    X(INTEGER, 309)               \
    X(INTERVAL, 310)              \
    X(IS, 311)                    \
    X(JOIN, 312)                  \
    X(LAST, 313)                  \
    X(LEADING, 314)               \
    X(LEFT, 315)                  \
    X(LIKE, 316)                  \
    X(LOWER, 317)                 \
    X(MAX, 318)                   \
    X(MIN, 319)                   \
    X(ML_CHECK_IN_LANG, 320)      \
    X(ML_LANG_OF, 321)            \
    X(ML_ONE_LANG, 322)           \
    X(MINUTE, 323)                \
    X(MONTH, 324)                 \
    X(NO, 325)                    \
    X(NOT, 326)                   \
    X(NULL, 327)                  \
    X(ON, 328)                    \
    X(OR, 329)                    \
    X(ORDER, 330)                 \
    X(ORDERED, 331)               \
    X(OUTER, 332)                 \
    X(PATH, 333)                  \
    X(PREPARED, 334)              \
    X(RAW, 335)                   \
    X(REAL, 336)                  \
    X(REFERS, 337)                \
    X(REPEAT, 338)                \
    X(RETRY, 339)                 \
    X(RIGHT, 340)                 \
    X(REGEXP_LIKE, 341)           \
    X(ROW, 342)                   \
    X(ROWS, 343)                  \
    X(SECOND, 344)                \
    X(SELECT, 345)                \
    X(SET, 346)                   \
    X(SETUNREF, 347)              \
    X(SKIP, 348)                  \
    X(SIZE, 349)                  \
    X(STRING, 350)                \
    X(SUBHINT, 351)               \
    X(SUM, 352)                   \
    X(SUBSTRING, 353)             \
    X(TEXT_CONTENT, 354)          \
    X(THEN, 355)                  \
    X(TIMESTAMP, 356)             \
    X(TO, 357)                    \
    X(TRAILING, 358)              \
    X(TRIM, 359)                  \
    X(UNION, 360)                 \
    X(UNREF, 361)                 \
    X(UPDATE, 362)                \
    X(UPPER, 363)                 \
    X(USE, 364)                   \
    X(VARCHAR, 365)               \
    X(WHEN, 366)                  \
    X(WHERE, 367)                 \
    X(WITH, 368)                  \
    X(YEAR, 369)                  \
    X(AMPERSAND, 370)             \
    X(STAR, 371)                  \
    X(BACKSLASH, 372)             \
    X(COLON, 373)                 \
    X(OUTER_GREATER, 374)         \
    X(OUTER_GREATER_EQUAL, 375)   \
    X(OUTER_LESS, 376)            \
    X(OUTER_LESS_EQUAL, 377)      \
    X(COMMA, 378)                 \
    X(ESCAPE_STRING_LITERAL, 379) \
    X(DOLLAR, 380)                \
    X(CONCAT, 381)                \
    X(EQUAL, 382)                 \
    X(GREATER, 383)               \
    X(GREATER_EQUAL, 384)         \
    X(RAW_LITERAL, 385)           \
    X(HOST_VARIABLE, 386)         \
    X(IDENTIFIER, 387)            \
    X(DOTTED_IDENTIFIER, 388)     \
    X(LEFT_BRACE, 389)            \
    X(LEFT_BRACKET, 390)          \
    X(LEFT_PAREN, 391)            \
    X(LESS, 392)                  \
    X(LESS_EQUAL, 393)            \
    X(MINUS, 394)                 \
    X(NOT_EQUAL, 395)             \
    X(QUESTION_MARK, 396)         \
    X(PERIOD, 397)                \
    X(PLUS, 398)                  \
    X(DELIMITED_IDENTIFIER, 399)  \
    X(RIGHT_BRACE, 400)           \
    X(RIGHT_BRACKET, 401)         \
    X(RIGHT_PAREN, 402)           \
    X(SEMICOLON, 403)             \
    X(SLASH, 404)                 \
    X(STRING_LITERAL, 405)        \
    X(INTEGER_LITERAL, 406)       \
    X(REAL_LITERAL, 407)          \
    X(UNUSED_TOKEN, 408)

enum SQLToken : int32_t {
    kSQLTokenEnd = 0,
#define SQL_TOKEN_ENUMERATOR(name, code) kSQLToken_##name = code,
    SQL_TOKEN_LIST(SQL_TOKEN_ENUMERATOR)
#undef SQL_TOKEN_ENUMERATOR
};

inline constexpr int32_t kSQLFirstNamedToken = 258;
inline constexpr int32_t kSQLLastNamedToken = 408;

/// One keyword: its text in upper case, its token and whether only the ANSI parse mode knows it (the normal mode
/// reads it as an identifier).
struct SQLKeyword {
    std::string_view text;
    SQLToken token;
    bool ansi_only;
};

/// Every keyword, in code order; "INT" stands beside "INTEGER" with the same code.
std::span<const SQLKeyword> sql_keywords();

/// The keyword whose text equals `word` in either letter case, or null.
const SQLKeyword* sql_find_keyword(std::string_view word);

}  // namespace tarv
