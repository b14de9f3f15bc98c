/*
 * Decodes the cells of a SQLite B-tree page into labelled byte fields. readSQLite3LeafCell first
 * finds where the payload lies, how much of it is on the page and where the overflow pointer sits,
 * and the leaf cell classes build on that layout. The payload class then reads the record header
 * and uses its serial types to cut the bytes behind it into columns. Interior cells put a child
 * pointer in front, the index kind by wrapping a leaf cell. Field lists are built on demand, and
 * the append methods write to the caller's vector without filling the cells' caches.
 */
#include "hexeditor/inspector/SQLite3BTreePageCell.h"

#include "platform/LocalizedString.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace cobblemere {

namespace {

// Cuts the data at limit while keeping offsets absolute, so a varint read through the result
// cannot run on into the next page. A limit past the data is lowered to its size, and a negative
// one gives nothing.
std::span<const std::uint8_t> upTo(std::span<const std::uint8_t> data, std::int64_t limit) {
    if (limit < 0) return {};
    return data.first(std::min<std::size_t>(data.size(), static_cast<std::size_t>(limit)));
}

// Big-endian two's complement of up to eight bytes. Starting from all ones when the top bit is set
// extends the sign: 0xFF 0x38 gives -200. No bytes at all give 0.
std::string signedIntegerText(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "0";
    std::uint64_t v = (bytes[0] & 0x80) ? ~std::uint64_t{0} : 0;
    for (auto b : bytes) v = (v << 8) | b;
    return std::to_string(static_cast<std::int64_t>(v));
}

std::string doubleText(std::span<const std::uint8_t> bytes) {
    std::uint64_t bits = 0;
    for (auto b : bytes) bits = (bits << 8) | b;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Inf" : "Inf";
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double and adds no terminator,
    // hence the length from result.ptr. The value 1 comes out as 1 and needs the suffix below; 0.5
    // and 1e+30 do not.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    std::string text(buffer, result.ptr);
    // An integral value keeps a ".0", as SQLite writes reals.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

// Splits a payload between page and overflow chain by SQLite's rule. With 4096 usable bytes a
// table leaf keeps up to 4061 locally and minLocal is 489. For 5000 bytes, 489 + (5000 - 489) %
// 4092 = 908 stay, and the other 4092 fill one overflow page exactly. For 4489 bytes the same sum
// gives 4489, above 4061, so just 489 stay.
std::int64_t sqlite3LocalPayloadSize(std::int64_t usableSize, std::uint64_t payloadSize, bool isTableLeaf) {
    std::int64_t maxLocal = isTableLeaf ? usableSize - 35 : (usableSize - 12) * 64 / 255 - 23;
    std::int64_t minLocal = (usableSize - 12) * 32 / 255 - 23;
    if (maxLocal < 0) maxLocal = 0;
    if (minLocal < 0) minLocal = 0;
    if (payloadSize <= static_cast<std::uint64_t>(maxLocal)) return static_cast<std::int64_t>(payloadSize);
    std::int64_t perPage = usableSize - 4;
    if (perPage <= 0) return minLocal;
    std::uint64_t surplus = static_cast<std::uint64_t>(minLocal) +
                            (payloadSize - static_cast<std::uint64_t>(minLocal)) % static_cast<std::uint64_t>(perPage);
    return surplus <= static_cast<std::uint64_t>(maxLocal) ? static_cast<std::int64_t>(surplus) : minLocal;
}

// Divides the spilled bytes by the room per overflow page, four bytes of which link to the next
// one, and rounds up: 5000 bytes with 908 local leave 4092, which is one page. The cap bounds the
// count a damaged payload size can produce.
std::int64_t sqlite3OverflowPageCount(std::int64_t usableSize, std::uint64_t payloadSize, std::int64_t nLocal) {
    std::int64_t perPage = usableSize - 4;
    if (perPage <= 0 || nLocal < 0 || payloadSize <= static_cast<std::uint64_t>(nLocal)) return 0;
    std::uint64_t rest = payloadSize - static_cast<std::uint64_t>(nLocal);
    std::uint64_t pages = (rest + static_cast<std::uint64_t>(perPage) - 1) / static_cast<std::uint64_t>(perPage);
    return static_cast<std::int64_t>(std::min<std::uint64_t>(pages, std::numeric_limits<std::int32_t>::max()));
}

// Walks the cell front to back: payload size, rowid on table leaves, local payload, overflow
// pointer. Fails only when a varint cannot be read; when later bytes are missing it returns what
// is there with cutShort set.
std::optional<SQLite3LeafCellLayout> readSQLite3LeafCell(std::span<const std::uint8_t> data, std::int64_t cellOffset,
                                                         std::int64_t limit, std::int64_t usableSize,
                                                         bool isTableLeaf) {
    auto bounded = upTo(data, limit);
    SQLite3LeafCellLayout layout;
    layout.cellOffset = cellOffset;
    auto size = SQLite3Varint::read(bounded, cellOffset);
    if (!size) return std::nullopt;
    layout.payloadSize = size->value;
    std::int64_t at = cellOffset + size->length;
    if (isTableLeaf) {
        auto rowid = SQLite3Varint::read(bounded, at);
        if (!rowid) return std::nullopt;
        layout.rowID = rowid->value;
        at += rowid->length;
    }
    layout.payloadOffset = at;
    auto payloadSize = static_cast<std::uint64_t>(layout.payloadSize);
    layout.nLocal = sqlite3LocalPayloadSize(usableSize, payloadSize, isTableLeaf);
    std::int64_t room = static_cast<std::int64_t>(bounded.size()) - at;
    // The page ends within the local payload, so nLocal shrinks to what is left. The overflow
    // pointer would come after the missing bytes, so it is not looked for.
    if (layout.nLocal > room) {
        layout.nLocal = std::max<std::int64_t>(room, 0);
        layout.cutShort = true;
        return layout;
    }
    if (payloadSize > static_cast<std::uint64_t>(layout.nLocal)) {
        std::int64_t pointer = at + layout.nLocal;
        if (pointer + 4 <= static_cast<std::int64_t>(bounded.size())) {
            layout.overflowPointerOffset = pointer;
            // The top byte is widened before its shift, so 0x80 or more yields a large page number
            // instead of a negative one; the other shifts fit an int.
            layout.overflowPage = (std::int64_t{bounded[pointer]} << 24) | (bounded[pointer + 1] << 16) |
                                  (bounded[pointer + 2] << 8) | bounded[pointer + 3];
        } else {
            layout.cutShort = true;
        }
    }
    return layout;
}

// ---- payload

SQLite3BTreePageCellPayload::SQLite3BTreePageCellPayload(const SQLite3MainFileProtocol& dataSource,
                                                         std::int64_t payloadOffset, std::int64_t nPayloadValue,
                                                         std::int64_t nLocal)
    : dataSource_(dataSource), payloadOffset_(payloadOffset), nPayloadValue_(nPayloadValue), nLocal_(nLocal) {}

// From 12 on the type carries the length: even is a blob, odd is text, so 18 is blob(3) and 25 is
// text(6).
std::string SQLite3BTreePageCellPayload::serialTypeName(std::uint64_t t) {
    static const char* const names[] = {"NULL",  "int8",   "int16", "int24", "int32", "int48",
                                        "int64", "double", "zero",  "one",   "error", "error"};
    if (t < 12) return names[t];
    if (t % 2 == 0) return "blob(" + std::to_string((t - 12) / 2) + ")";
    return "text(" + std::to_string((t - 13) / 2) + ")";
}

// Types 0, 8 and 9 have no content bytes because the type itself is the value. Above 11 one
// division serves both kinds, since 18 and 19 both come to 3.
std::uint64_t SQLite3BTreePageCellPayload::serialTypeContentSize(std::uint64_t t) {
    static const std::uint64_t sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    if (t < 12) return sizes[t];
    return (t - 12) / 2;
}

const std::vector<SQLite3Bytes>& SQLite3BTreePageCellPayload::sqlite3BytesArray() const {
    if (!fields_) fields_ = freshFields();
    return *fields_;
}

std::vector<SQLite3Bytes> SQLite3BTreePageCellPayload::freshFields() const { return collectFreshFields(*this); }

// Works in two passes over the local bytes: the record header gives a type, size and offset for
// each column, then the columns that lie fully on the page become fields. Local bytes left over
// end in one raw field, so a payload cut off or continued on overflow pages is still shown to its
// last local byte.
void SQLite3BTreePageCellPayload::appendFreshFields(std::vector<SQLite3Bytes>& out) const {
    const auto& data = dataSource_.buffer();
    std::int64_t dataSize = static_cast<std::int64_t>(data->size());
    std::int64_t nLocal = nLocal_;
    if (payloadOffset_ < 0 || payloadOffset_ > dataSize)
        nLocal = 0;
    else
        nLocal = std::min(nLocal, dataSize - payloadOffset_);
    if (nLocal < 1) return;
    const std::int64_t a = payloadOffset_;
    const std::int64_t localEnd = a + nLocal;
    auto local = std::span<const std::uint8_t>(*data).first(static_cast<std::size_t>(localEnd));

    struct Column {
        std::uint64_t type;
        std::uint64_t size;
        std::uint64_t offset;
    };
    std::vector<Column> columns;
    std::uint64_t used = 0;
    std::uint64_t headerSize = 0;
    if (auto h = SQLite3Varint::read(local, a)) {
        out.push_back(SQLite3Bytes::makeVarintField(data, a, a, localizedString("Size of Column Type")));
        headerSize = static_cast<std::uint64_t>(h->value);
        used = static_cast<std::uint64_t>(h->length);
    } else {
        out.push_back(SQLite3Bytes::makeDataField(
            data, a, localEnd, localizedString("Column") + "[0] - " + std::to_string(nLocal) + " bytes local"));
        return;
    }
    // The header size counts its own varint, so content starts exactly that far into the payload.
    // Header bytes 0x03 0x01 0x19 mean a one-byte integer at offset 3 and a six-byte text at
    // offset 4.
    std::uint64_t contentOffset = headerSize;
    const auto limit = static_cast<std::uint64_t>(nLocal);
    while (used < limit && used < headerSize) {
        std::int64_t p = a + static_cast<std::int64_t>(used);
        auto reading = SQLite3Varint::read(local, p);
        if (!reading) break;  // a serial type running past the local payload ends the header walk
        auto t = static_cast<std::uint64_t>(reading->value);
        std::string name = serialTypeName(t);
        out.push_back(SQLite3Bytes::makeVarintField(data, p, p, localizedString("Column Type"))
                          .withValueDescriptions(name, name));
        std::uint64_t size = serialTypeContentSize(t);
        columns.push_back({t, size, contentOffset});
        // Saturate rather than wrap: a damaged header cannot bring a later column back into the page.
        contentOffset = size > std::numeric_limits<std::uint64_t>::max() - contentOffset
                            ? std::numeric_limits<std::uint64_t>::max()
                            : contentOffset + size;
        used += static_cast<std::uint64_t>(reading->length);
    }

    std::uint64_t shown = used;
    std::size_t stoppedAt = columns.size();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        std::uint64_t end = c.size > std::numeric_limits<std::uint64_t>::max() - c.offset
                                ? std::numeric_limits<std::uint64_t>::max()
                                : c.offset + c.size;
        // This column continues on an overflow page or is cut off. Later ones start behind it, so
        // none of them has bytes here either.
        if (end > limit) {
            stoppedAt = i;
            break;
        }
        // NULL, the constants and empty text or blobs have no bytes to show, but they still count
        // in i, so labels keep the true column number.
        if (c.size == 0) continue;
        std::int64_t start = a + static_cast<std::int64_t>(c.offset);
        std::int64_t stop = a + static_cast<std::int64_t>(end);
        std::string label = localizedString("Column") + "[" + std::to_string(i) + "]";
        if (c.type >= 1 && c.type <= 6) {
            auto f = SQLite3Bytes::makeDataField(data, start, stop, std::move(label));
            auto text = signedIntegerText(f.bytes());
            std::string hex = text;
            out.push_back(std::move(f).withValueDescriptions(std::move(text), std::move(hex)));
        } else if (c.type == 7) {
            auto f = SQLite3Bytes::makeDataField(data, start, stop, std::move(label));
            auto text = doubleText(f.bytes());
            std::string hex = text;
            out.push_back(std::move(f).withValueDescriptions(std::move(text), std::move(hex)));
        } else if (c.type >= 13 && c.type % 2 == 1) {
            out.push_back(SQLite3Bytes::makeTextField(data, start, stop, std::move(label),
                                                      sqlite3TextEncodingFor(dataSource_.textEncoding())));
        } else {
            // Only blobs get here: types 0 and 8 to 11 have size zero and were skipped.
            auto f = SQLite3Bytes::makeDataField(data, start, stop, std::move(label));
            auto hexBytes = f.hexBytesString();
            auto hexValue = f.hexValueDescription();
            out.push_back(std::move(f).withValueDescriptions(std::move(hexBytes), std::move(hexValue)));
        }
        shown = end;
    }
    // A 5000-byte record with 908 local bytes, a 3-byte header and one text column of 4997 bytes
    // ends as Column[0] - 905 bytes local. When no column stopped the loop, the index is the
    // number of columns.
    if (shown < limit) {
        out.push_back(SQLite3Bytes::makeDataField(data, a + static_cast<std::int64_t>(shown), localEnd,
                                                  localizedString("Column") + "[" + std::to_string(stoppedAt) + "] - " +
                                                      std::to_string(limit - shown) + " bytes local"));
    }
}

// ---- leaf cells

SQLite3BTreePageIndexLeafCell::SQLite3BTreePageIndexLeafCell(const SQLite3MainFileProtocol& dataSource,
                                                             const SQLite3LeafCellLayout& layout)
    : dataSource_(dataSource),
      layout_(layout),
      nPayload_(SQLite3Bytes::makeVarintField(dataSource.buffer(), layout.cellOffset, layout.cellOffset,
                                              localizedString("Payload Size"))) {
    // A negative offset means the layout found no overflow pointer. Only the pointer to the first
    // page is stored here; the rest of the chain is not followed.
    if (layout.overflowPointerOffset >= 0) {
        overflow_.page =
            SQLite3Bytes::makeUInt32Field(dataSource.buffer(), layout.overflowPointerOffset,
                                          layout.overflowPointerOffset + 4, localizedString("First Overflow Page"));
        overflow_.fields.push_back(*overflow_.page);
    }
}

const SQLite3BTreePageCellPayload& SQLite3BTreePageIndexLeafCell::payload() const {
    if (!payload_)
        payload_ = std::make_unique<SQLite3BTreePageCellPayload>(dataSource_, layout_.payloadOffset,
                                                                 layout_.payloadSize, layout_.nLocal);
    return *payload_;
}

const std::vector<SQLite3Bytes>& SQLite3BTreePageIndexLeafCell::sqlite3BytesArray() const {
    if (!fields_) fields_ = freshFields();
    return *fields_;
}

std::vector<SQLite3Bytes> SQLite3BTreePageIndexLeafCell::freshFields() const { return collectFreshFields(*this); }

void SQLite3BTreePageIndexLeafCell::appendFreshFields(std::vector<SQLite3Bytes>& out) const {
    out.push_back(nPayload_);
    appendPayloadAndOverflow(out);
}

// Shared by index and table leaf cells, whose fields differ only ahead of the payload. Without a
// payload object already in place a temporary one does the work, so listing a page's fields does
// not leave one behind in every cell.
void SQLite3BTreePageIndexLeafCell::appendPayloadAndOverflow(std::vector<SQLite3Bytes>& out) const {
    if (payload_)
        payload_->appendFreshFields(out);
    else
        SQLite3BTreePageCellPayload(dataSource_, layout_.payloadOffset, layout_.payloadSize, layout_.nLocal)
            .appendFreshFields(out);
    out.insert(out.end(), overflow_.fields.begin(), overflow_.fields.end());
}

std::string SQLite3BTreePageIndexLeafCell::description() const {
    std::string out = nPayload_.description() + "\n" + payload().description();
    if (overflow_.page) {
        out += '\n';
        out += overflow_.page->description();
    }
    return out;
}

// The rowid varint starts where the payload size ends. The base class is built first, so nPayload_
// and its range are ready at this point.
SQLite3BTreePageTableLeafCell::SQLite3BTreePageTableLeafCell(const SQLite3MainFileProtocol& dataSource,
                                                             const SQLite3LeafCellLayout& layout)
    : SQLite3BTreePageIndexLeafCell(dataSource, layout),
      rowID_(SQLite3Bytes::makeVarintField(dataSource.buffer(), nPayload_.range().end, nPayload_.range().end,
                                           localizedString("RowID"))) {}

const std::vector<SQLite3Bytes>& SQLite3BTreePageTableLeafCell::sqlite3BytesArray() const {
    if (!fields_) fields_ = freshFields();
    return *fields_;
}

std::vector<SQLite3Bytes> SQLite3BTreePageTableLeafCell::freshFields() const { return collectFreshFields(*this); }

void SQLite3BTreePageTableLeafCell::appendFreshFields(std::vector<SQLite3Bytes>& out) const {
    out.push_back(nPayload_);
    out.push_back(rowID_);
    appendPayloadAndOverflow(out);
}

std::string SQLite3BTreePageTableLeafCell::description() const {
    std::string out = nPayload_.description() + "\n" + rowID_.description() + "\n" + payload().description();
    if (overflow_.page) {
        out += '\n';
        out += overflow_.page->description();
    }
    return out;
}

// ---- interior cells

SQLite3BTreePageTableInteriorCell::SQLite3BTreePageTableInteriorCell(const SQLite3MainFileProtocol& dataSource,
                                                                     std::int64_t cellOffset, std::int64_t limit)
    : dataSource_(dataSource), cellOffset_(cellOffset), limit_(limit) {}

const SQLite3Bytes& SQLite3BTreePageTableInteriorCell::leftChildPointer() const {
    if (!leftChildPointer_)
        leftChildPointer_ = SQLite3Bytes::makeUInt32Field(dataSource_.buffer(), cellOffset_, cellOffset_ + 4,
                                                          localizedString("Left Child Pointer"));
    return *leftChildPointer_;
}

const std::vector<SQLite3Bytes>& SQLite3BTreePageTableInteriorCell::sqlite3BytesArray() const {
    if (!fields_) fields_ = freshFields();
    return *fields_;
}

std::vector<SQLite3Bytes> SQLite3BTreePageTableInteriorCell::freshFields() const { return collectFreshFields(*this); }

void SQLite3BTreePageTableInteriorCell::appendFreshFields(std::vector<SQLite3Bytes>& out) const {
    out.push_back(leftChildPointer_ ? *leftChildPointer_
                                    : SQLite3Bytes::makeUInt32Field(dataSource_.buffer(), cellOffset_, cellOffset_ + 4,
                                                                    localizedString("Left Child Pointer")));
    // The rowid is cut from the page only, so a varint running off the page shows as truncated.
    auto bounded = std::span<const std::uint8_t>(dataSource_.data())
                       .first(std::min<std::size_t>(dataSource_.data().size(), static_cast<std::size_t>(limit_)));
    if (SQLite3Varint::read(bounded, cellOffset_ + 4)) {
        out.push_back(SQLite3Bytes::makeVarintField(dataSource_.buffer(), cellOffset_ + 4, cellOffset_ + 4,
                                                    localizedString("RowID")));
    } else {
        // A SQLite varint has at most nine bytes, so the broken rowid is shown up to offset 4 + 9
        // = 13 of the cell, or up to the page limit if that comes first.
        out.push_back(SQLite3Bytes::makeDataField(dataSource_.buffer(), cellOffset_ + 4,
                                                  std::min(cellOffset_ + 13, limit_),
                                                  localizedString("RowID") + localizedString(" (truncated)")));
    }
}

// cellOffset is where the child pointer lies, while readParts() reads contentLayout from four
// bytes further on, so content_ works as a complete index leaf cell.
SQLite3BTreePageIndexInteriorCell::SQLite3BTreePageIndexInteriorCell(const SQLite3MainFileProtocol& dataSource,
                                                                     std::int64_t cellOffset,
                                                                     const SQLite3LeafCellLayout& contentLayout)
    : leftChildPointer_(SQLite3Bytes::makeUInt32Field(dataSource.buffer(), cellOffset, cellOffset + 4,
                                                      localizedString("Left Child Pointer"))),
      content_(dataSource, contentLayout) {}

const std::vector<SQLite3Bytes>& SQLite3BTreePageIndexInteriorCell::sqlite3BytesArray() const {
    if (!fields_) fields_ = freshFields();
    return *fields_;
}

std::vector<SQLite3Bytes> SQLite3BTreePageIndexInteriorCell::freshFields() const { return collectFreshFields(*this); }

// The child pointer comes first; the wrapped cell then adds payload size, columns and overflow
// pointer in file order.
void SQLite3BTreePageIndexInteriorCell::appendFreshFields(std::vector<SQLite3Bytes>& out) const {
    out.push_back(leftChildPointer_);
    content_.appendFreshFields(out);
}

std::string SQLite3BTreePageIndexInteriorCell::description() const {
    return leftChildPointer_.description() + "\n" + content_.description();
}

}  // namespace cobblemere
