/*
 * Checks how single SQLite values are rendered as SQL literals, identifiers, display text and
 * JSON, and which values count as equal. Two helpers open a scratch in-memory database, evaluate
 * one expression and close it again, so literals are judged by SQLite's own parser and not just
 * against expected strings. The remaining tests compare with fixed strings or send values through
 * JSON and back. No test shares state with another, since each helper call has its own connection.
 */
#include "database/SQLiteValue.h"
#include "foundation/CMJSONCoder.h"
#include "foundation/ByteCountText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace cobblemere {
namespace {

// Evaluates one SQL expression in a scratch in-memory database and returns typeof() and the
// value as text, so literals are checked by the engine that will read them.
std::pair<std::string, std::string> evaluateLiteral(const std::string& expression) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // The expression goes in unescaped so that the parser sees the literal exactly as rendered.
    // Naming it v in a subquery lets typeof() and quote() look at the same value.
    const std::string sql = "SELECT typeof(v), quote(v) FROM (SELECT " + expression + " AS v)";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
    std::pair<std::string, std::string> out;
    // A failed prepare leaves the statement null and both strings empty, so the caller's
    // comparisons fail instead of a null pointer being read. quote() turns NULL into the text
    // NULL, so the columns themselves are not null. The copies must be made before the statement
    // is finalized, which frees the column text.
    if (statement && sqlite3_step(statement) == SQLITE_ROW) {
        out.first = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        out.second = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    }
    // The statement goes first: sqlite3_close() refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

// Reads the result as a double without a detour through text. NaN stands for failure, whether from
// a bad statement or from a result that is not REAL, such as the integer 1; since NaN equals
// nothing, an EXPECT_EQ on it fails.
double evaluateReal(const std::string& expression) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, ("SELECT " + expression).c_str(), -1, &statement, nullptr);
    double value = std::nan("");
    if (statement && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_FLOAT)
        value = sqlite3_column_double(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

TEST(SQLiteTextTypeTest, RawValuesAreSQLiteTypeCodes) {
    EXPECT_EQ(sqliteTextTypeFromRawValue(SQLITE_INTEGER), SQLiteTextType::integer);
    EXPECT_EQ(sqliteTextTypeFromRawValue(SQLITE_FLOAT), SQLiteTextType::float_);
    EXPECT_EQ(sqliteTextTypeFromRawValue(SQLITE_TEXT), SQLiteTextType::text);
    // 4 and 5 are SQLite's codes for BLOB and NULL, which have no text type, so they are rejected
    // like numbers that are no type code.
    for (int raw : {0, 4, 5, -1}) EXPECT_FALSE(sqliteTextTypeFromRawValue(raw)) << raw;
}

TEST(SQLiteValueTest, RenderingsOfEachKind) {
    struct Case {
        SQLiteValue value;
        const char* literal;
        const char* identifier;
        const char* display;
    };
    // Literals double single quotes and identifiers double double quotes: O'Brien becomes
    // 'O''Brien' in one and "O'Brien" in the other. An identifier stays bare only if it is a plain
    // name, so 42, the keyword select and the empty name are quoted. Blobs and null give an empty
    // identifier.
    const Case cases[] = {
        {SQLiteValue::text("O'Brien"), "'O''Brien'", "\"O'Brien\"", "O'Brien"},
        {SQLiteValue::text("42"), "'42'", "\"42\"", "42"},
        {SQLiteValue::integer("42"), "42", "\"42\"", "42"},
        {SQLiteValue::integer("-7"), "-7", "\"-7\"", "-7"},
        {SQLiteValue::float_("1.50"), "1.50", "\"1.50\"", "1.50"},
        {SQLiteValue::text("select"), "'select'", "\"select\"", "select"},
        {SQLiteValue::text("a b"), "'a b'", "\"a b\"", "a b"},
        {SQLiteValue::text("say \"hi\""), "'say \"hi\"'", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {SQLiteValue::text("plain_name1"), "'plain_name1'", "plain_name1", "plain_name1"},
        {SQLiteValue::text("line\nbreak"), "'line\nbreak'", "\"line\nbreak\"", "line\nbreak"},
        {SQLiteValue::text(""), "''", "\"\"", ""},
        {SQLiteValue::blob({0x00, 0xAB}), "x'00ab'", "", "[BLOB 2 bytes]"},
        {SQLiteValue::blob({}), "x''", "", "[BLOB Zero KB]"},
        {SQLiteValue::null(), "NULL", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.sqlLiteral(), c.literal);
        EXPECT_EQ(sqlLiteral(c.value), c.literal);
        EXPECT_EQ(c.value.description(), c.literal);
        EXPECT_EQ(c.value.sqlIdentifier(), c.identifier);
        EXPECT_EQ(c.value.displayText(), c.display);
    }
}

TEST(SQLiteValueTest, BlobDisplayUsesMemoryByteCounts) {
    EXPECT_EQ(SQLiteValue::blob(std::vector<std::uint8_t>(1)).displayText(), "[BLOB 1 byte]");
    EXPECT_EQ(byteCountText(1023, ByteCountStyle::memory), "1023 bytes");
    EXPECT_EQ(byteCountText(1024, ByteCountStyle::memory), "1 KB");
    EXPECT_EQ(byteCountText(1536 * 1024, ByteCountStyle::memory), "1.5 MB");
    // The ull suffix makes the product 64 bits wide; 3 * 1024 * 1024 * 1024 is 3221225472, which
    // overflows a 32-bit int.
    EXPECT_EQ(byteCountText(3ull * 1024 * 1024 * 1024, ByteCountStyle::memory), "3 GB");
}

// Number texts that are no SQL number must not reach SQL unquoted (values can arrive as JSON).
TEST(SQLiteValueTest, NumberTextThatIsNoNumberIsQuoted) {
    EXPECT_EQ(SQLiteValue::integer("1; DROP TABLE t").sqlLiteral(), "'1; DROP TABLE t'");
    // An exponent without digits is no number, so the text is quoted. Hexadecimal integers, signed
    // exponents and a leading decimal point are valid SQL and pass through unchanged.
    EXPECT_EQ(SQLiteValue::float_("1e").sqlLiteral(), "'1e'");
    EXPECT_EQ(SQLiteValue::integer("").sqlLiteral(), "''");
    EXPECT_EQ(SQLiteValue::integer("0x1F").sqlLiteral(), "0x1F");
    EXPECT_EQ(SQLiteValue::float_("-2.5E+10").sqlLiteral(), "-2.5E+10");
    EXPECT_EQ(SQLiteValue::float_(".5").sqlLiteral(), ".5");
}

TEST(SQLiteValueTest, RealLiteralsReadBackAsTheSameDouble) {
    // 0.1 + 0.2 needs 17 significant digits, 5e-324 is the smallest positive double, and 1.0 is
    // whole but must still be read as REAL, not INTEGER.
    const double values[] = {
        0.1 + 0.2,  0.1, 1.0, -0.0, 1e300, 5e-324, 123456789.123456789, std::numeric_limits<double>::max(),
        -1.0 / 3.0, 1e20};
    for (double d : values) {
        const SQLiteValue value = SQLiteValue::real(d);
        ASSERT_TRUE(value.isText());
        EXPECT_EQ(value.textType(), SQLiteTextType::float_);
        const auto [type, text] = evaluateLiteral(value.sqlLiteral());
        EXPECT_EQ(type, "real") << value.sqlLiteral();
        // This comparison treats 0.0 and -0.0 as equal, so it does not check the sign of zero.
        EXPECT_EQ(evaluateReal(value.sqlLiteral()), d) << value.sqlLiteral();
    }
    EXPECT_NE(SQLiteValue::real(0.1 + 0.2).sqlLiteral(), "0.3");
    EXPECT_EQ(SQLiteValue::real(1.0).textValue(), "1.0");
}

TEST(SQLiteValueTest, InfinitiesBecomeOverflowingLiterals) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(SQLiteValue::real(inf).displayText(), "Inf");
    // SQL has no word for infinity. 9e999 is beyond the range of a double, so the engine reads it
    // as infinity, as the evaluateReal() checks below confirm.
    EXPECT_EQ(SQLiteValue::real(inf).sqlLiteral(), "9e999");
    EXPECT_EQ(SQLiteValue::real(-inf).sqlLiteral(), "-9e999");
    // The text SQLite itself gives an infinite REAL is mapped the same way.
    EXPECT_EQ(SQLiteValue::float_("-Inf").sqlLiteral(), "-9e999");
    EXPECT_EQ(evaluateReal("9e999"), inf);
    EXPECT_EQ(evaluateReal("-9e999"), -inf);
    // SQLite has no NaN either and stores it as NULL, so the value becomes null here too.
    EXPECT_TRUE(SQLiteValue::real(std::nan("")).isNull());
}

TEST(SQLiteValueTest, LiteralsAreReadBackByTheEngineAsTheSameValue) {
    // The inner pair holds what typeof() and quote() return. quote() writes blobs in upper case
    // hex, so X'DEAD' is expected although sqlLiteral() writes lower case.
    const std::pair<SQLiteValue, std::pair<const char*, const char*>> cases[] = {
        {SQLiteValue::text("it's"), {"text", "'it''s'"}},
        {SQLiteValue::text("tab\there"), {"text", "'tab\there'"}},
        {SQLiteValue::integer("9223372036854775807"), {"integer", "9223372036854775807"}},
        {SQLiteValue::integer("-9223372036854775808"), {"integer", "-9223372036854775808"}},
        {SQLiteValue::blob({0xDE, 0xAD}), {"blob", "X'DEAD'"}},
        {SQLiteValue::null(), {"null", "NULL"}},
    };
    for (const auto& [value, expected] : cases) {
        const auto [type, quoted] = evaluateLiteral(value.sqlLiteral());
        EXPECT_EQ(type, expected.first) << value.sqlLiteral();
        EXPECT_EQ(quoted, expected.second) << value.sqlLiteral();
    }
}

TEST(SQLiteValueTest, Equality) {
    EXPECT_EQ(SQLiteValue::text("a"), SQLiteValue::text("a"));
    // The kind and the text type are part of equality, so the same characters as text, integer and
    // float are three different values.
    EXPECT_NE(SQLiteValue::text("1"), SQLiteValue::integer("1"));
    EXPECT_NE(SQLiteValue::integer("1"), SQLiteValue::float_("1"));
    EXPECT_NE(SQLiteValue::float_("1.0"), SQLiteValue::integer("1"));
    EXPECT_NE(SQLiteValue::text(""), SQLiteValue::null());
    EXPECT_NE(SQLiteValue::blob({}), SQLiteValue::null());
    EXPECT_NE(SQLiteValue::blob({}), SQLiteValue::text(""));
    EXPECT_EQ(SQLiteValue::blob({1, 2}), SQLiteValue::blob({1, 2}));
    EXPECT_NE(SQLiteValue::blob({1, 2}), SQLiteValue::blob({1, 3}));
    EXPECT_EQ(SQLiteValue::null(), SQLiteValue());
    // é precomposed and as e + combining acute accent are canonically equivalent.
    EXPECT_EQ(SQLiteValue::text("caf\xC3\xA9"), SQLiteValue::text("cafe\xCC\x81"));
    EXPECT_NE(SQLiteValue::text("caf\xC3\xA9"), SQLiteValue::text("cafe"));
    // Devanagari qa (U+0958) is never composed: its NFC is longer than itself, ka + nukta.
    EXPECT_EQ(SQLiteValue::text("\xE0\xA5\x98"), SQLiteValue::text("\xE0\xA4\x95\xE0\xA4\xBC"));
    EXPECT_NE(SQLiteValue::text("\xE0\xA5\x98"), SQLiteValue::text("\xE0\xA4\x95"));
    // Broken UTF-8 is compared by its bytes, never through replacement characters.
    EXPECT_NE(SQLiteValue::text("\xFF"), SQLiteValue::text("\xFE"));
    EXPECT_EQ(SQLiteValue::text("\xFF"), SQLiteValue::text("\xFF"));
}

TEST(SQLiteValueTest, JSONFormRoundTrips) {
    const std::pair<SQLiteValue, const char*> cases[] = {
        {SQLiteValue::integer("42"), R"({"integerText":"42"})"},
        {SQLiteValue::float_("1.50"), R"({"floatText":"1.50"})"},
        {SQLiteValue::text("x\"y"), R"({"text":"x\"y"})"},
        {SQLiteValue::blob({0x00, 0xFF, 0x10}), R"({"blob":"AP8Q"})"},
        {SQLiteValue::null(), R"({"null":0})"},
    };
    for (const auto& [value, json] : cases) {
        EXPECT_EQ(value.toJSON().dump(), json);
        const SQLiteValue decoded = SQLiteValue::fromJSON(JSON::parse(json));
        EXPECT_EQ(decoded, value) << json;
        // Encoding again catches what equality would hide, since canonically equivalent texts with
        // different bytes compare equal.
        EXPECT_EQ(decoded.toJSON().dump(), json);
    }
}

TEST(SQLiteValueTest, JSONDecodingRules) {
    using Kind = CMJSONDecodingError::Kind;
    // First present key wins, in the fixed order; unknown keys are ignored; null counts as absent.
    EXPECT_EQ(SQLiteValue::fromJSON(JSON::parse(R"({"text":"t","integerText":"5"})")), SQLiteValue::integer("5"));
    EXPECT_EQ(SQLiteValue::fromJSON(JSON::parse(R"({"integerText":null,"text":"t"})")), SQLiteValue::text("t"));
    // The payload of "null" may be any number: 5 is accepted, though encoding writes 0.
    EXPECT_EQ(SQLiteValue::fromJSON(JSON::parse(R"({"null":5,"other":[]})")), SQLiteValue::null());

    // Without a known key the error is keyNotFound, with a payload of the wrong JSON type
    // typeMismatch, and with a string that is no base64 dataCorrupted. "AAA" falls in the last
    // group because its length is not a multiple of four. A null under the "null" key is a
    // mismatch, not an absent key.
    const std::pair<const char*, Kind> failures[] = {
        {R"({})", Kind::keyNotFound},
        {R"({"other":1})", Kind::keyNotFound},
        {R"({"null":"x"})", Kind::typeMismatch},
        {R"({"null":null})", Kind::typeMismatch},
        {R"({"text":5})", Kind::typeMismatch},
        {R"({"blob":"not base64!"})", Kind::dataCorrupted},
        {R"({"blob":"AAA"})", Kind::dataCorrupted},
        {R"([])", Kind::typeMismatch},
        {R"("text")", Kind::typeMismatch},
    };
    for (const auto& [json, kind] : failures) {
        try {
            SQLiteValue::fromJSON(JSON::parse(json));
            // Without this line, input that decodes without an exception would pass unnoticed.
            ADD_FAILURE() << "decoded " << json;
        } catch (const CMJSONDecodingError& error) {
            EXPECT_EQ(error.kind(), kind) << json << ": " << error.what();
        }
    }
}

TEST(SQLiteValueTest, HexByteStrings) {
    // Each byte gives two lower case digits, so 0x0F keeps its leading zero.
    EXPECT_EQ(hexByteStrings({0x00, 0xAB, 0x0F}), (std::vector<std::string>{"00", "ab", "0f"}));
    EXPECT_TRUE(hexByteStrings({}).empty());
}

}  // namespace
}  // namespace cobblemere
