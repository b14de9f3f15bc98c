#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// Cipher options for an encrypting SQLite build that understands the `key` and cipher pragmas.
// The linked library has no encryption and ignores these pragmas.

enum class SQLCipherPageSize : int { sz512 = 1, sz1024, sz2048, sz4096, sz8192, sz16384, sz32768, sz65536 };
enum class SQLCipherCompatibility : int { version1 = 1, version2, version3, version4 };
enum class SQLCipherHMACAlgorithm : int { sha512 = 1, sha256, sha1 };
enum class SQLCipherKDFAlgorithm : int { sha512 = 1, sha256, sha1 };

// Cases in declaration order, and creation from a raw value (absent outside the range).
const std::vector<SQLCipherPageSize>& allSQLCipherPageSizes();
const std::vector<SQLCipherCompatibility>& allSQLCipherCompatibilities();
const std::vector<SQLCipherHMACAlgorithm>& allSQLCipherHMACAlgorithms();
const std::vector<SQLCipherKDFAlgorithm>& allSQLCipherKDFAlgorithms();
std::optional<SQLCipherPageSize> sqlCipherPageSizeFromRawValue(int raw);
std::optional<SQLCipherCompatibility> sqlCipherCompatibilityFromRawValue(int raw);
std::optional<SQLCipherHMACAlgorithm> sqlCipherHMACAlgorithmFromRawValue(int raw);
std::optional<SQLCipherKDFAlgorithm> sqlCipherKDFAlgorithmFromRawValue(int raw);

// The value each case writes into its pragma.
int sqlCipherPageSizeBytes(SQLCipherPageSize size);
const char* sqlCipherHMACAlgorithmName(SQLCipherHMACAlgorithm algorithm);
const char* sqlCipherKDFAlgorithmName(SQLCipherKDFAlgorithm algorithm);

class SQLCipherConfig {
public:
    std::string password;
    std::optional<std::int64_t> plainTextHeaderSize;
    std::optional<std::string> cipherSalt;
    std::optional<SQLCipherKDFAlgorithm> kdfAlgorithm;
    std::optional<std::int64_t> kdfIterations;
    std::optional<SQLCipherHMACAlgorithm> hmacAlgorithm;
    std::optional<SQLCipherPageSize> pageSize;
    std::optional<SQLCipherCompatibility> cipherCompatibility;

    // The PRAGMA script: the key line first, then the present options in a fixed order
    // (compatibility first, page size last), one per line, texts quoted as SQL literals.
    std::string query() const;
};

}  // namespace cobblemere
