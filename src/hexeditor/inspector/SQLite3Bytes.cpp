/*
 * Turns ranges of a shared byte buffer into displayable fields, each holding its file range, raw
 * bytes, typed value, and decimal and hex texts. The field makers share one path: cut clamps the
 * requested range to the buffer and keeps a reference to it, the maker then decodes the bytes,
 * writes the texts and lastly appends the caller's suffix. Input that runs out is marked as
 * truncated instead of being refused. The decoders for varints, UTF-8 and UTF-16 answer nullopt or
 * false on malformed input, and the makers fall back to a default value or empty text. A field's
 * displayed range can later be shifted without touching its bytes.
 */
#include "hexeditor/inspector/SQLite3Bytes.h"

#include "platform/LocalizedString.h"

#include <algorithm>
#include <cstdio>

namespace cobblemere {

namespace {

// "0x" and the value in upper-case hex digits, at least two.
std::string hexNumber(std::uint64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    // Room for the longest result: two characters of prefix and 16 digits for a 64-bit value.
    // Digits are written from the end backwards, so no terminator is needed.
    char buffer[18];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // The body runs at least once, so zero still yields a digit.
    do {
        *--p = digits[value & 15];
        value >>= 4;
    } while (value != 0);
    // Pads a lone digit only: 10 becomes 0x0A, while 256 stays 0x100 with three digits.
    if (end - p < 2) *--p = '0';
    *--p = 'x';
    *--p = '0';
    return std::string(p, end);
}

// Appends cp as one to four bytes, six bits in each continuation byte: 0x20AC becomes E2 82 AC.
// Nothing is checked here; decodeUtf16 has already ruled out lone surrogates and cannot produce
// more than 0x10FFFF.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Strict check: overlong forms, surrogates, values above 0x10FFFF and sequences cut off at the end
// are all rejected. Empty input is valid.
bool validUtf8(std::span<const std::uint8_t> s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // Lead bytes C0 and C1 are left out because they could only start overlong forms of values
        // below 0x80.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        // The last continuation byte sits at i + extra, so that index must exist. E2 82 alone has
        // extra 2 and size 2, and fails here before the loop reads past the span.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            std::uint8_t d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Some bad values have well-formed bytes and show only once assembled: E0 80 80 gives 0
        // (overlong), ED A0 80 gives 0xD800 (a surrogate), F4 90 80 80 gives 0x110000 (too large).
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// Converts UTF-16 to UTF-8, all or nothing: an odd byte count or an unpaired surrogate discards
// the whole text.
std::optional<std::string> decodeUtf16(std::span<const std::uint8_t> s, bool bigEndian) {
    if (s.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); i += 2) {
        std::uint32_t u = bigEndian ? (s[i] << 8 | s[i + 1]) : (s[i + 1] << 8 | s[i]);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs two more bytes, the last at i + 3.
            if (i + 3 >= s.size()) return std::nullopt;
            std::uint32_t v = bigEndian ? (s[i + 2] << 8 | s[i + 3]) : (s[i + 3] << 8 | s[i + 2]);
            if (v < 0xDC00 || v > 0xDFFF) return std::nullopt;
            // Each surrogate carries ten bits. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
            // Skips the low surrogate; the loop's own step then moves past the high one.
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, u);
    }
    return out;
}

// Gathers several lambdas into one callable for std::visit, with overload resolution picking the
// one that fits the held type. The deduction guide below lets it be built from the lambdas alone.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// The first eight bytes give seven bits each, high bits first, and a clear top bit ends the
// number: 81 00 reads as (1 << 7) | 0 = 128 with length 2. Values of 2^63 or more come out
// negative through the signed cast.
std::optional<SQLite3Varint::Reading> SQLite3Varint::read(std::span<const std::uint8_t> data, std::int64_t offset) {
    if (offset < 0) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        // Added as unsigned, since a signed sum could overflow for an offset near the top of its
        // range.
        auto at = static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(i);
        if (at >= data.size()) return std::nullopt;
        std::uint8_t b = data[at];
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return Reading{static_cast<std::int64_t>(value), i + 1};
    }
    auto at = static_cast<std::uint64_t>(offset) + 8;
    if (at >= data.size()) return std::nullopt;
    // A ninth byte contributes all eight bits, its top bit included, which makes 8 * 7 + 8 = 64
    // bits.
    value = (value << 8) | data[at];
    return Reading{static_cast<std::int64_t>(value), 9};
}

std::string SQLite3ByteCount::description() const { return std::to_string(count) + " " + localizedString("bytes"); }

// The three integer types match their own lambdas exactly and win over the generic one, so any
// other alternative of the variant must offer description().
std::string describeInternalType(const SQLite3InternalType& value) {
    return std::visit(Overloaded{
                          [](std::uint8_t v) { return std::to_string(v); },
                          [](std::uint16_t v) { return std::to_string(v); },
                          [](std::uint32_t v) { return std::to_string(v); },
                          [](const auto& v) { return v.description(); },
                      },
                      value);
}

// Returns UTF-8 text, or nullopt when the bytes do not fit the encoding. That differs from an
// empty string, which is the valid result for empty input. ASCII and UTF-8 bytes are copied as
// they are once checked.
std::optional<std::string> decodeSQLite3Text(std::span<const std::uint8_t> bytes, SQLite3TextEncoding encoding) {
    switch (encoding) {
    case SQLite3TextEncoding::ascii:
        for (auto b : bytes)
            if (b >= 0x80) return std::nullopt;
        return std::string(bytes.begin(), bytes.end());
    case SQLite3TextEncoding::utf8:
        if (!validUtf8(bytes)) return std::nullopt;
        return std::string(bytes.begin(), bytes.end());
    case SQLite3TextEncoding::utf16le:
        return decodeUtf16(bytes, false);
    case SQLite3TextEncoding::utf16be:
        return decodeUtf16(bytes, true);
    }
    // Reached only for an encoding value outside the listed cases.
    return std::nullopt;
}

std::vector<std::string> hexByteStrings(std::span<const std::uint8_t> data) {
    std::vector<std::string> out;
    out.reserve(data.size());
    static const char digits[] = "0123456789ABCDEF";
    // The braces matter: they build a string from two characters, where parentheses would select
    // the count-and-character constructor.
    for (auto b : data) out.push_back(std::string{digits[b >> 4], digits[b & 15]});
    return out;
}

// The buffer is const and shared, so many fields can refer to the same bytes without copying them
// and keep them alive.
SQLite3SharedBuffer makeSharedBuffer(SQLite3ByteBuffer bytes) {
    return std::make_shared<const SQLite3ByteBuffer>(std::move(bytes));
}

// Indexes with bytesStart_ and not range_, because moveFields may have shifted range_ away from
// buffer positions. The span is a view and lasts no longer than the buffer that source_ holds.
std::span<const std::uint8_t> SQLite3Bytes::bytes() const {
    if (!source_ || bytesLength_ == 0) return {};
    return std::span<const std::uint8_t>(source_->data() + bytesStart_, static_cast<std::size_t>(bytesLength_));
}

std::string SQLite3Bytes::hexBytesString() const {
    static const char digits[] = "0123456789ABCDEF";
    auto b = bytes();
    std::string out;
    if (b.empty()) return out;
    out.reserve(b.size() * 3);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i) out += ' ';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

std::string SQLite3Bytes::description() const {
    return std::to_string(range_.start) + "..<" + std::to_string(range_.end) + ", <" + hexBytesString() + ">, " +
           bytesDescription_ + ", " + valueDescription_;
}

// Answers for the three fixed-width integers only; a varint field gives nullopt even when its
// number is small.
std::optional<std::uint32_t> SQLite3Bytes::unsignedValue() const {
    if (auto v = std::get_if<std::uint8_t>(&value_)) return *v;
    if (auto v = std::get_if<std::uint16_t>(&value_)) return *v;
    if (auto v = std::get_if<std::uint32_t>(&value_)) return *v;
    return std::nullopt;
}

// May be called repeatedly: cut and the maker after it can both find the field short, and the note
// must appear once.
void SQLite3Bytes::markTruncated() {
    if (!truncated_) bytesDescription_ += localizedString(" (truncated)");
    truncated_ = true;
}

// The common first step of the field makers. With a 100-byte buffer, 96..104 becomes 96..100 and
// 120..124 becomes the empty 100..100, both marked truncated.
SQLite3Bytes SQLite3Bytes::cut(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                               std::string title) {
    SQLite3Bytes field;
    field.bytesDescription_ = std::move(title);
    if (end < start) end = start;
    // With no data or an empty range, the requested range is kept unclamped, with no source and no
    // truncation mark. Makers that need a fixed width add the mark themselves.
    if (!data || data->empty() || start == end) {
        field.range_ = {start, end};
        return field;
    }
    auto size = static_cast<std::int64_t>(data->size());
    std::int64_t cutStart = std::clamp<std::int64_t>(start, 0, size);
    // Using cutStart as the lower bound keeps the length from going negative and meets clamp's
    // demand that its bounds be in order.
    std::int64_t cutEnd = std::clamp<std::int64_t>(end, cutStart, size);
    if (cutStart != start || cutEnd != end) field.markTruncated();
    field.range_ = {cutStart, cutEnd};
    field.source_ = data;
    field.bytesStart_ = cutStart;
    field.bytesLength_ = cutEnd - cutStart;
    return field;
}

namespace {

// Missing bytes count as zero in their own position: 01 02 read with width 4 gives 0x01020000
// big-endian and 0x0201 little-endian. Bytes beyond width are ignored.
std::uint64_t readInteger(std::span<const std::uint8_t> b, int width, bool bigEndian) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
        std::uint64_t byte = static_cast<std::size_t>(i) < b.size() ? b[i] : 0;
        v |= bigEndian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
    }
    return v;
}

// Must run after both texts are built, since it appends to them. The suffix is called twice with
// the same value, so it should give the same answer each time.
void applySuffix(std::string& decimal, std::string& hex, const SQLite3InternalType& value,
                 const SQLite3Bytes::ValueSuffix& suffix) {
    if (!suffix) return;
    decimal += suffix(value);
    hex += suffix(value);
}

}  // namespace

SQLite3Bytes SQLite3Bytes::makeUInt8Field(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                          std::string title, bool, const ValueSuffix& suffix) {
    auto f = cut(data, start, end, std::move(title));
    auto v = static_cast<std::uint8_t>(readInteger(f.bytes(), 1, true));
    f.value_ = v;
    f.valueDescription_ = std::to_string(v);
    f.hexValueDescription_ = hexNumber(v);
    // Also catches an empty range or absent buffer, which cut leaves unmarked; the value is then
    // 0.
    if (f.bytes().size() < 1) f.markTruncated();
    applySuffix(f.valueDescription_, f.hexValueDescription_, f.value_, suffix);
    return f;
}

SQLite3Bytes SQLite3Bytes::makeUInt16Field(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                           std::string title, bool isBigEndian, const ValueSuffix& suffix) {
    auto f = cut(data, start, end, std::move(title));
    auto v = static_cast<std::uint16_t>(readInteger(f.bytes(), 2, isBigEndian));
    f.value_ = v;
    f.valueDescription_ = std::to_string(v);
    f.hexValueDescription_ = hexNumber(v);
    // With one byte left, say 12, a big-endian read yields 0x1200 = 4608, so the mark tells the
    // reader that the number is incomplete.
    if (f.bytes().size() < 2) f.markTruncated();
    applySuffix(f.valueDescription_, f.hexValueDescription_, f.value_, suffix);
    return f;
}

SQLite3Bytes SQLite3Bytes::makeUInt32Field(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                           std::string title, bool isBigEndian, const ValueSuffix& suffix) {
    auto f = cut(data, start, end, std::move(title));
    auto v = static_cast<std::uint32_t>(readInteger(f.bytes(), 4, isBigEndian));
    f.value_ = v;
    f.valueDescription_ = std::to_string(v);
    f.hexValueDescription_ = hexNumber(v);
    if (f.bytes().size() < 4) f.markTruncated();
    applySuffix(f.valueDescription_, f.hexValueDescription_, f.value_, suffix);
    return f;
}

// The value counts the bytes actually held, not those asked for: 96..104 in a 100-byte buffer
// reports 4. Decimal and hex texts are the same.
SQLite3Bytes SQLite3Bytes::makeDataField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                         std::string title, bool, const ValueSuffix& suffix) {
    auto f = cut(data, start, end, std::move(title));
    f.value_ = SQLite3ByteCount{static_cast<std::int64_t>(f.bytes().size())};
    f.valueDescription_ = describeInternalType(f.value_);
    f.hexValueDescription_ = f.valueDescription_;
    applySuffix(f.valueDescription_, f.hexValueDescription_, f.value_, suffix);
    return f;
}

// The end argument is ignored, because the varint's own bytes decide where the field stops.
SQLite3Bytes SQLite3Bytes::makeVarintField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t,
                                           std::string title, bool, const ValueSuffix& suffix) {
    // A null buffer becomes an empty span, so the read below fails cleanly and takes the truncated
    // branch.
    std::span<const std::uint8_t> all = data ? std::span<const std::uint8_t>(*data) : std::span<const std::uint8_t>();
    auto reading = SQLite3Varint::read(all, start);
    SQLite3Varint varint;
    SQLite3Bytes f;
    if (reading) {
        f = cut(data, start, start + reading->length, std::move(title));
        varint.length = reading->length;
        varint.value = reading->value;
    } else {
        // Runs past the end of the data: keep what is there and say so.
        std::int64_t size = static_cast<std::int64_t>(all.size());
        // Covers at most nine bytes, the longest a varint can be, and stops at the end of the
        // data: start 98 of 100 gives 98..100. The varint's value keeps its default here, and its
        // length is the number of bytes held.
        f = cut(data, start, std::min<std::int64_t>(std::max<std::int64_t>(start, 0) + 9, size), std::move(title));
        f.markTruncated();
        varint.length = static_cast<int>(f.bytes().size());
    }
    auto b = f.bytes();
    // Bounded by both sides, as the field may hold fewer bytes than the varint's array has room
    // for.
    std::copy_n(b.begin(), std::min(b.size(), varint.bytes.size()), varint.bytes.begin());
    f.value_ = std::move(varint);
    f.valueDescription_ = describeInternalType(f.value_);
    f.hexValueDescription_ = f.valueDescription_;
    applySuffix(f.valueDescription_, f.hexValueDescription_, f.value_, suffix);
    return f;
}

// Bytes that cannot be decoded show as empty text, yet stay available through bytes(). The
// encoding also selects the value's type, so later readers can tell the encodings apart.
SQLite3Bytes SQLite3Bytes::makeTextField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                         std::string title, SQLite3TextEncoding encoding, const ValueSuffix& suffix) {
    auto f = cut(data, start, end, std::move(title));
    std::string text = decodeSQLite3Text(f.bytes(), encoding).value_or(std::string());
    switch (encoding) {
    case SQLite3TextEncoding::ascii:
        f.value_ = SQLite3InternalTypeAscii{text};
        break;
    case SQLite3TextEncoding::utf8:
        f.value_ = SQLite3InternalTypeUTF8{text};
        break;
    case SQLite3TextEncoding::utf16le:
        f.value_ = SQLite3InternalTypeUTF16le{text};
        break;
    case SQLite3TextEncoding::utf16be:
        f.value_ = SQLite3InternalTypeUTF16be{text};
        break;
    }
    f.valueDescription_ = text;
    // Text is moved only here, after value_ and valueDescription_ have taken their copies.
    f.hexValueDescription_ = std::move(text);
    applySuffix(f.valueDescription_, f.hexValueDescription_, f.value_, suffix);
    return f;
}

SQLite3Bytes SQLite3Bytes::makeAsciiField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                          std::string title, bool, const ValueSuffix& suffix) {
    return makeTextField(data, start, end, std::move(title), SQLite3TextEncoding::ascii, suffix);
}
SQLite3Bytes SQLite3Bytes::makeUTF8Field(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                         std::string title, bool, const ValueSuffix& suffix) {
    return makeTextField(data, start, end, std::move(title), SQLite3TextEncoding::utf8, suffix);
}
// Byte order is fixed by the encoding passed on; the unnamed bool has no effect.
SQLite3Bytes SQLite3Bytes::makeUTF16LEField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                            std::string title, bool, const ValueSuffix& suffix) {
    return makeTextField(data, start, end, std::move(title), SQLite3TextEncoding::utf16le, suffix);
}
SQLite3Bytes SQLite3Bytes::makeUTF16BEField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                            std::string title, bool, const ValueSuffix& suffix) {
    return makeTextField(data, start, end, std::move(title), SQLite3TextEncoding::utf16be, suffix);
}

SQLite3Bytes SQLite3Bytes::makeSectionField(const SQLite3SharedBuffer& data, std::int64_t start, std::int64_t end,
                                            std::string title, bool, const ValueSuffix& suffix) {
    // The title is copied, not moved, as it is used again below. A truncation mark goes on the
    // copy inside the field, so the value and its texts keep the plain title.
    auto f = cut(data, start, end, title);
    f.value_ = SQLite3BytesSection{title};
    f.valueDescription_ = title;
    f.hexValueDescription_ = std::move(title);
    applySuffix(f.valueDescription_, f.hexValueDescription_, f.value_, suffix);
    return f;
}

// Builds a heading over existing fields: 10..12 and 20..24 give 10..24. It has no source, so
// bytes() is empty. The max keeps the range from inverting when last ends before first starts.
SQLite3Bytes SQLite3Bytes::makeSpanningSection(std::string title, const SQLite3Bytes& first, const SQLite3Bytes& last) {
    SQLite3Bytes f;
    f.range_ = {first.range().start, std::max(first.range().start, last.range().end)};
    f.bytesDescription_ = title;
    f.value_ = SQLite3BytesSection{title};
    f.valueDescription_ = title;
    f.hexValueDescription_ = std::move(title);
    return f;
}

SQLite3Bytes SQLite3Bytes::withValueDescriptions(std::string valueDescription, std::string hexValueDescription) const& {
    // The copy is a temporary, so this selects the && overload below and does not call itself. The
    // original field stays unchanged.
    return SQLite3Bytes(*this).withValueDescriptions(std::move(valueDescription), std::move(hexValueDescription));
}

// Replaces both texts outright, including any suffix already appended; the typed value and the
// bytes remain as they were.
SQLite3Bytes SQLite3Bytes::withValueDescriptions(std::string valueDescription, std::string hexValueDescription) && {
    valueDescription_ = std::move(valueDescription);
    hexValueDescription_ = std::move(hexValueDescription);
    return std::move(*this);
}

// Rebases the displayed ranges only: a field at 0..4 moved by 4096 shows 4096..4100, while bytes()
// still reads the same place in its buffer. Calls add up, so each field should be moved once per
// rebase.
void moveFields(std::vector<SQLite3Bytes>& fields, std::int64_t distance) {
    for (auto& field : fields) {
        field.range_.start += distance;
        field.range_.end += distance;
    }
}

}  // namespace cobblemere
