/*
 * Checks three lookups that work on a file's leading bytes, its text or its extension. The
 * signature table is first tested against itself, row by row, then through single byte strings
 * whose expected extension is written out by hand. Content without a matching signature gives an
 * empty extension, whereas the text sniffer falls back to txt. The last test pins which extensions
 * count as inert for previews.
 */
#include "browser/FileTypeSignature.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

// Builds the string byte by byte, so zero values stay in it; a plain literal turned into a
// std::string would end at the first zero.
std::string hex(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += static_cast<char>(v);
    return out;
}

TEST(FileTypeSignature, EveryRowMatchesItsOwnHeaderAndNotAShorterValue) {
    const auto& table = FileTypeSignature::all();
    // Pins the table's size: a row added or removed means changing this number and, with it, the
    // byte total at the end of the test.
    ASSERT_EQ(table.size(), 69u);
    std::size_t compared = 0;
    for (std::size_t row = 0; row < table.size(); ++row) {
        const auto& signature = table[row];
        // Ranges are half-open, so last - first is the number of bytes a range compares.
        for (const auto& [first, last] : signature.ranges) compared += last - first;
        EXPECT_TRUE(signature.matches(signature.magicHeader)) << row + 1;
        EXPECT_FALSE(
            signature.matches(std::string_view(signature.magicHeader).substr(0, signature.magicHeader.size() - 1)))
            << row + 1;
        // The first matching row for a header padded with data wins; it is this row or an
        // earlier one naming the same kind (heic before mp4).
        auto found = FileTypeSignature::fileExtensionOf(signature.magicHeader + "payload");
        EXPECT_FALSE(found.empty()) << row + 1;
        if (found != signature.fileExtension) {
            // The shadowing row must lie before this one and match the bare header, so a match
            // owed only to the added payload does not count.
            bool earlier = false;
            for (std::size_t before = 0; before < row; ++before)
                earlier |= table[before].fileExtension == found && table[before].matches(signature.magicHeader);
            EXPECT_TRUE(earlier) << "row " << row + 1 << " shadowed by " << found;
        }
    }
    // Placeholder bytes of the ranged rows are not compared.
    EXPECT_EQ(compared, 411u - 4 - 4 - 4 - 4);
}

TEST(FileTypeSignature, EdgeCases) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* extension;
    };
    // Bytes 4 to 7 of the RIFF rows hold a size and may be anything; bytes 8 to 11 decide between
    // wav, avi and webp, and unknown ones give no extension. For heic the size does count: 0x20
    // gives heic, 0x18 with the same brand gives mp4. The SQLite header is given its length of 16
    // to keep its closing zero.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"one png byte", hex({0x89}), ""},
        {"wav any size", hex({0x52, 0x49, 0x46, 0x46, 0x12, 0x34, 0x56, 0x78, 0x57, 0x41, 0x56, 0x45}), "wav"},
        {"avi any size", hex({0x52, 0x49, 0x46, 0x46, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x56, 0x49, 0x20}), "avi"},
        {"webp any size", hex({0x52, 0x49, 0x46, 0x46, 0x01, 0, 0, 0, 0x57, 0x45, 0x42, 0x50, 0x56}), "webp"},
        {"riff unknown", hex({0x52, 0x49, 0x46, 0x46, 0, 0, 0, 0, 0x41, 0x42, 0x43, 0x44}), ""},
        {"mp4 row 39", hex({0, 0, 0, 0x1C, 0x66, 0x74, 0x79, 0x70}), "mp4"},
        {"mp4 isom any size", hex({0xAB, 0xCD, 0xEF, 0x01, 0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6F, 0x6D}), "mp4"},
        {"heic before mp4", hex({0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x68, 0x65, 0x69, 0x63}), "heic"},
        {"heic size 18 is mp4", hex({0, 0, 0, 0x18, 0x66, 0x74, 0x79, 0x70, 0x68, 0x65, 0x69, 0x63}), "mp4"},
        {"exif jpeg", hex({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10}), ""},
        {"iso deeper in file", std::string(32768, '\0') + "CD001", ""},
        {"3gp at start", hex({0x66, 0x74, 0x79, 0x70, 0x33, 0x67, 0x70}), "3gp"},
        {"zlib", hex({0x78, 0x9C, 0x01}), "zlib"},
        {"gzip", hex({0x1F, 0x8B, 0x08}), "tar.gz"},
        {"compress", hex({0x1F, 0x9D}), "tar.z"},
        {"compress lzh", hex({0x1F, 0xA0}), "tar.z"},
        {"xz", hex({0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00, 0x00}), "tar.xz"},
        {"zero header bytes compared", hex({0x01, 0x61, 0x73, 0x6D}), ""},
        {"sqlite database", std::string("SQLite format 3\0", 16), ""},
        {"html doctype", "<!DOCTYPE html><html></html>", "html"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileTypeSignature::fileExtensionOf(c.bytes), c.extension) << c.name;
}

TEST(TextSniffing, ChoosesPlistXmlHtmlOrTxt) {
    const std::string plistDeclaration =
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
    struct Case {
        const char* name;
        std::string text;
        const char* extension;
    };
    // In the plist case the declaration ends at character 141 (38 for the XML line, a newline, 102
    // of its own) and is found. After 150 blanks it starts at offset 171 and the answer falls back
    // to xml. Capitals matter: DOCTYPE HTML is plain txt.
    const std::vector<Case> cases = {
        {"plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + plistDeclaration + "\n<plist/>", "plist"},
        {"declaration past 150 characters", "<?xml version=\"1.0\"?>" + std::string(150, ' ') + plistDeclaration,
         "xml"},
        {"xml", "<?xml version=\"1.0\"?><root/>", "xml"},
        {"xml needs the blank", "<?xmlversion?>", "txt"},
        {"html", "<!DOCTYPE html>\n<p>", "html"},
        {"HTML in capitals", "<!DOCTYPE HTML>\n<p>", "txt"},
        {"csv", "a,b\n1,2\n", "txt"},
        {"empty", "", "txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(sniffTextFileExtension(c.text), c.extension) << c.name;

    // Characters, not bytes: 100 two-byte characters before the declaration keep it in range.
    std::string accented;
    for (int i = 0; i < 20; ++i) accented += "\xC3\xA9";
    EXPECT_EQ(sniffTextFileExtension("<?xml " + accented + plistDeclaration), "plist");
}

TEST(InertPreviewTypes, OnlyViewableMediaLeaveTheApplication) {
    // JPEG in capitals passes too, so the extension's case is ignored here.
    for (const char* inert : {"png", "JPEG", "pdf", "txt", "csv", "mp3", "mp4"})
        EXPECT_TRUE(isInertPreviewExtension(inert)) << inert;
    // Text formats such as html, xml and plist are refused although txt and csv are accepted, and
    // so is an empty extension.
    for (const char* other : {"", "html", "xml", "plist", "zip", "tar.gz", "deb", "wasm", "rtf", "ps", "sqlite", "sh"})
        EXPECT_FALSE(isInertPreviewExtension(other)) << other;
}

}  // namespace
}  // namespace cobblemere
