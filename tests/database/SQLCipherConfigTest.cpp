#include <gtest/gtest.h>

#include "database/SQLCipherConfig.h"

namespace cobblemere {
namespace {

TEST(SQLCipherConfigTest, QueryLinesInFixedOrder) {
    SQLCipherConfig config;
    EXPECT_EQ(config.query(), "PRAGMA key = '';\n");

    config.password = "it's";
    // Page size is assigned before compatibility but written after it: the output order is fixed
    // and does not follow assignment.
    config.pageSize = SQLCipherPageSize::sz1024;
    config.cipherCompatibility = SQLCipherCompatibility::version3;
    EXPECT_EQ(config.query(),
              "PRAGMA key = 'it''s';\nPRAGMA cipher_compatibility = 3;\nPRAGMA cipher_page_size = 1024;\n");

    SQLCipherConfig all;
    all.plainTextHeaderSize = -32;
    all.cipherSalt = "s'alt";
    all.kdfAlgorithm = SQLCipherKDFAlgorithm::sha256;
    // Zero still produces a line, so being set is what counts, not the value. Apostrophes in the
    // salt are doubled as in the password.
    all.kdfIterations = 0;
    all.hmacAlgorithm = SQLCipherHMACAlgorithm::sha1;
    all.pageSize = SQLCipherPageSize::sz65536;
    EXPECT_EQ(all.query(),
              "PRAGMA key = '';\n"
              "PRAGMA cipher_plaintext_header_size = -32;\n"
              "PRAGMA cipher_salt = 's''alt';\n"
              "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA256;\n"
              "PRAGMA kdf_iter = 0;\n"
              "PRAGMA cipher_hmac_algorithm = HMAC_SHA1;\n"
              "PRAGMA cipher_page_size = 65536;\n");
}

TEST(SQLCipherConfigTest, EnumerationsByRawValue) {
    EXPECT_EQ(allSQLCipherPageSizes().size(), 8u);
    EXPECT_EQ(sqlCipherPageSizeBytes(SQLCipherPageSize::sz512), 512);
    // Raw values run from 1 to 8 and each step doubles the size: 4 means 512 * 2 * 2 * 2 = 4096.
    // Numbers outside the range give no value.
    EXPECT_EQ(sqlCipherPageSizeFromRawValue(4), SQLCipherPageSize::sz4096);
    EXPECT_EQ(sqlCipherPageSizeFromRawValue(0), std::nullopt);
    EXPECT_EQ(sqlCipherPageSizeFromRawValue(9), std::nullopt);
    EXPECT_EQ(sqlCipherCompatibilityFromRawValue(5), std::nullopt);
    EXPECT_EQ(sqlCipherHMACAlgorithmFromRawValue(1), SQLCipherHMACAlgorithm::sha512);
    EXPECT_EQ(sqlCipherKDFAlgorithmFromRawValue(4), std::nullopt);
}

}  // namespace
}  // namespace cobblemere
