/*
 * Stores result rows compactly: each cell is a type and a 64-bit payload, held in parallel blocks.
 * The payload is an integer itself, the bits of a real, or the position of text or blob bytes that
 * storeBytes wrote and bytesAt finds again. Cells are appended to an open row at the end, which
 * endRow closes and discardOpenRow drops. SQLiteCell holds no data of its own but reads through
 * its rows by index, so the rows must outlive it. Numeric text is turned into a number only when
 * the number gives back exactly the same text.
 */
#include "database/SQLiteRows.h"

#include "database/ScriptRealLiteral.h"
#include "foundation/CMJSONCoder.h"
#include "platform/PropertyValue.h"
#include "foundation/ByteCountText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace cobblemere {

namespace {

constexpr std::size_t firstByteBlock = 256;
constexpr std::size_t largestByteBlock = std::size_t{64} << 20;

// Copies the bits unchanged, so doubleOf restores the same number, the sign of a negative zero
// included.
std::uint64_t bitsOf(double number) {
    std::uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    return bits;
}

double doubleOf(std::uint64_t bits) {
    double number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// Counts the bytes storeBytes needs for a length, at seven bits a byte: 127 takes one, 128 takes
// two, 16384 takes three. It must agree with the loop there, since the room in a block is reckoned
// from it.
std::size_t varintSize(std::size_t value) {
    std::size_t size = 1;
    while (value >= 0x80) value >>= 7, ++size;
    return size;
}

// The number when the text is exactly the canonical text of one.
std::optional<std::int64_t> canonicalInteger(std::string_view text) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    SQLiteNumberText buffer;
    // Parsing alone is not enough: "007" gives 7 and "-0" gives 0, whose texts differ from what
    // was given, so they stay text. Numbers beyond 64 bits have already failed above.
    if (integerNumberText(number, buffer) != text) return std::nullopt;
    return number;
}

std::optional<double> canonicalReal(std::string_view text) {
    // Infinity is accepted only in the spelling realNumberText writes. Other spellings that
    // from_chars understands, such as "inf", are turned away by the isfinite check below.
    if (text == "Inf") return HUGE_VAL;
    if (text == "-Inf") return -HUGE_VAL;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return std::nullopt;
    SQLiteNumberText buffer;
    // "1.5" passes, while "1.50" and "1" do not, as their numbers are written "1.5" and "1.0".
    if (realNumberText(number, buffer) != text) return std::nullopt;
    return number;
}

}  // namespace

std::string_view realNumberText(double number, SQLiteNumberText& buffer) {
    if (std::isinf(number)) return number > 0 ? "Inf" : "-Inf";
    // Writes the shortest text that reads back as the same number. Two characters are held back
    // for the ".0" added below, so 5 becomes "5.0", while 1e+20 already has an exponent and is
    // left alone. Infinities return a constant and leave the buffer untouched.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size() - 2, number);
    char* end = result.ptr;
    if (std::memchr(buffer.data(), '.', static_cast<std::size_t>(end - buffer.data())) == nullptr &&
        std::memchr(buffer.data(), 'e', static_cast<std::size_t>(end - buffer.data())) == nullptr) {
        *end++ = '.';
        *end++ = '0';
    }
    return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

std::optional<double> canonicalRealText(std::string_view text) { return canonicalReal(text); }

std::string_view integerNumberText(std::int64_t number, SQLiteNumberText& buffer) {
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

// ---- SQLiteCell

SQLiteCellType SQLiteCell::type() const { return rows_->typeAt(index_); }

// Numbers count as text here, as in SQLiteValue, where textType tells them apart.
SQLiteValue::Kind SQLiteCell::kind() const {
    switch (type()) {
    case SQLiteCellType::null:
        return SQLiteValue::Kind::null;
    case SQLiteCellType::blob:
        return SQLiteValue::Kind::blob;
    default:
        return SQLiteValue::Kind::text;
    }
}

SQLiteTextType SQLiteCell::textType() const {
    switch (type()) {
    case SQLiteCellType::integer:
    case SQLiteCellType::integerText:
        return SQLiteTextType::integer;
    case SQLiteCellType::real:
    case SQLiteCellType::floatText:
        return SQLiteTextType::float_;
    default:
        return SQLiteTextType::text;
    }
}

std::int64_t SQLiteCell::integer() const {
    // Also 0 for integerText, whose payload is a position in the byte blocks and not a number.
    return type() == SQLiteCellType::integer ? static_cast<std::int64_t>(rows_->payloadAt(index_)) : 0;
}

double SQLiteCell::real() const { return type() == SQLiteCellType::real ? doubleOf(rows_->payloadAt(index_)) : 0; }

// Numbers give an empty view, since their payload must not be taken for a position; textView is
// the one that writes them out.
std::string_view SQLiteCell::bytes() const {
    switch (type()) {
    case SQLiteCellType::text:
    case SQLiteCellType::integerText:
    case SQLiteCellType::floatText:
    case SQLiteCellType::blob:
        return rows_->bytesAt(index_);
    default:
        return {};
    }
}

std::span<const std::uint8_t> SQLiteCell::blobBytes() const {
    if (!isBlob()) return {};
    const std::string_view stored = rows_->bytesAt(index_);
    return {reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()};
}

// The text of a number usually lies in the caller's buffer, so the buffer must live as long as the
// view and not be reused meanwhile. Stored text is returned in place, without a copy. Null and
// blob cells give an empty view.
std::string_view SQLiteCell::textView(SQLiteNumberText& buffer) const {
    switch (type()) {
    case SQLiteCellType::integer:
        return integerNumberText(static_cast<std::int64_t>(rows_->payloadAt(index_)), buffer);
    case SQLiteCellType::real:
        return realNumberText(doubleOf(rows_->payloadAt(index_)), buffer);
    case SQLiteCellType::text:
    case SQLiteCellType::integerText:
    case SQLiteCellType::floatText:
        return rows_->bytesAt(index_);
    default:
        return {};
    }
}

std::string SQLiteCell::textValue() const {
    SQLiteNumberText buffer;
    return std::string(textView(buffer));
}

std::vector<std::uint8_t> SQLiteCell::blobValue() const {
    const auto stored = blobBytes();
    return {stored.begin(), stored.end()};
}

// A blob shows only its size, and a null adds nothing, so it looks the same as empty text.
void SQLiteCell::appendDisplayText(std::string& out) const {
    if (isBlob()) {
        out += "[BLOB " + byteCountText(rows_->bytesAt(index_).size(), ByteCountStyle::memory) + "]";
        return;
    }
    SQLiteNumberText buffer;
    out.append(textView(buffer));
}

std::string SQLiteCell::displayText() const {
    std::string out;
    appendDisplayText(out);
    return out;
}

void SQLiteCell::appendSQLLiteral(std::string& out) const {
    SQLiteNumberText buffer;
    switch (type()) {
    case SQLiteCellType::null:
        out.append("NULL");
        return;
    case SQLiteCellType::integer:
        out.append(textView(buffer));
        return;
    case SQLiteCellType::real:
        appendScriptRealLiteral(out, real());
        return;
    case SQLiteCellType::text:
        // Qualified because the member sqlLiteral, which takes no argument, would hide the free
        // function.
        out.append(cobblemere::sqlLiteral(rows_->bytesAt(index_)));
        return;
    case SQLiteCellType::blob: {
        static const char digits[] = "0123456789abcdef";
        const auto stored = blobBytes();
        // Two digits for each byte, plus the x and the two quotes: the bytes 0a ff become x'0aff',
        // 7 characters.
        out.reserve(out.size() + stored.size() * 2 + 3);
        out.append("x'");
        for (std::uint8_t byte : stored) {
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
        }
        out.push_back('\'');
        return;
    }
    case SQLiteCellType::integerText:
    case SQLiteCellType::floatText:
        // These hold numeric text that is not canonical, such as "007", so the choice of literal
        // is left to SQLiteValue.
        out.append(value().sqlLiteral());
        return;
    }
}

std::string SQLiteCell::sqlLiteral() const {
    std::string out;
    appendSQLLiteral(out);
    return out;
}

// Writes an object with one key that names the type. Numbers go out as strings, 5 as
// {"integerText": "5"}, so no digit of a 64-bit integer depends on how a JSON reader treats
// numbers. Whether a number was stored as a number or as text does not show.
JSON SQLiteCell::toJSON() const {
    JSON json = JSON::object();
    SQLiteNumberText buffer;
    switch (type()) {
    case SQLiteCellType::null:
        json["null"] = 0;
        break;
    case SQLiteCellType::blob: {
        std::string text;
        appendBase64(text, blobBytes());
        json["blob"] = std::move(text);
        break;
    }
    case SQLiteCellType::integer:
    case SQLiteCellType::integerText:
        json["integerText"] = std::string(textView(buffer));
        break;
    case SQLiteCellType::real:
    case SQLiteCellType::floatText:
        json["floatText"] = std::string(textView(buffer));
        break;
    case SQLiteCellType::text:
        json["text"] = std::string(textView(buffer));
        break;
    }
    return json;
}

// Builds an independent copy that stays valid after the rows change or go away.
SQLiteValue SQLiteCell::value() const {
    SQLiteNumberText buffer;
    switch (type()) {
    case SQLiteCellType::null:
        return SQLiteValue::null();
    case SQLiteCellType::blob:
        return SQLiteValue::blob(blobValue());
    case SQLiteCellType::integer:
    case SQLiteCellType::integerText:
        return SQLiteValue::integer(std::string(textView(buffer)));
    case SQLiteCellType::real:
        return SQLiteValue::real(real());
    case SQLiteCellType::floatText:
        return SQLiteValue::float_(std::string(textView(buffer)));
    case SQLiteCellType::text:
        return SQLiteValue::text(std::string(textView(buffer)));
    }
    return SQLiteValue::null();
}

// ---- SQLiteRowView

SQLiteCell SQLiteRowView::at(std::size_t column) const {
    // Checked against the length of this row, as rows of one result may differ in length.
    if (column >= count_) throw std::out_of_range("cell position past the row");
    return (*this)[column];
}

std::vector<SQLiteValue> SQLiteRowView::values() const {
    std::vector<SQLiteValue> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) out.push_back((*this)[i].value());
    return out;
}

bool operator==(const SQLiteRowView& a, const std::vector<SQLiteValue>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

bool operator==(const SQLiteRowView& a, const SQLiteRowView& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// ---- SQLiteRows

SQLiteRows::SQLiteRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) push_back(row);
}

SQLiteRowView SQLiteRows::at(std::size_t row) const {
    if (row >= rowCount_) throw std::out_of_range("row position past the rows");
    return (*this)[row];
}

// The index must be that of a text or blob cell. The upper 24 bits of the payload choose the byte
// block and the lower 40 give the offset in it, where the length comes first and the bytes follow.
std::string_view SQLiteRows::bytesAt(std::size_t index) const {
    const std::uint64_t payload = payloadAt(index);
    const std::string& block = blocks_[payload >> 40];
    std::size_t offset = payload & ((std::uint64_t{1} << 40) - 1);
    std::size_t length = 0;
    // Lowest seven bits first, and a byte below 0x80 ends the length: ac 02 gives 0x2c + (2 << 7)
    // = 44 + 256 = 300.
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(block[offset++]);
        length |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (byte < 0x80) break;
    }
    return {block.data() + offset, length};
}

// Returns the position to keep as the cell's payload. The length goes in front of the bytes, so
// the cell needs no field for it.
std::uint64_t SQLiteRows::storeBytes(const void* data, std::size_t size) {
    const std::size_t need = varintSize(size) + size;
    // A value is never split between blocks: when it does not fit, the rest of the last block
    // stays unused. New blocks ask for twice the capacity of the last one, from 256 bytes up to 64
    // MiB, and a value larger than that gets a block of its own size.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < need) {
        std::size_t capacity =
            blocks_.empty() ? firstByteBlock : std::min(blocks_.back().capacity() * 2, largestByteBlock);
        capacity = std::max(capacity, need);
        blocks_.emplace_back();
        blocks_.back().reserve(capacity);
    }
    std::string& block = blocks_.back();
    // Taken before anything is written, so it points at the length. Offset 300 in the third block
    // becomes (2 << 40) | 300.
    const std::uint64_t payload = (static_cast<std::uint64_t>(blocks_.size() - 1) << 40) | block.size();
    std::size_t length = size;
    while (length >= 0x80) {
        block.push_back(static_cast<char>((length & 0x7f) | 0x80));
        length >>= 7;
    }
    block.push_back(static_cast<char>(length));
    block.append(static_cast<const char*>(data), size);
    return payload;
}

// Each new block holds twice as many cells as the one before and is reserved in full, so growing
// never moves the cells already stored. types_ and payloads_ must grow together, since one index
// serves both.
void SQLiteRows::pushCell(SQLiteCellType type, std::uint64_t payload) {
    std::size_t offset;
    const std::size_t block = cellBlock(cellCount_, offset);
    if (block == types_.size()) {
        const std::size_t capacity = firstCellBlock << block;
        types_.emplace_back().reserve(capacity);
        payloads_.emplace_back().reserve(capacity);
    }
    types_[block].push_back(static_cast<std::uint8_t>(type));
    payloads_[block].push_back(payload);
    ++cellCount_;
}

// Overwrites a cell that already exists. If the old one had bytes, they stay in their block
// unused.
void SQLiteRows::putCell(std::size_t index, SQLiteCellType type, std::uint64_t payload) {
    std::size_t offset;
    const std::size_t block = cellBlock(index, offset);
    types_[block][offset] = static_cast<std::uint8_t>(type);
    payloads_[block][offset] = payload;
}

void SQLiteRows::appendNull() { pushCell(SQLiteCellType::null, 0); }

void SQLiteRows::appendInteger(std::int64_t number) {
    pushCell(SQLiteCellType::integer, static_cast<std::uint64_t>(number));
}

void SQLiteRows::appendReal(double number) {
    if (std::isnan(number)) return appendNull();  // as SQLiteValue::real: SQLite never stores NaN
    pushCell(SQLiteCellType::real, bitsOf(number));
}

void SQLiteRows::appendText(std::string_view text, SQLiteTextType type) {
    if (type == SQLiteTextType::integer) {
        // An integer such as "42" takes no byte storage this way, and its text can be written
        // again exactly.
        if (auto number = canonicalInteger(text)) return appendInteger(*number);
        return pushCell(SQLiteCellType::integerText, storeBytes(text.data(), text.size()));
    }
    if (type == SQLiteTextType::float_) {
        if (auto number = canonicalReal(text)) return appendReal(*number);
        return pushCell(SQLiteCellType::floatText, storeBytes(text.data(), text.size()));
    }
    pushCell(SQLiteCellType::text, storeBytes(text.data(), text.size()));
}

void SQLiteRows::appendBlob(std::span<const std::uint8_t> bytes) {
    pushCell(SQLiteCellType::blob, storeBytes(bytes.data(), bytes.size()));
}

void SQLiteRows::appendValue(const SQLiteValue& value) {
    switch (value.kind()) {
    case SQLiteValue::Kind::null:
        return appendNull();
    case SQLiteValue::Kind::blob:
        return appendBlob(value.blobValue());
    case SQLiteValue::Kind::text:
        return appendText(value.textValue(), value.textType());
    }
}

// A number's payload can be taken over as it is. The payload of text or a blob is a position in
// the source's blocks and means nothing here, so the bytes are stored again.
void SQLiteRows::appendStored(SQLiteCellType type, std::uint64_t payload, std::string_view bytes) {
    switch (type) {
    case SQLiteCellType::text:
    case SQLiteCellType::integerText:
    case SQLiteCellType::floatText:
    case SQLiteCellType::blob:
        return pushCell(type, storeBytes(bytes.data(), bytes.size()));
    default:
        return pushCell(type, payload);
    }
}

void SQLiteRows::appendCell(const SQLiteCell& cell) {
    const SQLiteCellType type = cell.type();
    const std::uint64_t payload = cell.rows_->payloadAt(cell.index_);
    if (cell.rows_ == this) {
        // The bytes may move while they are stored again.
        const std::string copy(cell.bytes());
        return appendStored(type, payload, copy);
    }
    appendStored(type, payload, cell.bytes());
}

// While all rows have the same length, only width_ is kept and a row's start is a multiplication.
// The first row of another length switches to a list of starts: after two rows of 3 cells, a row
// of 2 fills in 0 and 3, then adds 6. A row without cells counts as a row too.
void SQLiteRows::endRow() {
    const std::size_t length = cellCount_ - openRowStart_;
    if (rowCount_ == 0 && rowStarts_.empty()) {
        width_ = length;
    } else if (rowStarts_.empty() && length != width_) {
        rowStarts_.reserve(rowCount_ + 1);
        for (std::size_t row = 0; row < rowCount_; ++row) rowStarts_.push_back(row * width_);
    }
    // Once the list exists, every row adds its start, even one of the usual width.
    if (!rowStarts_.empty()) rowStarts_.push_back(openRowStart_);
    ++rowCount_;
    openRowStart_ = cellCount_;
}

void SQLiteRows::discardOpenRow() {
    // The open row's cells are the last ones; their bytes stay unused in their block.
    while (cellCount_ > openRowStart_) {
        --cellCount_;
        std::size_t offset;
        // Works on the lowered count, which is now the index of the last cell. Emptied blocks stay
        // in place, and pushCell fills them again.
        const std::size_t block = cellBlock(cellCount_, offset);
        types_[block].pop_back();
        payloads_[block].pop_back();
    }
}

// Cells already waiting in an open row become the front of this one, as endRow closes everything
// since the last row.
void SQLiteRows::push_back(const Row& row) {
    for (const SQLiteValue& value : row) appendValue(value);
    endRow();
}

void SQLiteRows::push_back(const SQLiteRowView& row) {
    for (std::size_t i = 0; i < row.size(); ++i) appendCell(row[i]);
    endRow();
}

void SQLiteRows::append(const SQLiteRows& other) {
    if (&other == this) {
        // Without the copy, the loop below would walk rows that it is itself adding to.
        const SQLiteRows copy = other;
        return append(copy);
    }
    for (const SQLiteRowView row : other) push_back(row);
}

void SQLiteRows::setCell(std::size_t row, std::size_t column, const SQLiteValue& value) {
    // The new value is appended as a cell of its own, then moved into place.
    const std::size_t index = rowStart(row) + column;
    // Rows may be open while a cell is replaced. The start is moved to the extra cell so that
    // discardOpenRow drops that one alone, and is then put back. The row and column must exist;
    // nothing here checks them.
    const std::size_t openStart = openRowStart_;
    appendValue(value);
    const std::size_t last = cellCount_ - 1;
    const SQLiteCellType type = typeAt(last);
    const std::uint64_t payload = payloadAt(last);
    openRowStart_ = last;
    discardOpenRow();
    openRowStart_ = openStart;
    putCell(index, type, payload);
}

// Closes the gaps in place. Only types and payloads move; the bytes of removed rows stay unused in
// their blocks. Cells of an open row are dropped as well.
void SQLiteRows::removeRows(const std::set<std::size_t>& positions) {
    // The set is ordered, so when its smallest position is past the last row, no row is affected.
    // The same order lets one iterator keep pace with the rows below.
    if (positions.empty() || *positions.begin() >= rowCount_) return;
    std::vector<std::size_t> starts;
    std::size_t written = 0, keptRows = 0;
    auto removed = positions.begin();
    for (std::size_t row = 0; row < rowCount_; ++row) {
        if (removed != positions.end() && *removed == row) {
            ++removed;
            continue;
        }
        const std::size_t start = rowStart(row), length = rowLength(row);
        // Collected aside, because the old starts are still needed to find the rows that follow.
        if (!rowStarts_.empty()) starts.push_back(written);
        // A cell never moves to a later index, so nothing is overwritten before it is read.
        // Removing the middle one of three rows of 2 moves cells 4 and 5 to 2 and 3, leaving
        // written at 4.
        for (std::size_t i = 0; i < length; ++i, ++written)
            if (written != start + i) putCell(written, typeAt(start + i), payloadAt(start + i));
        ++keptRows;
    }
    // Makes everything past the kept cells look like an open row, so that discardOpenRow cuts it
    // off.
    openRowStart_ = written;
    discardOpenRow();
    // Only blocks at the end can go: a cell's block follows from its index, so the earlier ones
    // must keep their places.
    while (!types_.empty() && types_.back().empty()) {
        types_.pop_back();
        payloads_.pop_back();
    }
    rowCount_ = keptRows;
    if (!rowStarts_.empty()) rowStarts_ = std::move(starts);
    // With no row left, the next row sets the width anew, as in a fresh object.
    if (rowCount_ == 0) {
        rowStarts_.clear();
        width_ = 0;
    }
}

// Copies the cells and their bytes, so the slice does not depend on these rows. Positions past the
// last row are left out.
SQLiteRows SQLiteRows::slice(std::size_t first, std::size_t count) const {
    SQLiteRows out;
    for (std::size_t row = first; row < first + count && row < rowCount_; ++row) out.push_back((*this)[row]);
    return out;
}

void SQLiteRows::clear() { *this = SQLiteRows(); }

// Empties the rows for refilling while keeping memory: cell blocks keep their capacity, and
// pushCell uses them again in order. Cells and views taken before no longer refer to valid data.
void SQLiteRows::clearKeepingBlocks() {
    for (auto& block : types_) block.clear();
    for (auto& block : payloads_) block.clear();
    // The last byte block is the largest: it alone stays.
    if (blocks_.size() > 1) blocks_.erase(blocks_.begin(), blocks_.end() - 1);
    if (!blocks_.empty()) blocks_.front().clear();
    rowStarts_.clear();
    // The open row goes too, and the zero width with no starts lets endRow take the next row as
    // the first.
    width_ = rowCount_ = cellCount_ = openRowStart_ = 0;
}

std::vector<SQLiteRows::Row> SQLiteRows::values() const {
    std::vector<Row> out;
    out.reserve(rowCount_);
    for (const SQLiteRowView row : *this) out.push_back(row.values());
    return out;
}

// Counts reserved room, not only what is filled, with bytes left unused by removed or replaced
// cells included. The bookkeeping of the block lists themselves is not counted.
std::size_t SQLiteRows::allocatedBytes() const {
    std::size_t bytes = rowStarts_.capacity() * sizeof(std::size_t);
    for (const auto& block : types_) bytes += block.capacity();
    for (const auto& block : payloads_) bytes += block.capacity() * sizeof(std::uint64_t);
    for (const auto& block : blocks_) bytes += block.capacity();
    return bytes;
}

// Compares cell by cell, so two sets can be equal although their blocks, or the way they keep row
// starts, differ.
bool operator==(const SQLiteRows& a, const SQLiteRows& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t row = 0; row < a.size(); ++row)
        if (!(a[row] == b[row])) return false;
    return true;
}

bool operator==(const SQLiteRows& a, const std::vector<SQLiteRows::Row>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t row = 0; row < b.size(); ++row)
        if (!(a[row] == b[row])) return false;
    return true;
}

}  // namespace cobblemere
