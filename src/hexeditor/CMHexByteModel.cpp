/*
 * Keeps an editable byte sequence as a list of pieces, each pointing into either the immutable
 * loaded buffer or the append buffer added_. Edits share one path: splitAt makes piece boundaries
 * at the edit, the list is changed there, and mergeAround joins what continues and refreshes the
 * running totals in ends_ and count_. Reads go through locate, which searches ends_, so the totals
 * must match the pieces before any lookup. No piece has length zero, and pieces do not share bytes
 * of added_, which lets an edited byte be changed in place. The selection bounds and the editing
 * position are item numbers kept beside the pieces.
 */
#include "hexeditor/CMHexByteModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cobblemere {

namespace {

// Empty pieces are kept: "41  42" with two spaces gives "41", "" and "42", and an empty text gives
// one empty piece. The hex readers depend on this, because an empty piece is not a byte.
std::vector<std::string_view> splitAtSpaces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        auto space = text.find(' ', start);
        if (space == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, space - start));
        start = space + 1;
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Starts with an empty buffer rather than a null pointer, since pieceData and element dereference
// loaded_ without a check.
CMHexByteModel::CMHexByteModel() : loaded_(std::make_shared<const Bytes>()) {}

// ---- pieces

const std::uint8_t* CMHexByteModel::pieceData(const Piece& p) const {
    // The pointer into added_ is good only until that buffer next grows, so it must not be held
    // across an edit. Pieces store offsets for the same reason.
    return (p.added ? added_.data() : loaded_->data()) + p.start;
}

// Rebuilds the totals from index from onward and trusts the entries before it, so from must not
// exceed the first changed piece. It may equal the number of pieces, in which case only count_ is
// set, from the last total.
void CMHexByteModel::recomputeEnds(std::size_t from) {
    ends_.resize(pieces_.size());
    std::int64_t end = from == 0 ? 0 : ends_[from - 1];
    for (std::size_t i = from; i < pieces_.size(); ++i) {
        end += pieces_[i].length;
        ends_[i] = end;
    }
    count_ = end;
}

CMHexByteModel::Location CMHexByteModel::locate(std::int64_t item) const {
    // Finds the first piece whose end lies beyond item. With ends 4 and 6, item 4 gives piece 1 at
    // offset 0, and item 6 gives index 2, one past the last piece. Callers that read a byte must
    // therefore pass an item below count_.
    auto it = std::upper_bound(ends_.begin(), ends_.end(), item);
    auto piece = static_cast<std::size_t>(it - ends_.begin());
    std::int64_t start = piece == 0 ? 0 : ends_[piece - 1];
    return {piece, item - start};
}

std::size_t CMHexByteModel::splitAt(std::int64_t item) {
    if (item >= count_) return pieces_.size();
    auto [i, offset] = locate(item);
    if (offset == 0) return i;
    Piece tail = pieces_[i];
    tail.start += offset;
    tail.length -= offset;
    // The tail's loaded position moves along with its start, so each of its bytes still finds the
    // loaded value it replaced.
    if (tail.loadedStart >= 0) tail.loadedStart += offset;
    pieces_[i].length = offset;
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
    // Keeps ends_ in step without a full rebuild: splitting a single piece of 10 at item 4 turns
    // the ends from 10 into 4 and 10, and count_ does not change.
    ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(i), item);
    return i + 1;
}

void CMHexByteModel::mergeAround(std::size_t i) {
    // Two pieces join only if they are adjacent in the same buffer and, when they replace loaded
    // bytes, adjacent there too. Otherwise loadedStart plus offset would give wrong original
    // values. Typing over items 5 and 6 in turn yields one piece of length 2 with loadedStart 5.
    auto joins = [](const Piece& a, const Piece& b) {
        if (a.added != b.added || a.start + a.length != b.start) return false;
        if ((a.loadedStart < 0) != (b.loadedStart < 0)) return false;
        return a.loadedStart < 0 || a.loadedStart + a.length == b.loadedStart;
    };
    std::size_t first = i;
    // The right neighbour goes first because erasing it leaves index i valid for the check on the
    // left. In between, ends_ is out of date, and the closing recomputeEnds mends it.
    if (i + 1 < pieces_.size() && joins(pieces_[i], pieces_[i + 1])) {
        pieces_[i].length += pieces_[i + 1].length;
        pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    if (i > 0 && i < pieces_.size() && joins(pieces_[i - 1], pieces_[i])) {
        pieces_[i - 1].length += pieces_[i].length;
        pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
        first = i - 1;
    }
    recomputeEnds(std::min(first, pieces_.size()));
}

void CMHexByteModel::insertRun(std::int64_t item, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    auto start = static_cast<std::int64_t>(added_.size());
    // Bytes are only appended here, so the offsets held by existing pieces stay correct. Erasing
    // pieces does not shrink this buffer; replaceBytes empties it.
    added_.insert(added_.end(), bytes.begin(), bytes.end());
    std::size_t at = splitAt(item);
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(at),
                   Piece{true, start, static_cast<std::int64_t>(bytes.size()), -1});
    recomputeEnds(at);
    mergeAround(at);
}

void CMHexByteModel::eraseRange(std::int64_t from, std::int64_t to) {
    if (from >= to) return;
    // The lower bound is split first: the second split happens at or after index a and cannot
    // shift it. In the reverse order, splitting at from could make b one too small.
    std::size_t a = splitAt(from);
    std::size_t b = splitAt(to);
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(a), pieces_.begin() + static_cast<std::ptrdiff_t>(b));
    recomputeEnds(a);
    // The pieces on both sides of the gap may continue each other. Deleting a byte that was
    // inserted into loaded data leaves the two loaded halves adjacent, and they become one piece
    // again. When the end was erased, there is no piece at a to join.
    if (a < pieces_.size()) mergeAround(a);
}

// ---- reading

CMHexByteModel::Bytes CMHexByteModel::editedData() const {
    Bytes out(static_cast<std::size_t>(count_));
    std::size_t at = 0;
    for (const auto& p : pieces_) {
        std::memcpy(out.data() + at, pieceData(p), static_cast<std::size_t>(p.length));
        at += static_cast<std::size_t>(p.length);
    }
    return out;
}

std::uint8_t CMHexByteModel::shownByte(std::int64_t item) const {
    auto [i, offset] = locate(item);
    return pieceData(pieces_[i])[offset];
}

// Inserted bytes count as edited just like overwritten ones, since both live in the added buffer.
bool CMHexByteModel::isEdited(std::int64_t item) const { return pieces_[locate(item).piece].added; }

CMHexDataElement CMHexByteModel::element(std::int64_t item) const {
    auto [i, offset] = locate(item);
    const Piece& p = pieces_[i];
    std::uint8_t shown = pieceData(p)[offset];
    CMHexDataElement e;
    if (!p.added)
        e.originalValue = shown;
    else {
        // An overwritten byte carries both values, while an inserted one has loadedStart -1 and
        // gets an edited value only.
        if (p.loadedStart >= 0) e.originalValue = (*loaded_)[static_cast<std::size_t>(p.loadedStart + offset)];
        e.editedValue = shown;
    }
    e.asciiCharacter = hexCharacterForByte(shown);
    return e;
}

void CMHexByteModel::visitRuns(std::int64_t from, std::int64_t to,
                               const std::function<void(std::span<const std::uint8_t>, bool)>& visit) const {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, count_);
    if (from >= to) return;
    auto [i, offset] = locate(from);
    std::int64_t item = from;
    // Only the first piece can start in its middle, so offset returns to 0 afterwards. With two
    // pieces of 4 bytes, items 2 to 7 are visited as runs of 2 and 3. The spans point into the
    // model's buffers and must not be kept past an edit.
    for (; i < pieces_.size() && item < to; ++i, offset = 0) {
        const Piece& p = pieces_[i];
        std::int64_t n = std::min(p.length - offset, to - item);
        visit(std::span<const std::uint8_t>(pieceData(p) + offset, static_cast<std::size_t>(n)), p.added);
        item += n;
    }
}

// ---- editing

void CMHexByteModel::replaceBytes(std::span<const std::uint8_t> bytes) {
    replaceBytes(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
}

void CMHexByteModel::replaceBytes(SharedBytes bytes) {
    // A null pointer is replaced by an empty buffer to keep loaded_ dereferenceable.
    loaded_ = bytes ? std::move(bytes) : std::make_shared<const Bytes>();
    added_.clear();
    added_.shrink_to_fit();
    pieces_.clear();
    // Empty data gets no piece at all, which keeps zero-length pieces out of the list.
    if (!loaded_->empty()) pieces_.push_back(Piece{false, 0, static_cast<std::int64_t>(loaded_->size()), -1});
    recomputeEnds(0);
    clearSelection();
    editingItem.reset();
}

bool CMHexByteModel::overwrite(std::int64_t item, std::uint8_t byte) {
    if (item < 0 || item >= count_) return false;
    auto [i, offset] = locate(item);
    Piece p = pieces_[i];
    if (pieceData(p)[offset] == byte) return false;
    // Position of the loaded byte beneath item, or -1 for an inserted byte, which has none.
    std::int64_t loadedAt = p.added ? (p.loadedStart >= 0 ? p.loadedStart + offset : -1) : p.start + offset;
    // A byte already in the added buffer is changed in place, with no split, unless the new value
    // equals the loaded one and the edit has to vanish.
    if (p.added && (loadedAt < 0 || (*loaded_)[static_cast<std::size_t>(loadedAt)] != byte)) {
        added_[static_cast<std::size_t>(p.start + offset)] = byte;  // an edit edited again
        return true;
    }
    // Isolates the byte as a piece of its own. The second split comes after index at, so at stays
    // valid.
    std::size_t at = splitAt(item);
    splitAt(item + 1);
    if (loadedAt >= 0 && (*loaded_)[static_cast<std::size_t>(loadedAt)] == byte) {
        pieces_[at] = Piece{false, loadedAt, 1, -1};  // the loaded value written back: no edit
    } else {
        added_.push_back(byte);
        pieces_[at] = Piece{true, static_cast<std::int64_t>(added_.size()) - 1, 1, loadedAt};
    }
    // Restoring the only edit in loaded bytes 41 42 43 leaves three loaded pieces of length 1, and
    // this joins them back into one.
    mergeAround(at);
    return true;
}

bool CMHexByteModel::insert(std::int64_t item, std::uint8_t byte) {
    if (item < 0 || item > count_) return false;
    insertRun(item, std::span<const std::uint8_t>(&byte, 1));
    // An editing position at item or later moves up by one, because its byte did.
    if (editingItem && *editingItem >= item) ++*editingItem;
    return true;
}

bool CMHexByteModel::deleteBackward(std::int64_t item) {
    if (item < 1 || item > count_) return false;
    eraseRange(item - 1, item);
    // A position on the deleted byte itself, item - 1, keeps its number and so lands on the byte
    // that followed.
    if (editingItem && *editingItem >= item) --*editingItem;
    return true;
}

// ---- selection

bool CMHexByteModel::setBeginOfSelection(std::int64_t item) {
    if (item < 0 || item >= count_) return false;
    beginOfSelection = item;
    return true;
}

bool CMHexByteModel::setEndOfSelection(std::int64_t item) {
    if (item < 0 || item >= count_) return false;
    endOfSelection = item;
    return true;
}

bool CMHexByteModel::selectAll() {
    if (count_ == 0) return false;
    beginOfSelection = 0;
    endOfSelection = count_ - 1;
    return true;
}

void CMHexByteModel::clearSelection() {
    beginOfSelection.reset();
    endOfSelection.reset();
}

std::optional<CMHexByteModel::SelectionRange> CMHexByteModel::selection() const {
    if (!beginOfSelection && !endOfSelection) return std::nullopt;
    // The bounds are not swapped: begin 7 with end 3 makes an empty range, which copy and delete
    // refuse.
    std::int64_t lower = beginOfSelection ? *beginOfSelection : *endOfSelection;
    std::int64_t upper = endOfSelection ? *endOfSelection : *beginOfSelection;
    return SelectionRange{lower, upper};
}

bool CMHexByteModel::isInSelection(std::int64_t item) const {
    auto s = selection();
    return s && s->lower <= item && item <= s->upper;
}

std::optional<std::string> CMHexByteModel::copySelection(Column column) const {
    auto s = selection();
    // The bounds are public and deleteBackward does not adjust them, so they are checked against
    // count_ before use.
    if (!s || s->isEmpty() || s->lower < 0 || s->upper >= count_) return std::nullopt;
    std::string out;
    static constexpr char digits[] = "0123456789ABCDEF";
    if (column == Column::hex) out.reserve(static_cast<std::size_t>(s->upper - s->lower + 1) * 3);
    visitRuns(s->lower, s->upper + 1, [&](std::span<const std::uint8_t> run, bool) {
        for (std::uint8_t b : run) {
            if (column == Column::hex) {
                // Testing the whole output, not the current run, also puts the space between bytes
                // of different runs: 4F from one piece and 0A from the next give "4F 0A".
                if (!out.empty()) out += ' ';
                out += digits[b >> 4];
                out += digits[b & 0x0F];
            } else {
                out += hexShownCharacter(b);
            }
        }
    });
    return out;
}

bool CMHexByteModel::deleteSelection() {
    auto s = selection();
    if (!s || s->isEmpty() || s->lower < 0 || s->upper >= count_) return false;
    eraseRange(s->lower, s->upper + 1);
    clearSelection();
    editingItem.reset();
    return true;
}

bool CMHexByteModel::paste(std::string_view text, Column column, std::int64_t item) {
    if (text.empty()) return false;
    // The text is converted before anything is erased, so unreadable input leaves the selected
    // bytes in place.
    Bytes bytes = column == Column::hex ? readHexText(text) : Bytes(text.begin(), text.end());
    if (bytes.empty()) return false;
    auto s = selection();
    if (s && !s->isEmpty() && s->lower >= 0 && s->upper < count_) {
        eraseRange(s->lower, s->upper + 1);
        // After the erase, lower is at most count_, so the insertion also works when the selection
        // reached the last byte.
        insertRun(s->lower, bytes);
        clearSelection();
        editingItem.reset();
        return true;
    }
    if (item < 0 || item > count_) return false;
    insertRun(item, bytes);
    if (editingItem && *editingItem >= item) *editingItem += static_cast<std::int64_t>(bytes.size());
    return true;
}

// ---- text

std::optional<std::uint8_t> CMHexByteModel::readHexByte(std::string_view text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    int value = 0;
    for (char c : text) {
        int digit = hexDigit(c);
        if (digit < 0) return std::nullopt;
        // "4f" gives 4 * 16 + 15 = 79; two digits reach at most 255, so the cast loses nothing.
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

CMHexByteModel::Bytes CMHexByteModel::readHexText(std::string_view text) {
    Bytes out;
    for (auto piece : splitAtSpaces(text)) {
        auto b = readHexByte(piece);
        // Bytes read so far are kept: "41 4 zz 42" yields 0x41 and 0x04. A double space ends the
        // reading too, through its empty piece.
        if (!b) break;
        out.push_back(*b);
    }
    return out;
}

bool CMHexByteModel::isHexPasteText(std::string_view text) {
    if (text.empty()) return false;
    // The first 14 characters (UTF-8 aware: a multi-byte character is one).
    std::size_t end = 0;
    // For two-digit pairs the cut falls cleanly after the fifth one: five pairs and four spaces
    // are 14 characters.
    for (int n = 0; n < 14 && end < text.size(); ++n) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    for (auto piece : splitAtSpaces(text.substr(0, end)))
        if (!readHexByte(piece)) return false;
    return true;
}

std::string CMHexByteModel::lineOffsetText(std::int64_t line, std::int64_t bytesPerLine) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(line * bytesPerLine));
    return buffer;
}

}  // namespace cobblemere
