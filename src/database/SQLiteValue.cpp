/*
 * Builds cells from text, numbers, bytes or JSON, and turns them into display text, SQL source and
 * JSON. The factories fill only the fields that belong to the kind, and the conversions switch on
 * that kind. The helpers at the top decide two things: which number texts may enter SQL unquoted,
 * and when two texts count as equal although their bytes differ.
 */
#include "database/SQLiteValue.h"

#include "foundation/CMJSONCoder.h"
#include "database/SQLiteRows.h"
#include "database/ScriptRealLiteral.h"

#include "platform/PropertyValue.h"
#include "foundation/ByteCountText.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cobblemere {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True when the text reads as exactly one SQL number: an optional sign, then a hex integer
// (0x…), or digits with an optional fraction and exponent.
bool isSQLNumber(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    // At least one character must follow the prefix. A bare "0x" goes on to the decimal scan,
    // which reads "0", stops at the "x" and fails the end check.
    if (i + 2 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        for (std::size_t j = i + 2; j < t.size(); ++j)
            if (!isHexDigit(t[j])) return false;
        return true;
    }
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and
    // "-" do not.
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
        // An exponent mark needs digits: "1e5" and "1e-5" pass, "1e" and "1e+" do not.
        if (expDigits == 0) return false;
    }
    // Leftover characters refuse the text. sqlLiteral writes accepted text unquoted, so "1;" or "1
    // 2" must not pass.
    return i == t.size();
}

// Infinity as SQLite writes it ("Inf", "-Inf") and the usual spellings; 0 when not infinite.
int infinitySign(std::string_view t) {
    int sign = 1;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        if (t[0] == '-') sign = -1;
        // Only one sign is taken off: "-Inf" gives -1, while "--inf" leaves "-inf", which matches
        // neither word and gives 0.
        t.remove_prefix(1);
    }
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    const std::string word = lower(t);
    return (word == "inf" || word == "infinity") ? sign : 0;
}

bool isASCII(std::string_view t) {
    for (unsigned char c : t)
        if (c >= 0x80) return false;
    return true;
}

// NFC form as UTF-16, or no value when the text is not valid UTF-8.
std::optional<std::u16string> normalizedNFC(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // With no destination this call only measures. ICU then reports a buffer overflow along with
    // the needed length, so that status is expected here and other failures mean the text cannot
    // be converted.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    // ICU functions return at once when handed a failed status, so the overflow must be cleared
    // before the next call.
    status = U_ZERO_ERROR;
    std::u16string utf16(static_cast<std::size_t>(length), u'\0');
    u_strFromUTF8(utf16.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) return std::nullopt;
    // The source length is the first guess for the result. It may also turn out shorter: "e" plus
    // a combining acute accent, two units, becomes one, and the resize below trims the rest.
    std::u16string out(utf16.size(), u'\0');
    int32_t written =
        unorm2_normalize(nfc, utf16.data(), length, out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {  // longer than its source: a second pass at its length
        status = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(written), u'\0');
        written = unorm2_normalize(nfc, utf16.data(), length, out.data(), static_cast<int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// Cheap tests come first, and normalization runs only when they cannot decide. Texts that are not
// valid UTF-8 are equal only if their bytes are identical.
bool canonicallyEqual(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // ASCII text is already in NFC, so two different ASCII texts cannot be equivalent.
    if (isASCII(a) && isASCII(b)) return false;
    // normalizedNFC casts sizes to int32_t for ICU, so longer texts must not reach it.
    if (a.size() > static_cast<std::size_t>(INT32_MAX) || b.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto na = normalizedNFC(a);
    const auto nb = normalizedNFC(b);
    return na && nb && *na == *nb;
}

}  // namespace

SQLiteValue SQLiteValue::text(std::string text, SQLiteTextType type) {
    SQLiteValue value;
    value.kind_ = Kind::text;
    value.textType_ = type;
    value.text_ = std::move(text);
    return value;
}

SQLiteValue SQLiteValue::blob(std::vector<std::uint8_t> bytes) {
    SQLiteValue value;
    value.kind_ = Kind::blob;
    value.bytes_ = std::move(bytes);
    return value;
}

SQLiteValue SQLiteValue::real(double number) {
    if (std::isnan(number)) return null();
    SQLiteNumberText buffer;
    // The formatted text is copied into a string because the buffer ends with this function.
    return float_(std::string(realNumberText(number, buffer)));
}

std::vector<std::string> hexByteStrings(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::vector<std::string> out;
    out.reserve(bytes.size());
    // The high half of the byte comes first: 0x3f gives "3f".
    for (std::uint8_t byte : bytes) out.push_back({digits[byte >> 4], digits[byte & 15]});
    return out;
}

std::string SQLiteValue::displayText() const {
    switch (kind_) {
    case Kind::text:
        return text_;
    case Kind::null:
        return {};
    case Kind::blob:
        return "[BLOB " + byteCountText(bytes_.size(), ByteCountStyle::memory) + "]";
    }
    return {};
}

std::string SQLiteValue::sqlLiteral() const {
    switch (kind_) {
    case Kind::null:
        return "NULL";
    case Kind::blob: {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        // Two digits per byte, plus the "x" and two quotes. An empty blob becomes x''.
        out.reserve(bytes_.size() * 2 + 3);
        out += "x'";
        for (std::uint8_t byte : bytes_) {
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
        out += '\'';
        return out;
    }
    case Kind::text:
        break;
    }
    // The tests run from strictest to loosest, and a text that fails them all falls through to
    // quoting. Integer "42" is written as 42, integer "abc" as a quoted text.
    if (textType_ != SQLiteTextType::text) {
        // A REAL in its canonical text stands for its double: written so SQLite reads that back.
        if (textType_ == SQLiteTextType::float_) {
            if (const auto number = canonicalRealText(text_)) return scriptRealLiteral(*number);
        }
        if (isSQLNumber(text_)) return text_;
        if (textType_ == SQLiteTextType::float_) {
            // 9e999 is beyond the range of a double, so SQLite reads it as infinity. Integer cells
            // skip this step, so an integer "inf" is quoted.
            if (const int sign = infinitySign(text_)) return sign > 0 ? "9e999" : "-9e999";
        }
    }
    // The namespace must be named, since the member function of the same name hides the free one
    // here.
    return cobblemere::sqlLiteral(std::string_view(text_));
}

std::string SQLiteValue::sqlIdentifier() const {
    if (kind_ != Kind::text) return {};
    return cobblemere::sqlIdentifier(std::string_view(text_));
}

bool operator==(const SQLiteValue& a, const SQLiteValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case SQLiteValue::Kind::null:
        return true;
    case SQLiteValue::Kind::blob:
        return a.bytes_ == b.bytes_;
    case SQLiteValue::Kind::text:
        // Numbers are compared as texts too: REAL "1.0" differs from "1.00", and integer "1"
        // differs from text "1".
        return a.textType_ == b.textType_ && canonicallyEqual(a.text_, b.text_);
    }
    return false;
}

JSON SQLiteValue::toJSON() const {
    JSON json = JSON::object();
    switch (kind_) {
    case Kind::text:
        switch (textType_) {
        case SQLiteTextType::integer:
            json["integerText"] = text_;
            break;
        case SQLiteTextType::float_:
            json["floatText"] = text_;
            break;
        case SQLiteTextType::text:
            json["text"] = text_;
            break;
        }
        break;
    case Kind::blob:
        json["blob"] = base64Encode(bytes_);
        break;
    case Kind::null:
        json["null"] = 0;
        break;
    }
    return json;
}

// The keys are tried in a fixed order and the first that yields a value wins, so an object with
// both "integerText" and "text" becomes an integer.
SQLiteValue SQLiteValue::fromJSON(const JSON& json) {
    CMJSONCoder::requireObject(json, "SQLiteValue");
    if (auto text = CMJSONCoder::decodeOptionalString(json, "integerText")) return integer(std::move(*text));
    if (auto text = CMJSONCoder::decodeOptionalString(json, "floatText")) return float_(std::move(*text));
    if (auto text = CMJSONCoder::decodeOptionalString(json, "text")) return SQLiteValue::text(std::move(*text));
    if (auto bytes = CMJSONCoder::decodeOptionalBytes(json, "blob")) return blob(std::move(*bytes));
    (void)CMJSONCoder::decodeInt64(json, "null");
    // The number decoded from "null" is discarded; the key alone carries the meaning.
    return null();
}

std::string sqlLiteral(const SQLiteValue& value) { return value.sqlLiteral(); }
std::string sqlIdentifier(const SQLiteValue& value) { return value.sqlIdentifier(); }

void to_json(JSON& json, const SQLiteValue& value) { json = value.toJSON(); }
void from_json(const JSON& json, SQLiteValue& value) { value = SQLiteValue::fromJSON(json); }

}  // namespace cobblemere
