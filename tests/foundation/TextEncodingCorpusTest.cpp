#include "foundation/TextEncodingDetection.h"

#include "EncodingCorpus.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>

namespace cobblemere {
namespace {

// The corpus of real text in the encodings people's files come in, made by iconv (English is
// absent: ASCII is UTF-8): every file is read as its text, UTF-16 without a byte-order mark
// as UTF-16 by its pattern, but for the few files no reading here tells apart, named with the
// encoding they are read in.
TEST(TextEncodingCorpus, EveryFileIsReadAsItsText) {
    std::string error;
    const auto files = testing::makeEncodingCorpus(CM_ENCODING_CORPUS_DIR, testing::makeTempDir("corpus"), error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_GE(files.size(), 60u);

    // Ukrainian in KOI8-U is KOI8-R but for і, ї, є and ґ, which KOI8-R makes box-drawing
    // characters; Greek in Windows-1253 is ISO-8859-7 but for Ά, which ISO-8859-7 makes ’.
    const std::map<std::string, std::string> told = {
        {"uk.txt KOI8-U two lines", "KOI8-R"},
        {"uk.txt KOI8-U whole", "KOI8-R"},
        {"el.txt WINDOWS-1253 whole", "ISO-8859-7"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const auto decoded = decodeDetectingEncodingWithName(file.bytes);
        ASSERT_TRUE(decoded);
        if (const auto other = told.find(file.name); other != told.end()) {
            EXPECT_EQ(decoded->encoding, other->second);
            continue;
        }
        EXPECT_TRUE(decoded->text == file.text) << "read as " << decoded->encoding;
        if (file.name.find(" UTF-16") != std::string::npos) {
            EXPECT_EQ(decoded->encoding.substr(0, 6), "UTF-16");
            EXPECT_FALSE(decoded->guessed);
        }
    }
}

}  // namespace
}  // namespace cobblemere
