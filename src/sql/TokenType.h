#pragma once

#include <optional>
#include <string_view>

namespace cobblemere {

// Token codes. 1 to 183 follow SQLite's parser numbering; 184 to 186 are the keywords OFF,
// STORED and STRICT, 187 marks comments and 188 text that is no token. A plain enumeration so
// that the codes read as the integers the scanner writes.
enum TokenType : int {
    TK_SEMI = 1,
    TK_EXPLAIN = 2,
    TK_QUERY = 3,
    TK_PLAN = 4,
    TK_BEGIN = 5,
    TK_TRANSACTION = 6,
    TK_DEFERRED = 7,
    TK_IMMEDIATE = 8,
    TK_EXCLUSIVE = 9,
    TK_COMMIT = 10,
    TK_END = 11,
    TK_ROLLBACK = 12,
    TK_SAVEPOINT = 13,
    TK_RELEASE = 14,
    TK_TO = 15,
    TK_TABLE = 16,
    TK_CREATE = 17,
    TK_IF = 18,
    TK_NOT = 19,
    TK_EXISTS = 20,
    TK_TEMP = 21,
    TK_LP = 22,
    TK_RP = 23,
    TK_AS = 24,
    TK_COMMA = 25,
    TK_WITHOUT = 26,
    TK_ABORT = 27,
    TK_ACTION = 28,
    TK_AFTER = 29,
    TK_ANALYZE = 30,
    TK_ASC = 31,
    TK_ATTACH = 32,
    TK_BEFORE = 33,
    TK_BY = 34,
    TK_CASCADE = 35,
    TK_CAST = 36,
    TK_CONFLICT = 37,
    TK_DATABASE = 38,
    TK_DESC = 39,
    TK_DETACH = 40,
    TK_EACH = 41,
    TK_FAIL = 42,
    TK_OR = 43,
    TK_AND = 44,
    TK_IS = 45,
    TK_MATCH = 46,
    TK_LIKE_KW = 47,
    TK_BETWEEN = 48,
    TK_IN = 49,
    TK_ISNULL = 50,
    TK_NOTNULL = 51,
    TK_NE = 52,
    TK_EQ = 53,
    TK_GT = 54,
    TK_LE = 55,
    TK_LT = 56,
    TK_GE = 57,
    TK_ESCAPE = 58,
    TK_ID = 59,
    TK_COLUMNKW = 60,
    TK_DO = 61,
    TK_FOR = 62,
    TK_IGNORE = 63,
    TK_INITIALLY = 64,
    TK_INSTEAD = 65,
    TK_NO = 66,
    TK_KEY = 67,
    TK_OF = 68,
    TK_OFFSET = 69,
    TK_PRAGMA = 70,
    TK_RAISE = 71,
    TK_RECURSIVE = 72,
    TK_REPLACE = 73,
    TK_RESTRICT = 74,
    TK_ROW = 75,
    TK_ROWS = 76,
    TK_TRIGGER = 77,
    TK_VACUUM = 78,
    TK_VIEW = 79,
    TK_VIRTUAL = 80,
    TK_WITH = 81,
    TK_NULLS = 82,
    TK_FIRST = 83,
    TK_LAST = 84,
    TK_CURRENT = 85,
    TK_FOLLOWING = 86,
    TK_PARTITION = 87,
    TK_PRECEDING = 88,
    TK_RANGE = 89,
    TK_UNBOUNDED = 90,
    TK_EXCLUDE = 91,
    TK_GROUPS = 92,
    TK_OTHERS = 93,
    TK_TIES = 94,
    TK_GENERATED = 95,
    TK_ALWAYS = 96,
    TK_MATERIALIZED = 97,
    TK_REINDEX = 98,
    TK_RENAME = 99,
    TK_CTIME_KW = 100,
    TK_ANY = 101,
    TK_BITAND = 102,
    TK_BITOR = 103,
    TK_LSHIFT = 104,
    TK_RSHIFT = 105,
    TK_PLUS = 106,
    TK_MINUS = 107,
    TK_STAR = 108,
    TK_SLASH = 109,
    TK_REM = 110,
    TK_CONCAT = 111,
    TK_PTR = 112,
    TK_COLLATE = 113,
    TK_BITNOT = 114,
    TK_ON = 115,
    TK_INDEXED = 116,
    TK_STRING = 117,
    TK_JOIN_KW = 118,
    TK_CONSTRAINT = 119,
    TK_DEFAULT = 120,
    TK_NULL = 121,
    TK_PRIMARY = 122,
    TK_UNIQUE = 123,
    TK_CHECK = 124,
    TK_REFERENCES = 125,
    TK_AUTOINCR = 126,
    TK_INSERT = 127,
    TK_DELETE = 128,
    TK_UPDATE = 129,
    TK_SET = 130,
    TK_DEFERRABLE = 131,
    TK_FOREIGN = 132,
    TK_DROP = 133,
    TK_UNION = 134,
    TK_ALL = 135,
    TK_EXCEPT = 136,
    TK_INTERSECT = 137,
    TK_SELECT = 138,
    TK_VALUES = 139,
    TK_DISTINCT = 140,
    TK_DOT = 141,
    TK_FROM = 142,
    TK_JOIN = 143,
    TK_USING = 144,
    TK_ORDER = 145,
    TK_GROUP = 146,
    TK_HAVING = 147,
    TK_LIMIT = 148,
    TK_WHERE = 149,
    TK_RETURNING = 150,
    TK_INTO = 151,
    TK_NOTHING = 152,
    TK_FLOAT = 153,
    TK_BLOB = 154,
    TK_INTEGER = 155,
    TK_VARIABLE = 156,
    TK_CASE = 157,
    TK_WHEN = 158,
    TK_THEN = 159,
    TK_ELSE = 160,
    TK_INDEX = 161,
    TK_ALTER = 162,
    TK_ADD = 163,
    TK_WINDOW = 164,
    TK_OVER = 165,
    TK_FILTER = 166,
    TK_COLUMN = 167,
    TK_AGG_FUNCTION = 168,
    TK_AGG_COLUMN = 169,
    TK_TRUEFALSE = 170,
    TK_ISNOT = 171,
    TK_FUNCTION = 172,
    TK_UMINUS = 173,
    TK_UPLUS = 174,
    TK_TRUTH = 175,
    TK_REGISTER = 176,
    TK_VECTOR = 177,
    TK_SELECT_COLUMN = 178,
    TK_IF_NULL_ROW = 179,
    TK_ASTERISK = 180,
    TK_SPAN = 181,
    TK_ERROR = 182,
    TK_SPACE = 183,
    TK_OFF = 184,
    TK_STORED = 185,
    TK_STRICT = 186,
    TK_COMMENT = 187,
    TK_ILLEGAL = 188,
};

constexpr int kTokenTypeCount = 188;

// No value outside 1 to 188.
constexpr std::optional<TokenType> tokenTypeFromCode(int code) {
    if (code < 1 || code > kTokenTypeCount) return std::nullopt;
    return static_cast<TokenType>(code);
}

// The comparison operators TK_NE to TK_GE (!=, =, >, <=, <, >=).
constexpr bool isComparisonToken(TokenType type) { return type >= TK_NE && type <= TK_GE; }
// The binary operators TK_BITAND to TK_CONCAT (&, |, <<, >>, +, -, *, /, %, ||).
constexpr bool isBinaryOperatorToken(TokenType type) { return type >= TK_BITAND && type <= TK_CONCAT; }
// Either of the two.
constexpr bool isOperatorToken(TokenType type) { return isComparisonToken(type) || isBinaryOperatorToken(type); }

// Whether SQLite's parser reads the token as a name (ID) where it cannot read it as the keyword
// it spells: the keywords of its "fallback ID" list (END, LIKE_KW, MATCH, ASC, KEY, CAST, …).
// OFF, STORED and STRICT, keywords only here, are names to SQLite anyway.
constexpr bool keywordFallsBackToName(TokenType type) {
    if (type >= TK_OFF && type <= TK_STRICT) return true;
    if (type < TK_EXPLAIN || type > TK_CTIME_KW) return false;
    switch (type) {
    case TK_TRANSACTION:
    case TK_COMMIT:
    case TK_TO:
    case TK_TABLE:
    case TK_CREATE:
    case TK_NOT:
    case TK_EXISTS:
    case TK_LP:
    case TK_RP:
    case TK_AS:
    case TK_COMMA:
    case TK_OR:
    case TK_AND:
    case TK_IS:
    case TK_ID:
        return false;
    default:
        return !(type >= TK_BETWEEN && type <= TK_ESCAPE);
    }
}

// The name of the code ("TK_SELECT"); "TK_ILLEGAL" for a value outside the range.
std::string_view tokenTypeName(TokenType type);

}  // namespace cobblemere
