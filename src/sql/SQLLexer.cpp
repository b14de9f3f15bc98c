/*
 * Cuts SQL text into tokens, one per call, and answers related questions about keywords and quoted
 * names. The class of the first byte selects a branch in scanToken, which measures the token and
 * sets its type; words made only of letters and underscores are then looked up in a keyword hash.
 * The class, property and hash tables are computed at compile time and stay constant, so no state
 * passes from one call to the next: the caller moves on by the returned length. The quoting check
 * uses the same properties and keywords as the scanner, while dequoting works on the text alone.
 */
#include "sql/SQLLexer.h"

#include "foundation/UTF8Text.h"
#include "sql/TokenType.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace cobblemere {

namespace {

// ---- Byte classes: decide how a token that starts with the byte is scanned.
enum ByteClass : std::uint8_t {
    // The first three classes must stay the lowest values and in this order: the keyword branch of
    // scanToken tests for a letter or underscore with a single "<= CC_KYWD".
    CC_X,
    // Letters that can begin a keyword, A to W in either case. Only a token starting with one of
    // them is looked up, so a new keyword starting with X, Y or Z would need a change of classes.
    CC_KYWD0,
    // Y, Z and the underscore: they may occur inside a keyword but begin none.
    CC_KYWD,
    CC_DIGIT,
    CC_DOLLAR,
    CC_VARALPHA,
    CC_VARNUM,
    CC_SPACE,
    CC_QUOTE,
    CC_QUOTE2,
    CC_PIPE,
    CC_MINUS,
    CC_LT,
    CC_GT,
    CC_EQ,
    CC_BANG,
    CC_SLASH,
    CC_LP,
    CC_RP,
    CC_SEMI,
    CC_PLUS,
    CC_STAR,
    CC_PERCENT,
    CC_COMMA,
    CC_AND,
    CC_TILDA,
    CC_DOT,
    CC_ID,
    CC_BOM,
    CC_NUL,
    CC_ILLEGAL,
};

constexpr std::array<std::uint8_t, 256> makeClasses() {
    std::array<std::uint8_t, 256> t{};
    // Everything starts out illegal and later lines overwrite it, so the order counts: 0xEF gets
    // its own class only after the loop that marks 0x80 to 0xFF.
    for (auto& c : t) c = CC_ILLEGAL;
    for (int c = 'A'; c <= 'W'; ++c) t[c] = CC_KYWD0, t[c + 32] = CC_KYWD0;
    t['X'] = t['x'] = CC_X;
    t['Y'] = t['y'] = t['Z'] = t['z'] = t['_'] = CC_KYWD;
    for (int c = '0'; c <= '9'; ++c) t[c] = CC_DIGIT;
    t['$'] = CC_DOLLAR;
    t['@'] = t['#'] = t[':'] = CC_VARALPHA;
    t['?'] = CC_VARNUM;
    // The vertical tab is left out, although it has the kSpace property: it extends a run of
    // blanks but cannot start one.
    t['\t'] = t['\n'] = t['\f'] = t['\r'] = t[' '] = CC_SPACE;
    t['\''] = t['"'] = t['`'] = CC_QUOTE;
    t['['] = CC_QUOTE2;
    t['|'] = CC_PIPE;
    t['-'] = CC_MINUS;
    t['<'] = CC_LT;
    t['>'] = CC_GT;
    t['='] = CC_EQ;
    t['!'] = CC_BANG;
    t['/'] = CC_SLASH;
    t['('] = CC_LP;
    t[')'] = CC_RP;
    t[';'] = CC_SEMI;
    t['+'] = CC_PLUS;
    t['*'] = CC_STAR;
    t['%'] = CC_PERCENT;
    t[','] = CC_COMMA;
    t['&'] = CC_AND;
    t['~'] = CC_TILDA;
    t['.'] = CC_DOT;
    for (int c = 0x80; c <= 0xFF; ++c) t[c] = CC_ID;
    t[0xEF] = CC_BOM;
    t[0] = CC_NUL;
    return t;
}

// ---- Character properties.
enum : std::uint8_t { kSpace = 1, kAlpha = 2, kDigit = 4, kHex = 8, kIdChar = 16 };

constexpr std::array<std::uint8_t, 256> makeProperties() {
    std::array<std::uint8_t, 256> t{};
    for (int c : {'\t', '\n', '\v', '\f', '\r', ' '}) t[c] |= kSpace;
    // In ASCII a lower-case letter lies 32 above its capital, so one loop fills both cases.
    for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kAlpha | kIdChar, t[c + 32] |= kAlpha | kIdChar;
    for (int c = '0'; c <= '9'; ++c) t[c] |= kDigit | kHex | kIdChar;
    for (int c = 'A'; c <= 'F'; ++c) t[c] |= kHex, t[c + 32] |= kHex;
    t['_'] |= kIdChar;
    t['$'] |= kIdChar;
    // Bytes from 0x80 up count as identifier bytes, which keeps a multi-byte UTF-8 character
    // inside one token without decoding it.
    for (int c = 0x80; c <= 0xFF; ++c) t[c] |= kIdChar;
    return t;
}

constexpr auto kClass = makeClasses();
constexpr auto kProperty = makeProperties();

inline bool isSpaceByte(unsigned char c) { return kProperty[c] & kSpace; }
inline bool isDigitByte(unsigned char c) { return kProperty[c] & kDigit; }
inline bool isHexByte(unsigned char c) { return kProperty[c] & kHex; }
inline bool isIdByte(unsigned char c) { return kProperty[c] & kIdChar; }

// ---- Keywords: hashed into 127 buckets by first byte, last byte and length.
struct Keyword {
    std::string_view word;
    int code;
};

// The words must be in capitals, because sqlKeywordCode folds only the input. The codes are
// written out as token types, so they have to agree with TokenType, and none may equal TK_ID,
// which sqlIsKeyword takes as "not found". Several words may share a code: LEFT, INNER and CROSS
// are all 118.
constexpr Keyword kKeywords[] = {
    {"ABORT", 27},
    {"ACTION", 28},
    {"ADD", 163},
    {"AFTER", 29},
    {"ALL", 135},
    {"ALTER", 162},
    {"ALWAYS", 96},
    {"ANALYZE", 30},
    {"AND", 44},
    {"AS", 24},
    {"ASC", 31},
    {"ATTACH", 32},
    {"AUTOINCREMENT", 126},
    {"BEFORE", 33},
    {"BEGIN", 5},
    {"BETWEEN", 48},
    {"BY", 34},
    {"CASCADE", 35},
    {"CASE", 157},
    {"CAST", 36},
    {"CHECK", 124},
    {"COLLATE", 113},
    {"COLUMN", 60},
    {"COMMIT", 10},
    {"CONFLICT", 37},
    {"CONSTRAINT", 119},
    {"CREATE", 17},
    {"CROSS", 118},
    {"CURRENT", 85},
    {"CURRENT_DATE", 100},
    {"CURRENT_TIME", 100},
    {"CURRENT_TIMESTAMP", 100},
    {"DATABASE", 38},
    {"DEFAULT", 120},
    {"DEFERRABLE", 131},
    {"DEFERRED", 7},
    {"DELETE", 128},
    {"DESC", 39},
    {"DETACH", 40},
    {"DISTINCT", 140},
    {"DO", 61},
    {"DROP", 133},
    {"EACH", 41},
    {"ELSE", 160},
    {"END", 11},
    {"ESCAPE", 58},
    {"EXCEPT", 136},
    {"EXCLUDE", 91},
    {"EXCLUSIVE", 9},
    {"EXISTS", 20},
    {"EXPLAIN", 2},
    {"FAIL", 42},
    {"FILTER", 166},
    {"FIRST", 83},
    {"FOLLOWING", 86},
    {"FOR", 62},
    {"FOREIGN", 132},
    {"FROM", 142},
    {"FULL", 118},
    {"GENERATED", 95},
    {"GLOB", 47},
    {"GROUP", 146},
    {"GROUPS", 92},
    {"HAVING", 147},
    {"IF", 18},
    {"IGNORE", 63},
    {"IMMEDIATE", 8},
    {"IN", 49},
    {"INDEX", 161},
    {"INDEXED", 116},
    {"INITIALLY", 64},
    {"INNER", 118},
    {"INSERT", 127},
    {"INSTEAD", 65},
    {"INTERSECT", 137},
    {"INTO", 151},
    {"IS", 45},
    {"ISNULL", 50},
    {"JOIN", 143},
    {"KEY", 67},
    {"LAST", 84},
    {"LEFT", 118},
    {"LIKE", 47},
    {"LIMIT", 148},
    {"MATCH", 46},
    {"MATERIALIZED", 97},
    {"NATURAL", 118},
    {"NO", 66},
    {"NOT", 19},
    {"NOTHING", 152},
    {"NOTNULL", 51},
    {"NULL", 121},
    {"NULLS", 82},
    {"OF", 68},
    {"OFF", 184},
    {"OFFSET", 69},
    {"ON", 115},
    {"OR", 43},
    {"ORDER", 145},
    {"OTHERS", 93},
    {"OUTER", 118},
    {"OVER", 165},
    {"PARTITION", 87},
    {"PLAN", 4},
    {"PRAGMA", 70},
    {"PRECEDING", 88},
    {"PRIMARY", 122},
    {"QUERY", 3},
    {"RAISE", 71},
    {"RANGE", 89},
    {"RECURSIVE", 72},
    {"REFERENCES", 125},
    {"REGEXP", 47},
    {"REINDEX", 98},
    {"RELEASE", 14},
    {"RENAME", 99},
    {"REPLACE", 73},
    {"RESTRICT", 74},
    {"RETURNING", 150},
    {"RIGHT", 118},
    {"ROLLBACK", 12},
    {"ROW", 75},
    {"ROWS", 76},
    {"SAVEPOINT", 13},
    {"SELECT", 138},
    {"SET", 130},
    {"STORED", 185},
    {"STRICT", 186},
    {"TABLE", 16},
    {"TEMP", 21},
    {"TEMPORARY", 21},
    {"THEN", 159},
    {"TIES", 94},
    {"TO", 15},
    {"TRANSACTION", 6},
    {"TRIGGER", 77},
    {"UNBOUNDED", 90},
    {"UNION", 134},
    {"UNIQUE", 123},
    {"UPDATE", 129},
    {"USING", 144},
    {"VACUUM", 78},
    {"VALUES", 139},
    {"VIEW", 79},
    {"VIRTUAL", 80},
    {"WHEN", 158},
    {"WHERE", 149},
    {"WINDOW", 164},
    {"WITH", 81},
    {"WITHOUT", 26},
};

constexpr int kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
// Adding or removing a word means changing this number too. Keyword numbers are stored in single
// bytes, so the table cannot grow beyond 255 words.
static_assert(kKeywordCount == 150);
constexpr int kBucketCount = 127;
// The length of CURRENT_TIMESTAMP. A longer word added to the table would never be found unless
// this grows with it.
constexpr std::size_t kLongestKeyword = 17;

constexpr unsigned char lowerASCII(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Both letters are lowered first, so the spelling's case does not change the bucket. For "ON": 111
// * 4 = 444, 110 * 3 = 330, 444 ^ 330 ^ 2 = 244, and 244 % 127 = 117.
constexpr int bucketOf(unsigned char first, unsigned char last, std::size_t length) {
    return static_cast<int>(((lowerASCII(first) * 4u) ^ (lowerASCII(last) * 3u) ^ length) % kBucketCount);
}

struct KeywordHash {
    std::array<std::uint8_t, kBucketCount> first{};      // 1-based keyword number, 0 = empty
    std::array<std::uint8_t, kKeywordCount + 1> next{};  // next keyword in the same bucket
};

constexpr KeywordHash makeKeywordHash() {
    KeywordHash hash;
    // Each keyword is put at the head of its chain, so going backwards leaves every chain in table
    // order. Numbers start at 1 because 0 ends a chain.
    for (int k = kKeywordCount; k >= 1; --k) {
        const auto& w = kKeywords[k - 1].word;
        const int bucket =
            bucketOf(static_cast<unsigned char>(w.front()), static_cast<unsigned char>(w.back()), w.size());
        hash.next[k] = hash.first[bucket];
        hash.first[bucket] = static_cast<std::uint8_t>(k);
    }
    return hash;
}

constexpr KeywordHash kHash = makeKeywordHash();

// Bytes past the end (or at an embedded NUL) read as 0, which ends every scan.
struct Bytes {
    const unsigned char* z;
    std::size_t n;
    // With n at SIZE_MAX, as the C-string form passes it, only the terminator stops a scan. The
    // branches of scanToken therefore look at a further byte only once the byte before it has
    // proved non-zero; a new lookahead has to keep to that.
    unsigned char operator[](std::size_t i) const { return i < n ? z[i] : 0; }
};

// Returns the length of the token at the start of z and stores its type. Unfinished or malformed
// tokens get TK_ILLEGAL but still a length, so the caller can continue behind them.
std::size_t scanToken(Bytes z, int* tokenType) {
    std::size_t i;
    unsigned char c;
    switch (kClass[z[0]]) {
    case CC_SPACE:
        for (i = 1; isSpaceByte(z[i]); ++i) {
        }
        *tokenType = TK_SPACE;
        return i;
    case CC_MINUS:
        if (z[1] == '-') {
            // The newline is not part of the comment; it is left for the following blank token.
            for (i = 2; (c = z[i]) != 0 && c != '\n'; ++i) {
            }
            *tokenType = TK_COMMENT;
            return i;
        }
        if (z[1] == '>') {
            *tokenType = TK_PTR;
            // Both -> and ->> give TK_PTR, so only the length or the text tells them apart.
            return z[2] == '>' ? 3 : 2;
        }
        *tokenType = TK_MINUS;
        return 1;
    case CC_LP:
        *tokenType = TK_LP;
        return 1;
    case CC_RP:
        *tokenType = TK_RP;
        return 1;
    case CC_SEMI:
        *tokenType = TK_SEMI;
        return 1;
    case CC_PLUS:
        *tokenType = TK_PLUS;
        return 1;
    case CC_STAR:
        *tokenType = TK_STAR;
        return 1;
    case CC_SLASH:
        if (z[1] != '*' || z[2] == 0) {
            *tokenType = TK_SLASH;
            return 1;
        }
        for (i = 3, c = z[2]; (c != '*' || z[i] != '/') && (c = z[i]) != 0; ++i) {
        }
        if (c) ++i;
        *tokenType = TK_COMMENT;
        return i;
    case CC_PERCENT:
        *tokenType = TK_REM;
        return 1;
    case CC_EQ:
        *tokenType = TK_EQ;
        return z[1] == '=' ? 2 : 1;
    case CC_LT:
        if (z[1] == '=') {
            *tokenType = TK_LE;
            return 2;
        }
        if (z[1] == '>') {
            *tokenType = TK_NE;
            return 2;
        }
        if (z[1] == '<') {
            *tokenType = TK_LSHIFT;
            return 2;
        }
        *tokenType = TK_LT;
        return 1;
    case CC_GT:
        if (z[1] == '=') {
            *tokenType = TK_GE;
            return 2;
        }
        if (z[1] == '>') {
            *tokenType = TK_RSHIFT;
            return 2;
        }
        *tokenType = TK_GT;
        return 1;
    case CC_BANG:
        if (z[1] != '=') {
            *tokenType = TK_ILLEGAL;
            return 1;
        }
        *tokenType = TK_NE;
        return 2;
    case CC_PIPE:
        if (z[1] != '|') {
            *tokenType = TK_BITOR;
            return 1;
        }
        *tokenType = TK_CONCAT;
        return 2;
    case CC_COMMA:
        *tokenType = TK_COMMA;
        return 1;
    case CC_AND:
        *tokenType = TK_BITAND;
        return 1;
    case CC_TILDA:
        *tokenType = TK_BITNOT;
        return 1;
    case CC_QUOTE: {
        const unsigned char delimiter = z[0];
        for (i = 1; (c = z[i]) != 0; ++i) {
            if (c == delimiter) {
                // A doubled delimiter stands for one inside the text, so both bytes are stepped
                // over: 'it''s' is a single token of 7 bytes.
                if (z[i + 1] == delimiter)
                    ++i;
                else
                    break;
            }
        }
        // Single quotes make a string; double quotes and backticks make a name. When the text
        // ended first, c is 0 and the token is illegal.
        if (c == '\'') {
            *tokenType = TK_STRING;
            return i + 1;
        }
        if (c != 0) {
            *tokenType = TK_ID;
            return i + 1;
        }
        *tokenType = TK_ILLEGAL;
        return i;
    }
    case CC_DOT:
        if (!isDigitByte(z[1])) {
            *tokenType = TK_DOT;
            return 1;
        }
        // A dot followed by a digit is a number: ".5" finds no digits before the dot below and
        // becomes a TK_FLOAT of 2 bytes.
        [[fallthrough]];
    case CC_DIGIT:
        *tokenType = TK_INTEGER;
        // At least one hex digit must follow the x. A bare "0x" goes on as the decimal 0 with an
        // identifier byte behind it, which ends as one illegal token of 2 bytes.
        if (z[0] == '0' && (z[1] == 'x' || z[1] == 'X') && isHexByte(z[2])) {
            for (i = 3; isHexByte(z[i]); ++i) {
            }
            return i;
        }
        for (i = 0; isDigitByte(z[i]); ++i) {
        }
        if (z[i] == '.') {
            for (++i; isDigitByte(z[i]); ++i) {
            }
            *tokenType = TK_FLOAT;
        }
        // The e belongs to the number only if digits follow, with or without a sign. In "1e+" it
        // does not, so the loop below takes it and "1e" becomes illegal.
        if ((z[i] == 'e' || z[i] == 'E') &&
            (isDigitByte(z[i + 1]) || ((z[i + 1] == '+' || z[i + 1] == '-') && isDigitByte(z[i + 2])))) {
            for (i += 2; isDigitByte(z[i]); ++i) {
            }
            *tokenType = TK_FLOAT;
        }
        // A number running straight into identifier bytes is one illegal token, so "12ab" is not
        // split into 12 and a name ab.
        while (isIdByte(z[i])) {
            *tokenType = TK_ILLEGAL;
            ++i;
        }
        return i;
    case CC_QUOTE2:
        // The loop leaves i behind the closing bracket, 3 for "[a]". Unlike the other quotes, a
        // bracket has no doubled form here: the first ] ends the name.
        for (i = 1, c = z[0]; c != ']' && (c = z[i]) != 0; ++i) {
        }
        *tokenType = c == ']' ? TK_ID : TK_ILLEGAL;
        return i;
    case CC_VARNUM:
        *tokenType = TK_VARIABLE;
        for (i = 1; isDigitByte(z[i]); ++i) {
        }
        return i;
    case CC_DOLLAR:
    case CC_VARALPHA: {
        // Counts the bytes of the name proper. A lone "@" or "$::" has none and is illegal.
        int identifierBytes = 0;
        *tokenType = TK_VARIABLE;
        for (i = 1; (c = z[i]) != 0; ++i) {
            if (isIdByte(c)) {
                ++identifierBytes;
            } else if (c == '(' && identifierBytes > 0) {
                // A suffix in parentheses, as in $a(b), belongs to the variable. A blank or the
                // end of the text before the closing parenthesis makes it illegal: "$a(b c)" gives
                // an illegal "$a(b".
                do {
                    ++i;
                } while ((c = z[i]) != 0 && !isSpaceByte(c) && c != ')');
                if (c == ')')
                    ++i;
                else
                    *tokenType = TK_ILLEGAL;
                break;
            } else if (c == ':' && z[i + 1] == ':') {
                ++i;
            } else {
                break;
            }
        }
        if (identifierBytes == 0) *tokenType = TK_ILLEGAL;
        return i;
    }
    case CC_KYWD0:
        for (i = 1; kClass[z[i]] <= CC_KYWD; ++i) {
        }
        // A digit, a dollar sign or a byte from 0x80 up rules out a keyword, so SELECT1 is a name
        // of 7 bytes and needs no lookup.
        if (isIdByte(z[i])) {
            for (++i; isIdByte(z[i]); ++i) {
            }
            *tokenType = TK_ID;
            return i;
        }
        *tokenType = TK_ID;
        // TK_ID has to be stored before this call, because the lookup writes a type only when it
        // finds a keyword.
        if (i <= kLongestKeyword) sqlKeywordCode(z.z, static_cast<int>(i), tokenType);
        return i;
    case CC_X:
        if (z[1] == '\'') {
            *tokenType = TK_BLOB;
            for (i = 2; isHexByte(z[i]); ++i) {
            }
            // The digits start at index 2, so i is even exactly when their number is even. x'ab'
            // stops at 4 and is a blob; x'abc' stops at 5 and is illegal, but is still consumed up
            // to and including its closing quote.
            if (z[i] != '\'' || i % 2) {
                *tokenType = TK_ILLEGAL;
                while (z[i] && z[i] != '\'') ++i;
            }
            if (z[i]) ++i;
            return i;
        }
        [[fallthrough]];
    case CC_KYWD:
    case CC_ID:
        for (i = 1; isIdByte(z[i]); ++i) {
        }
        *tokenType = TK_ID;
        return i;
    case CC_BOM:
        // The UTF-8 byte order mark counts as a blank wherever a token starts. Any other use of
        // 0xEF begins an ordinary character of a name.
        if (z[1] == 0xBB && z[2] == 0xBF) {
            *tokenType = TK_SPACE;
            return 3;
        }
        for (i = 1; isIdByte(z[i]); ++i) {
        }
        *tokenType = TK_ID;
        return i;
    case CC_NUL:
        *tokenType = TK_ILLEGAL;
        return 0;
    default:
        *tokenType = TK_ILLEGAL;
        return 1;
    }
}

bool isQuoteByte(char c) { return c == '\'' || c == '"' || c == '`' || c == '['; }

}  // namespace

// Returns the length unchanged whether or not the word is a keyword; the answer lies in
// *tokenType, which keeps its old value when nothing matches. Callers must therefore set it
// beforehand.
int sqlKeywordCode(const unsigned char* text, int length, int* tokenType) {
    if (length < 2 || static_cast<std::size_t>(length) > kLongestKeyword) return length;
    const auto n = static_cast<std::size_t>(length);
    for (int k = kHash.first[bucketOf(text[0], text[n - 1], n)]; k != 0; k = kHash.next[k]) {
        const std::string_view word = kKeywords[k - 1].word;
        // Words of different lengths can share a bucket. Once the lengths agree, clearing bit 0x20
        // turns small letters into capitals and leaves the underscore as it is.
        if (word.size() != n) continue;
        std::size_t j = 0;
        while (j < n && (text[j] & ~0x20) == static_cast<unsigned char>(word[j])) ++j;
        if (j == n) {
            *tokenType = kKeywords[k - 1].code;
            break;
        }
    }
    return length;
}

// Needs text that ends in NUL. A result of 0 marks its end, so a loop over the tokens has to stop
// there.
int sqlGetToken(const unsigned char* text, int* tokenType) {
    if (text[0] == 0) {
        *tokenType = TK_ILLEGAL;
        return 0;
    }
    return static_cast<int>(scanToken(Bytes{text, SIZE_MAX}, tokenType));
}

std::size_t sqlGetToken(const unsigned char* text, std::size_t length, int* tokenType) {
    if (length == 0) {
        *tokenType = TK_ILLEGAL;
        return 0;
    }
    // A NUL inside the given length is an illegal token of 1 byte, not the end. Only a length of 0
    // gives 0, so a loop over the text keeps advancing.
    if (text[0] == 0) {
        *tokenType = TK_ILLEGAL;
        return 1;
    }
    return scanToken(Bytes{text, length}, tokenType);
}

int sqlIsKeyword(const unsigned char* text, int length) {
    int code = TK_ID;
    sqlKeywordCode(text, length, &code);
    return code != TK_ID ? 1 : 0;
}

int sqlIsSpace(unsigned char byte) { return isSpaceByte(byte) ? 1 : 0; }

// Returns 1 unless the name is an ASCII letter or underscore followed by ASCII letters, digits or
// underscores, and is no keyword: "order" and "1st" give 1, "order_id" gives 0. This is stricter
// than the scanner, which also reads a dollar sign or non-ASCII bytes within a bare name.
int sqlIdentifierNeedsQuoting(std::string_view name) {
    if (name.empty()) return 1;
    const auto first = static_cast<unsigned char>(name[0]);
    if (!(kProperty[first] & kAlpha) && first != '_') return 1;
    for (std::size_t i = 1; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!(kProperty[c] & (kAlpha | kDigit)) && c != '_') return 1;
    }
    if (name.size() <= kLongestKeyword &&
        sqlIsKeyword(reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size())))
        return 1;
    return 0;
}

int sqlIdentifierNeedsQuoting(const char* name) {
    // A null pointer is treated as an empty name, which needs quotes.
    return sqlIdentifierNeedsQuoting(std::string_view(name ? name : ""));
}

// Works inside the caller's writable buffer. The write index j stays behind the read index i,
// because the opening quote is dropped and doubled quotes shrink to one, so no unread byte is
// overwritten: 'it''s' becomes it's. Anything behind the closing quote is cut off, and text
// without an opening quote stays as it is.
char* sqlDequoteInPlace(char* text) {
    if (!text || !isQuoteByte(text[0])) return text;
    const char quote = text[0] == '[' ? ']' : text[0];
    std::size_t j = 0;
    for (std::size_t i = 1; text[i] != 0; ++i) {
        if (text[i] == quote) {
            if (text[i + 1] != quote) break;
            ++i;
        }
        text[j++] = text[i];
    }
    text[j] = 0;
    return text;
}

std::string dequoteSQLText(std::string_view text) {
    // A text with a NUL inside cannot pass through the C-string form; it comes back unchanged
    // rather than cut short.
    if (text.find('\0') != std::string_view::npos) return std::string(text);
    std::string buffer(text);
    sqlDequoteInPlace(buffer.data());
    // The buffer keeps its old size after the shortening, so the result is taken through c_str(),
    // which ends at the newly written NUL.
    return utf8Repaired(std::string_view(buffer.c_str()));
}

}  // namespace cobblemere
