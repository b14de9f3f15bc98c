#include "database/SQLCipherConfig.h"

namespace cobblemere {

namespace {

// Doubles each single quote, as SQL literals require, so that a quote inside the text cannot end
// the literal early: it's becomes 'it''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

template <typename E>
std::optional<E> fromRaw(int raw, int last) {
    // The cast alone would accept a number that has no case. With last = 8, 0 and 9 give nothing
    // and 8 gives sz65536.
    if (raw < 1 || raw > last) return std::nullopt;
    return static_cast<E>(raw);
}

template <typename E>
std::vector<E> cases(int last) {
    std::vector<E> out;
    for (int raw = 1; raw <= last; ++raw) out.push_back(static_cast<E>(raw));
    return out;
}

}  // namespace

const std::vector<SQLCipherPageSize>& allSQLCipherPageSizes() {
    static const auto value = cases<SQLCipherPageSize>(8);
    return value;
}
const std::vector<SQLCipherCompatibility>& allSQLCipherCompatibilities() {
    static const auto value = cases<SQLCipherCompatibility>(4);
    return value;
}
const std::vector<SQLCipherHMACAlgorithm>& allSQLCipherHMACAlgorithms() {
    static const auto value = cases<SQLCipherHMACAlgorithm>(3);
    return value;
}
const std::vector<SQLCipherKDFAlgorithm>& allSQLCipherKDFAlgorithms() {
    static const auto value = cases<SQLCipherKDFAlgorithm>(3);
    return value;
}

std::optional<SQLCipherPageSize> sqlCipherPageSizeFromRawValue(int raw) { return fromRaw<SQLCipherPageSize>(raw, 8); }
std::optional<SQLCipherCompatibility> sqlCipherCompatibilityFromRawValue(int raw) {
    return fromRaw<SQLCipherCompatibility>(raw, 4);
}
std::optional<SQLCipherHMACAlgorithm> sqlCipherHMACAlgorithmFromRawValue(int raw) {
    return fromRaw<SQLCipherHMACAlgorithm>(raw, 3);
}
std::optional<SQLCipherKDFAlgorithm> sqlCipherKDFAlgorithmFromRawValue(int raw) {
    return fromRaw<SQLCipherKDFAlgorithm>(raw, 3);
}

// The raw value is the shift: sz512 is 1 and gives 256 << 1 = 512, sz4096 is 4 and gives 4096,
// sz65536 is 8 and gives 65536. Reordering the cases would change the sizes.
int sqlCipherPageSizeBytes(SQLCipherPageSize size) { return 256 << static_cast<int>(size); }

const char* sqlCipherHMACAlgorithmName(SQLCipherHMACAlgorithm algorithm) {
    switch (algorithm) {
    case SQLCipherHMACAlgorithm::sha512:
        return "HMAC_SHA512";
    case SQLCipherHMACAlgorithm::sha256:
        return "HMAC_SHA256";
    case SQLCipherHMACAlgorithm::sha1:
        return "HMAC_SHA1";
    }
    return "";
}

const char* sqlCipherKDFAlgorithmName(SQLCipherKDFAlgorithm algorithm) {
    switch (algorithm) {
    case SQLCipherKDFAlgorithm::sha512:
        return "PBKDF2_HMAC_SHA512";
    case SQLCipherKDFAlgorithm::sha256:
        return "PBKDF2_HMAC_SHA256";
    case SQLCipherKDFAlgorithm::sha1:
        return "PBKDF2_HMAC_SHA1";
    }
    return "";
}

std::string SQLCipherConfig::query() const {
    std::string script = "PRAGMA key = " + quoted(password) + ";\n";
    auto line = [&](const char* pragma, const std::string& value) {
        script += "PRAGMA ";
        script += pragma;
        script += " = " + value + ";\n";
    };
    if (cipherCompatibility) line("cipher_compatibility", std::to_string(static_cast<int>(*cipherCompatibility)));
    if (plainTextHeaderSize) line("cipher_plaintext_header_size", std::to_string(*plainTextHeaderSize));
    if (cipherSalt) line("cipher_salt", quoted(*cipherSalt));
    if (kdfAlgorithm) line("cipher_kdf_algorithm", sqlCipherKDFAlgorithmName(*kdfAlgorithm));
    if (kdfIterations) line("kdf_iter", std::to_string(*kdfIterations));
    if (hmacAlgorithm) line("cipher_hmac_algorithm", sqlCipherHMACAlgorithmName(*hmacAlgorithm));
    if (pageSize) line("cipher_page_size", std::to_string(sqlCipherPageSizeBytes(*pageSize)));
    return script;
}

}  // namespace cobblemere
