#pragma once

#include "database/SQLiteTextType.h"
#include "database/ToSQL.h"
#include "foundation/JSONDeclarations.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cobblemere {

// One cell: text tagged with the storage class SQLite reported (numbers keep the exact text
// SQLite produced), blob bytes, or NULL. An immutable value type.
class SQLiteValue {
public:
    enum class Kind { text, blob, null };

    SQLiteValue() = default;  // NULL
    static SQLiteValue text(std::string text, SQLiteTextType type = SQLiteTextType::text);
    static SQLiteValue integer(std::string text) { return SQLiteValue::text(std::move(text), SQLiteTextType::integer); }
    static SQLiteValue float_(std::string text) { return SQLiteValue::text(std::move(text), SQLiteTextType::float_); }
    static SQLiteValue blob(std::vector<std::uint8_t> bytes);
    static SQLiteValue null() { return SQLiteValue(); }

    // A REAL cell from its number, written so that reading the text back gives the same
    // double (shortest round-trip form, always with "." or an exponent so that it stays a
    // REAL in SQL; infinities as SQLite shows them, "Inf" and "-Inf"; NaN, which SQLite never
    // stores, as NULL).
    static SQLiteValue real(double number);

    Kind kind() const { return kind_; }
    bool isText() const { return kind_ == Kind::text; }
    bool isBlob() const { return kind_ == Kind::blob; }
    bool isNull() const { return kind_ == Kind::null; }

    // The text of a text value (empty otherwise) and its storage class (text otherwise).
    const std::string& textValue() const { return text_; }
    SQLiteTextType textType() const { return textType_; }
    // The bytes of a blob (empty otherwise).
    const std::vector<std::uint8_t>& blobValue() const { return bytes_; }

    // Text unchanged; NULL empty; a blob "[BLOB <size>]" with the size in bytes, KB, MB ...
    std::string displayText() const;

    // NULL → NULL; blob → x'<lower-case hex>'; an integer or float → its text unquoted; text →
    // quoted with inner ' doubled. A number whose text is no SQL number is quoted as text, so
    // that no value text can become SQL; infinities are written 9e999 and -9e999.
    std::string sqlLiteral() const;
    // A text value as a name (see sqlIdentifier of a text); blob and NULL give the empty text.
    std::string sqlIdentifier() const;
    // The SQL literal, for debug texts.
    std::string description() const { return sqlLiteral(); }

    // Same alternative; texts of the same storage class that are canonically equivalent;
    // identical bytes; or both NULL.
    friend bool operator==(const SQLiteValue& a, const SQLiteValue& b);

    // {"integerText": …}, {"floatText": …}, {"text": …}, {"blob": <Base64>} or {"null": 0}.
    JSON toJSON() const;
    // Throws CMJSONDecodingError.
    static SQLiteValue fromJSON(const JSON& json);

private:
    Kind kind_ = Kind::null;
    SQLiteTextType textType_ = SQLiteTextType::text;
    std::string text_;
    std::vector<std::uint8_t> bytes_;
};

std::string sqlLiteral(const SQLiteValue& value);
std::string sqlIdentifier(const SQLiteValue& value);

void to_json(JSON& json, const SQLiteValue& value);
void from_json(const JSON& json, SQLiteValue& value);

// Each byte as two lower-case hex digits ("%02x"), one text per byte.
std::vector<std::string> hexByteStrings(const std::vector<std::uint8_t>& bytes);

}  // namespace cobblemere
