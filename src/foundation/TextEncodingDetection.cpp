#include "foundation/TextEncodingDetection.h"

#include "foundation/UTF8Text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace cobblemere {

namespace {

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// Strict conversion to UTF-16: any byte the encoding cannot map makes the whole decoding fail
// (or, not `strict`, becomes U+FFFD).
std::optional<std::u16string> toUTF16(const char* encoding, std::string_view bytes, bool strict = true) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(encoding, &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    if (strict) ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;

    std::u16string utf16(bytes.size() * 2 + 16, u'\0');
    const int32_t length = ucnv_toUChars(converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    utf16.resize(static_cast<std::size_t>(length));
    return utf16;
}

std::optional<std::string> toUTF8(const std::u16string& utf16) {
    int32_t utf8Length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &utf8Length, utf16.data(), static_cast<int32_t>(utf16.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<std::size_t>(utf8Length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), utf8Length, nullptr, utf16.data(), static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

std::optional<std::string> decodeAs(const char* encoding, std::string_view bytes, bool strict = true) {
    auto utf16 = toUTF16(encoding, bytes, strict);
    return utf16 ? toUTF8(*utf16) : std::nullopt;
}

// Encodings tried besides those the detector names: the common 8-bit code pages and East Asian
// encodings, so that a short file the detector has too few clues for is still read well.
constexpr const char* kCommonEncodings[] = {
    "windows-1252", "ISO-8859-1", "windows-1250", "ISO-8859-2", "windows-1251", "KOI8-R",     "ISO-8859-5",
    "windows-1253", "ISO-8859-7", "windows-1254", "ISO-8859-9", "windows-1255", "ISO-8859-8", "windows-1256",
    "Shift_JIS",    "EUC-JP",     "GB18030",      "Big5",       "EUC-KR",       "IBM866",
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Script families: a word of one language stays in one. Japanese mixes kanji and kana, so Han
// and the kana are one family; Hangul is its own, as Korean words seldom hold Han.
int scriptFamily(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_FAILURE(status)) return -1;
    switch (script) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
        return -1;
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_BOPOMOFO:
        return USCRIPT_HAN;
    default:
        return script;
    }
}

// Whether a Han character is one a GB2312 (simplified Chinese) text commonly holds.
bool inGB2312(UConverter* gb2312, UChar32 c) {
    if (!gb2312) return true;
    UChar units[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(units, length, c);
    char out[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(gb2312);
    ucnv_fromUChars(gb2312, out, sizeof out, units, length, &status);
    return U_SUCCESS(status);
}

// How little a decoded text looks like text, per character beyond ASCII: a symbol or
// punctuation mark beyond ASCII (other than quotes, dashes, spaces and currency signs; an opening
// quote right after a letter) counts 1, a control, private or
// unassigned character 3, a letter whose word changes script 2; a lower-case letter followed by a capital in one word 1
// (a Cyrillic text read in the other Cyrillic code page swaps its cases), and a Latin letter
// beyond ASCII after another 1 (Cyrillic or Greek read as Latin-1 is all accented letters); a
// reading in an East Asian encoding counts 1 for each character its language seldom writes
// (half-width katakana in Japanese, Han outside GB2312 in Chinese, Han in Korean).
struct Oddness {
    std::size_t penalty = 0;
    std::size_t characters = 0;  // beyond ASCII
    double rate() const { return characters ? static_cast<double>(penalty) / static_cast<double>(characters) : 0; }
};

Oddness oddness(const std::u16string& text, std::string_view encoding) {
    const bool japanese = encoding == "Shift_JIS" || encoding == "EUC-JP";
    const bool chinese = encoding == "GB18030";
    const bool korean = encoding == "EUC-KR";
    UErrorCode status = U_ZERO_ERROR;
    Converter gb2312(chinese ? ucnv_open("GB2312", &status) : nullptr, ucnv_close);
    if (gb2312) ucnv_setFromUCallBack(gb2312.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    Oddness odd;
    int family = -1;        // of the word's last letter
    bool lower = false;     // the word's last letter is lower case
    bool accented = false;  // the word's last letter is a Latin letter beyond ASCII
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(units, i, length, c);
        if (c < 0x80) {
            const bool capital = c >= 'A' && c <= 'Z', letter = capital || (c >= 'a' && c <= 'z');
            if (letter && family >= 0 && family != USCRIPT_LATIN) odd.penalty += 2;
            if (capital && family >= 0 && lower) ++odd.penalty;
            family = letter ? USCRIPT_LATIN : -1;
            lower = letter && !capital;
            accented = false;
            continue;
        }
        ++odd.characters;
        const int8_t type = u_charType(c);
        switch (type) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER: {
            const int own = scriptFamily(c);
            if (own >= 0 && family >= 0 && own != family) odd.penalty += 2;
            if (type == U_UPPERCASE_LETTER && family >= 0 && lower) ++odd.penalty;
            if (own == USCRIPT_LATIN && accented) ++odd.penalty;
            if (own >= 0) family = own;
            lower = type == U_LOWERCASE_LETTER;
            accented = own == USCRIPT_LATIN;
            if (japanese && c >= 0xFF61 && c <= 0xFF9F) ++odd.penalty;
            if (own == USCRIPT_HAN && ((korean) || (chinese && !inGB2312(gb2312.get(), c)))) ++odd.penalty;
            break;
        }
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
            break;
        case U_INITIAL_PUNCTUATION:
        case U_FINAL_PUNCTUATION:
        case U_DASH_PUNCTUATION:
        case U_SPACE_SEPARATOR:
        case U_CURRENCY_SYMBOL:
            // Quotes, dashes, a no-break space and currency signs are common in text; an opening
            // quote right after a letter is not.
            if (type == U_INITIAL_PUNCTUATION && family >= 0) ++odd.penalty;
            family = -1;
            lower = accented = false;
            break;
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_UNASSIGNED:
            odd.penalty += 3;
            family = -1;
            lower = accented = false;
            break;
        default:
            ++odd.penalty;
            family = -1;
            lower = accented = false;
            break;
        }
    }
    return odd;
}

struct Reading {
    std::string encoding;
    int confidence = 0;  // the detector's, 0 when it did not name the encoding
    std::u16string text;
    double score = 0;
};

// Below this confidence ICU's guess is weak; within this score another reading is close; by
// this much another reading must beat the detector's first one to be taken instead.
constexpr int kWeakConfidence = 20;
constexpr double kCloseScore = 10;
constexpr double kClearlyBetter = 20;
// How much of a file's beginning chooses its encoding.
constexpr std::size_t kSampleSize = 256 << 10;
// From this confidence a UTF-16 reading the detector names is one of the readings weighed: ICU
// counts a unit of ASCII text (a NUL byte beside it) among the first 15 as 10, from 10.
constexpr int kStrongUTF16 = 50;

// "UTF-16LE" or "UTF-16BE" when the bytes (an even count, at least four) read as text in that
// byte order: every unit a character of text (no control but tab, line feed and carriage return,
// nothing unassigned, no surrogate unpaired but one cut at the end), and either every unit a
// character of ASCII or Latin-1 (every second byte NUL and none of the others) or some units
// line ends. Text below U+0800 (Latin, Greek, Cyrillic, Hebrew, Arabic) in UTF-16 makes every
// second byte a control byte, and may then be valid UTF-8: with `amongUTF8`, line ends count
// only where at least one byte in eight is a control byte, so that UTF-8 text holding a NUL
// here and there stays UTF-8.
const char* utf16Text(std::string_view bytes, bool amongUTF8) {
    if (bytes.size() < 4 || bytes.size() % 2 != 0) return nullptr;
    std::size_t controlBytes = 0;
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        controlBytes += c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    }
    const bool byLineEnds = !amongUTF8 || controlBytes * 8 >= bytes.size();
    struct Shape {
        const char* name;
        bool latin1 = true;  // every unit so far a character of ASCII or Latin-1
        bool text = true;    // every unit so far a character of text, where line ends count
        std::size_t lineEnds = 0;
    } shapes[] = {{"UTF-16LE", true, byLineEnds}, {"UTF-16BE", true, byLineEnds}};
    for (int order = 0; order < 2; ++order) {
        Shape& shape = shapes[order];
        const auto unit = [&](std::size_t i) {
            const auto low = static_cast<unsigned char>(bytes[2 * i + order]),
                       high = static_cast<unsigned char>(bytes[2 * i + 1 - order]);
            return static_cast<char16_t>(high << 8 | low);
        };
        const std::size_t count = bytes.size() / 2;
        for (std::size_t i = 0; i < count && (shape.latin1 || shape.text); ++i) {
            const char16_t u = unit(i);
            shape.latin1 = shape.latin1 && u != 0 && u <= 0xFF;
            if (!shape.text) continue;
            UChar32 c = u;
            if (U16_IS_LEAD(u)) {
                if (i + 1 == count) break;
                if (!U16_IS_TRAIL(unit(i + 1))) {
                    shape.text = false;
                    continue;
                }
                c = U16_GET_SUPPLEMENTARY(u, unit(++i));
            } else if (U16_IS_TRAIL(u)) {
                shape.text = false;
                continue;
            }
            if (c == '\n' || c == '\r') {
                ++shape.lineEnds;
            } else if (c != '\t') {
                const int8_t type = u_charType(c);
                shape.text = type != U_CONTROL_CHAR && type != U_UNASSIGNED;
            }
        }
        if (shape.latin1) return shape.name;
    }
    const Shape* best = nullptr;
    for (const Shape& shape : shapes) {
        if (shape.text && shape.lineEnds > 0 && (!best || shape.lineEnds > best->lineEnds)) best = &shape;
    }
    return best ? best->name : nullptr;
}

}  // namespace

const char* utf16WithoutByteOrderMark(std::string_view bytes) { return utf16Text(bytes, true); }

std::optional<DecodedText> decodeDetectingEncodingWithName(std::string_view bytes) {
    const std::string_view beginning = bytes.substr(0, kSampleSize);
    // UTF-16 by its beginning: further on, a unit that is no character (an unpaired surrogate,
    // a byte cut off at the end) becomes U+FFFD, and the reading is then a weak guess.
    const auto asUTF16 = [&](const char* utf16) -> std::optional<DecodedText> {
        if (!utf16) return std::nullopt;
        if (auto text = decodeAs(utf16, bytes)) return DecodedText{std::move(*text), utf16, false, false, {}};
        auto text = decodeAs(utf16, bytes, false);
        if (!text) return std::nullopt;
        return DecodedText{std::move(*text), utf16, false, true, {}};
    };
    if (auto decoded = asUTF16(utf16WithoutByteOrderMark(beginning))) return decoded;
    if (isValidUTF8(bytes)) return DecodedText{std::string(bytes), "UTF-8", false, false, {}};
    // Bytes that are not UTF-8 are UTF-16 by its line ends alone: a unit of a line end is a NUL
    // byte beside a line end's byte, which text in an 8-bit encoding does not hold.
    if (auto decoded = asUTF16(utf16Text(beginning, false))) return decoded;
    // ICU takes 32-bit lengths; one UTF-16 unit per byte at most for the detected encodings.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2 - 16)) return std::nullopt;

    // The encoding is chosen from the file's beginning, up to a line end (never inside a
    // character: no 8-bit or East Asian encoding tried here has a line feed inside a character),
    // and the whole file decoded once in it: a large file is not decoded in every encoding tried.
    // A beginning of ASCII alone reads alike in all of them: the choice is then made from the
    // line holding the first byte beyond ASCII on.
    std::string_view sample = bytes;
    if (sample.size() > kSampleSize) {
        const auto beyond = std::find_if(beginning.begin(), beginning.end(),
                                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (beyond == beginning.end()) {
            const auto first = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(beginning.size()), bytes.end(),
                                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            const auto line = bytes.rfind('\n', static_cast<std::size_t>(first - bytes.begin()));
            sample = bytes.substr(line == std::string_view::npos ? 0 : line + 1);
        }
        if (sample.size() > kSampleSize) {
            const auto end = sample.rfind('\n', kSampleSize);
            if (end != std::string_view::npos) sample = sample.substr(0, end + 1);
        }
    }
    // A UTF-16 reading is made of the beginning, whole units up to a whole character.
    std::string_view units = beginning.substr(0, beginning.size() & ~std::size_t{1});
    if (units.size() >= 2 && units.size() < bytes.size()) {
        const auto last = static_cast<unsigned char>(units[units.size() - 1]),
                   beforeLast = static_cast<unsigned char>(units[units.size() - 2]);
        if ((last & 0xFC) == 0xD8 || (beforeLast & 0xFC) == 0xD8) units.remove_suffix(2);
    }

    std::vector<std::pair<std::string, int>> named;  // the detector's guesses, best first
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_SUCCESS(status)) {
        ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
        int32_t count = 0;
        const UCharsetMatch** matches = U_SUCCESS(status) ? ucsdet_detectAll(detector.get(), &count, &status) : nullptr;
        for (int32_t i = 0; matches && U_SUCCESS(status) && i < count; ++i) {
            const char* name = ucsdet_getName(matches[i], &status);
            const int confidence = ucsdet_getConfidence(matches[i], &status);
            if (U_SUCCESS(status) && name) named.emplace_back(name, confidence);
        }
    }
    // A byte-order mark is certain.
    if (!named.empty() && named.front().second == 100 && startsWith(named.front().first, "UTF-")) {
        if (auto text = decodeAs(named.front().first.c_str(), bytes))
            return DecodedText{std::move(*text), named.front().first, false, false, {}};
    }

    std::vector<Reading> readings;
    const auto tryReading = [&](const std::string& encoding, int confidence) {
        // Not UTF-8 (just ruled out), not UTF-32 without its mark, not EBCDIC (it reads no ASCII
        // as ASCII, and a CSV file's separators are ASCII); UTF-16 without its mark only when
        // the detector is sure of it (its units of ASCII text are most of the beginning's).
        const bool utf16 = encoding == "UTF-16LE" || encoding == "UTF-16BE";
        if (utf16 ? confidence < kStrongUTF16 : startsWith(encoding, "UTF-") || startsWith(encoding, "IBM42")) return;
        for (const auto& reading : readings) {
            if (reading.encoding == encoding) return;
        }
        auto text = toUTF16(encoding.c_str(), utf16 ? units : sample);
        if (!text) return;
        const Oddness odd = oddness(*text, encoding);
        readings.push_back({encoding, confidence, std::move(*text), confidence - 100.0 * odd.rate()});
    };
    for (const auto& [name, confidence] : named) tryReading(name, confidence);
    for (const char* encoding : kCommonEncodings) tryReading(encoding, 0);
    if (readings.empty()) return std::nullopt;

    // The detector's first reading stays unless another one clearly looks more like text.
    std::size_t chosen = 0;
    for (std::size_t i = 1; i < readings.size(); ++i) {
        if (readings[i].score > readings[chosen].score) chosen = i;
    }
    if (readings.front().confidence > 0 && readings[chosen].score < readings.front().score + kClearlyBetter) chosen = 0;
    // Should the rest of the file hold bytes the encoding cannot map, they become U+FFFD, and the
    // guess counts as weak.
    const Reading& best = readings[chosen];
    bool whole = true;
    auto text = decodeAs(best.encoding.c_str(), bytes);
    if (!text) {
        whole = false;
        text = decodeAs(best.encoding.c_str(), bytes, false);
    }
    if (!text) return std::nullopt;
    DecodedText decoded{std::move(*text), best.encoding, true, !whole || best.confidence < kWeakConfidence, {}};

    // Other texts read almost as well, best first; a reading of a text already named is no other
    // guess.
    std::vector<const Reading*> others;
    for (const auto& reading : readings) {
        if (&reading != &best && reading.score >= best.score - kCloseScore) others.push_back(&reading);
    }
    std::stable_sort(others.begin(), others.end(),
                     [](const Reading* a, const Reading* b) { return a->score > b->score; });
    std::vector<const std::u16string*> seen{&best.text};
    for (const Reading* other : others) {
        if (std::any_of(seen.begin(), seen.end(), [&](const std::u16string* t) { return *t == other->text; })) continue;
        seen.push_back(&other->text);
        decoded.weak = true;
        decoded.alternatives.push_back(other->encoding);
        if (decoded.alternatives.size() == 3) break;
    }
    return decoded;
}

std::optional<std::string> decodeDetectingEncoding(std::string_view bytes) {
    auto decoded = decodeDetectingEncodingWithName(bytes);
    if (!decoded) return std::nullopt;
    return std::move(decoded->text);
}

}  // namespace cobblemere
