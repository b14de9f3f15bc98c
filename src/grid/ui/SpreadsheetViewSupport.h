#pragma once

// What the grid view's source files share: its measures, colours and event translations. Only
// the grid view's own files include it.
#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

#include "database/SQLiteValue.h"
#include "foundation/CMFormat.h"
#include "grid/SpreadsheetCopyText.h"
#include "grid/SpreadsheetKeyboardNavigation.h"
#include "grid/SpreadsheetLayout.h"
#include "grid/SpreadsheetSelection.h"
#include "platform/LocalizedString.h"
#include "platform/ui/Appearance.h"

namespace cobblemere::spreadsheetview {

using SelectionType = SpreadsheetSelection::SelectionType;

constexpr double kRowHeight = SpreadsheetLayout::rowHeight;
// Qt scroll bars hold ints: beyond this many points the bar maps the offset proportionally.
constexpr double kScrollBarLimit = 1 << 30;
// A copy gathers at most this many values; more is refused with a message before any work.
constexpr std::int64_t kCopyCellLimit = 1'000'000;
// Characters of a cell text that are laid out for painting; the rest is never visible.
constexpr std::size_t kPaintedTextLimit = 512;
// Half the side of the square around a handle's centre that a press picks it up in.
constexpr double kHandleHitRadius = 10;

inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A value's text as a cell draws it (and a screen reader reads it).
inline QString shownValueText(const SQLiteValue& value) {
    if (value.isNull()) return QString::fromStdString(localizedString("(NULL)"));
    if (value.isBlob()) return QString::fromStdString(value.displayText());
    return qText(CMFormat::oneLineText(spreadsheetTextPrefix(value.textValue(), kPaintedTextLimit)));
}

struct GridColours {
    QColor background, gray5, gray3, border, nullText, label, selection;
};

inline GridColours coloursFor(const QPalette& palette) {
    const bool dark = Appearance::styleOf(palette) == InterfaceStyle::dark;
    GridColours c;
    c.background = Appearance::systemBackgroundColor(palette);
    c.gray5 = dark ? QColor(44, 44, 46) : QColor(229, 229, 234);
    c.gray3 = dark ? QColor(72, 72, 74) : QColor(199, 199, 204);
    c.border = QColor(170, 170, 170);
    c.nullText = QColor(170, 170, 170);
    c.label = palette.color(QPalette::WindowText);
    c.selection = palette.color(QPalette::Highlight);
    return c;
}

inline std::uint64_t modifierFlags(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= spreadsheetShiftModifier;
    // Command is Ctrl on Linux; the Meta key stands for Control.
    if (modifiers & Qt::ControlModifier) flags |= spreadsheetCommandModifier;
    if (modifiers & Qt::MetaModifier) flags |= spreadsheetControlModifier;
    if (modifiers & Qt::AltModifier) flags |= spreadsheetOptionModifier;
    return flags;
}

inline std::optional<int> arrowKeyCode(int key) {
    switch (key) {
    case Qt::Key_Right:
        return static_cast<int>(SpreadsheetArrowKey::right);
    case Qt::Key_Left:
        return static_cast<int>(SpreadsheetArrowKey::left);
    case Qt::Key_Down:
        return static_cast<int>(SpreadsheetArrowKey::down);
    case Qt::Key_Up:
        return static_cast<int>(SpreadsheetArrowKey::up);
    default:
        return std::nullopt;
    }
}

inline std::optional<SpreadsheetSelection> toDataCoordinates(const std::optional<SpreadsheetSelection>& selection) {
    if (!selection) return std::nullopt;
    SpreadsheetSelection converted = *selection;
    converted.beginIndexPath.item -= 1;
    converted.endIndexPath.item -= 1;
    return converted;
}

}  // namespace cobblemere::spreadsheetview
