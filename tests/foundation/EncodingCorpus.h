#pragma once

// Files of real text in the encodings people's files come in, made by iconv from the UTF-8
// texts of tests/foundation/encoding-corpus: two-line and whole files, UTF-16 with and without a
// byte-order mark, and files over 256 KiB, some whose first 256 KiB are ASCII rows.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cobblemere::testing {

struct EncodingCorpusFile {
    std::string name;   // "ja.txt SHIFT_JIS two lines"
    std::string bytes;  // the file
    std::string text;   // what it holds, in UTF-8
};

enum class CorpusShape {
    twoLines,    // the header and one record
    whole,       // the whole text
    asciiFirst,  // 270 KiB of ASCII records, then the whole text
    repeated,    // the whole text again and again, over 256 KiB
};

struct EncodingCorpusCase {
    const char* source;  // a text of tests/foundation/encoding-corpus
    const char* iconv;   // the encoding, as iconv names it
    bool byteOrderMark;  // the file starts with U+FEFF in its encoding
    CorpusShape shape;
};

inline const std::vector<EncodingCorpusCase>& encodingCorpusCases() {
    using S = CorpusShape;
    static const std::vector<EncodingCorpusCase> cases = [] {
        std::vector<EncodingCorpusCase> all;
        const struct {
            const char* source;
            std::vector<const char*> encodings;
        } languages[] = {
            {"fr.txt", {"UTF-8", "WINDOWS-1252", "ISO-8859-1", "ISO-8859-15", "UTF-16LE", "UTF-16BE"}},
            {"fr-typographic.txt", {"WINDOWS-1252", "UTF-16LE"}},
            {"de.txt", {"WINDOWS-1252", "ISO-8859-1"}},
            {"pl.txt", {"WINDOWS-1250", "ISO-8859-2"}},
            {"cs.txt", {"WINDOWS-1250", "ISO-8859-2"}},
            {"ru.txt", {"UTF-8", "WINDOWS-1251", "KOI8-R", "ISO-8859-5", "IBM866", "UTF-16LE", "UTF-16BE"}},
            {"uk.txt", {"WINDOWS-1251", "KOI8-U"}},
            {"el.txt", {"WINDOWS-1253", "ISO-8859-7", "UTF-16LE"}},
            {"tr.txt", {"WINDOWS-1254", "ISO-8859-9"}},
            {"he.txt", {"WINDOWS-1255", "ISO-8859-8"}},
            {"ar.txt", {"WINDOWS-1256", "ISO-8859-6"}},
            {"ja.txt", {"UTF-8", "SHIFT_JIS", "EUC-JP", "UTF-16LE", "UTF-16BE"}},
            {"zh.txt", {"GB18030", "GB2312", "UTF-16LE", "UTF-16BE"}},
            {"zh-hant.txt", {"BIG5", "UTF-16LE", "UTF-16BE"}},
            {"ko.txt", {"EUC-KR", "UTF-16LE", "UTF-16BE"}},
        };
        for (const auto& language : languages) {
            for (const char* encoding : language.encodings) {
                all.push_back({language.source, encoding, false, S::twoLines});
                all.push_back({language.source, encoding, false, S::whole});
            }
        }
        for (const char* source : {"fr.txt", "ru.txt", "ja.txt", "zh.txt"}) {
            all.push_back({source, "UTF-16LE", true, S::whole});
            all.push_back({source, "UTF-16BE", true, S::whole});
        }
        const std::pair<const char*, const char*> large[] = {
            {"ja.txt", "SHIFT_JIS"},  {"ja.txt", "EUC-JP"},
            {"zh.txt", "GB18030"},    {"ko.txt", "EUC-KR"},
            {"zh-hant.txt", "BIG5"},  {"ru.txt", "WINDOWS-1251"},
            {"ru.txt", "KOI8-R"},     {"el.txt", "ISO-8859-7"},
            {"pl.txt", "ISO-8859-2"}, {"fr-typographic.txt", "WINDOWS-1252"},
        };
        for (const auto& [source, encoding] : large) all.push_back({source, encoding, false, S::asciiFirst});
        for (const auto& [source, encoding] : {std::pair{"ja.txt", "SHIFT_JIS"},
                                               {"ru.txt", "WINDOWS-1251"},
                                               {"ja.txt", "UTF-16LE"},
                                               {"ko.txt", "UTF-16BE"}})
            all.push_back({source, encoding, false, S::repeated});
        return all;
    }();
    return cases;
}

inline std::string encodingCorpusCaseName(const EncodingCorpusCase& c) {
    static const char* const shapes[] = {"two lines", "whole", "ASCII first", "repeated"};
    return std::string(c.source) + " " + c.iconv + (c.byteOrderMark ? " with BOM " : " ") +
           shapes[static_cast<int>(c.shape)];
}

// The case's text in UTF-8, from the corpus folder.
inline std::string encodingCorpusText(const std::filesystem::path& folder, const EncodingCorpusCase& c) {
    std::ifstream in(folder / c.source, std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(in), {});
    switch (c.shape) {
    case CorpusShape::twoLines:
        return whole.substr(0, whole.find('\n', whole.find('\n') + 1) + 1);
    case CorpusShape::whole:
        return whole;
    case CorpusShape::asciiFirst: {
        std::string text = "id,kind,note\n";
        for (int i = 0; text.size() < 270 * 1024; ++i)
            text += "record " + std::to_string(i) + ",plain text,nothing beyond ASCII here\n";
        return text + whole;
    }
    case CorpusShape::repeated: {
        std::string text;
        while (text.size() < 300 * 1024) text += whole;
        return text;
    }
    }
    return whole;
}

// The corpus, its files made by iconv in `scratch`; empty, with `error` set, when iconv failed.
inline std::vector<EncodingCorpusFile> makeEncodingCorpus(const std::filesystem::path& folder,
                                                          const std::filesystem::path& scratch, std::string& error) {
    std::vector<EncodingCorpusFile> files;
    std::filesystem::create_directories(scratch);
    for (const auto& c : encodingCorpusCases()) {
        // A byte-order mark is the text's first character, U+FEFF.
        EncodingCorpusFile file{
            encodingCorpusCaseName(c), {}, (c.byteOrderMark ? "\xEF\xBB\xBF" : "") + encodingCorpusText(folder, c)};
        const auto in = scratch / "text.txt", out = scratch / "bytes";
        std::ofstream(in, std::ios::binary) << file.text;
        const std::string command =
            "iconv -f UTF-8 -t " + std::string(c.iconv) + " '" + in.string() + "' > '" + out.string() + "'";
        if (std::system(command.c_str()) != 0) {
            error = "iconv failed: " + command;
            return {};
        }
        std::ifstream bytes(out, std::ios::binary);
        file.bytes.assign(std::istreambuf_iterator<char>(bytes), {});
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace cobblemere::testing
