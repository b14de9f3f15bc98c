#include "hexeditor/CMHexByteModel.h"

#include <cstdio>

namespace cobblemere {

namespace {

// One piece of hex text as an unsigned byte: an optional sign, then hex digits.
std::optional<std::uint8_t> readHexByte(std::string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece[0] == '+' || piece[0] == '-')) {
        negative = piece[0] == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : piece) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 255) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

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

}  // namespace

void CMHexByteModel::replaceBytes(std::span<const std::uint8_t> bytes) { replaceElements(loadedHexDataElements(bytes)); }

void CMHexByteModel::replaceElements(std::vector<CMHexDataElement> elements) {
    elements_ = std::move(elements);
    clearSelection();
    editingItem.reset();
}

bool CMHexByteModel::overwrite(std::int64_t item, std::uint8_t byte) {
    if (item < 0 || item >= count()) return false;
    auto& e = elements_[static_cast<std::size_t>(item)];
    if (e.shownByte() == byte) return false;
    e.setByte(byte);
    return true;
}

bool CMHexByteModel::insert(std::int64_t item, CMHexDataElement element) {
    if (item < 0 || item > count()) return false;
    if (!element.originalValue && !element.editedValue) return false;  // such an element has no byte
    element.updateAsciiCharacter();
    elements_.insert(elements_.begin() + item, std::move(element));
    if (editingItem && *editingItem >= item) ++*editingItem;
    return true;
}

bool CMHexByteModel::deleteBackward(std::int64_t item) {
    if (item < 1 || item > count()) return false;
    elements_.erase(elements_.begin() + (item - 1));
    if (editingItem && *editingItem >= item) --*editingItem;
    return true;
}

bool CMHexByteModel::setBeginOfSelection(std::int64_t item) {
    if (item < 0 || item >= count()) return false;
    beginOfSelection = item;
    return true;
}

bool CMHexByteModel::setEndOfSelection(std::int64_t item) {
    if (item < 0 || item >= count()) return false;
    endOfSelection = item;
    return true;
}

bool CMHexByteModel::selectAll() {
    if (elements_.empty()) return false;
    beginOfSelection = 0;
    endOfSelection = count() - 1;
    return true;
}

void CMHexByteModel::clearSelection() {
    beginOfSelection.reset();
    endOfSelection.reset();
}

std::optional<CMHexByteModel::SelectionRange> CMHexByteModel::selection() const {
    if (!beginOfSelection && !endOfSelection) return std::nullopt;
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
    if (!s || s->isEmpty() || s->lower < 0 || s->upper >= count()) return std::nullopt;
    std::string out;
    for (std::int64_t i = s->lower; i <= s->upper; ++i) {
        std::uint8_t b = elements_[static_cast<std::size_t>(i)].shownByte();
        if (column == Column::hex) {
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X", b);
            if (i != s->lower) out += ' ';
            out += pair;
        } else {
            if (b >= 0x80) return std::string();
            out += static_cast<char>(b);
        }
    }
    return out;
}

bool CMHexByteModel::deleteSelection() {
    auto s = selection();
    if (!s || s->isEmpty() || s->lower < 0 || s->upper >= count()) return false;
    elements_.erase(elements_.begin() + s->lower, elements_.begin() + s->upper + 1);
    clearSelection();
    editingItem.reset();
    return true;
}

bool CMHexByteModel::paste(std::string_view text, Column column, std::int64_t item) {
    if (text.empty()) return false;
    std::vector<std::uint8_t> bytes = column == Column::hex ? readHexText(text)
                                                            : std::vector<std::uint8_t>(text.begin(), text.end());
    if (bytes.empty()) return false;
    auto added = insertedHexDataElements(bytes);
    auto s = selection();
    if (s && !s->isEmpty() && s->lower >= 0 && s->upper < count()) {
        elements_.erase(elements_.begin() + s->lower, elements_.begin() + s->upper + 1);
        elements_.insert(elements_.begin() + s->lower, added.begin(), added.end());
        clearSelection();
        editingItem.reset();
        return true;
    }
    if (item < 0 || item > count()) return false;
    elements_.insert(elements_.begin() + item, added.begin(), added.end());
    if (editingItem && *editingItem >= item) *editingItem += static_cast<std::int64_t>(added.size());
    return true;
}

std::vector<std::uint8_t> CMHexByteModel::readHexText(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (auto piece : splitAtSpaces(text)) {
        auto b = readHexByte(piece);
        if (!b) break;
        out.push_back(*b);
    }
    return out;
}

bool CMHexByteModel::isHexPasteText(std::string_view text) {
    if (text.empty()) return false;
    // The first 14 characters (UTF-8 aware: a multi-byte character is one).
    std::size_t end = 0;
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
