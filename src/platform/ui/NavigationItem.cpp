/*
 * Stores what a screen wants in the bar and emits changed() after each setter, without comparing
 * values, so setting an equal value also causes a redraw. The single-button setters go through the
 * list setters and thus emit once. Buttons are held as plain pointers and not deleted here.
 */
#include "platform/ui/NavigationItem.h"

#include <QLineEdit>
#include <QShortcut>

#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"

namespace cobblemere {

NavigationItem::~NavigationItem() {
    // A bar showing the field is its parent and may have deleted it already; the weak pointer is
    // then null.
    if (search_) search_->deleteLater();
}

void NavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    emit changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem* item) {
    // Null empties the side instead of storing a null button.
    setLeftBarButtonItems(item ? QList<BarButtonItem*>{item} : QList<BarButtonItem*>{});
}

void NavigationItem::setRightBarButtonItem(BarButtonItem* item) {
    setRightBarButtonItems(item ? QList<BarButtonItem*>{item} : QList<BarButtonItem*>{});
}

void NavigationItem::setLeftBarButtonItems(QList<BarButtonItem*> items) {
    left_ = std::move(items);
    emit changed();
}

void NavigationItem::setRightBarButtonItems(QList<BarButtonItem*> items) {
    right_ = std::move(items);
    emit changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool value) {
    supplementBack_ = value;
    emit changed();
}

void NavigationItem::setHidesBackButton(bool value) {
    hidesBack_ = value;
    emit changed();
}

QLineEdit* NavigationItem::installSearchField() {
    if (!search_) {
        // Parentless until a bar shows it; the item deletes it with itself.
        search_ = new QLineEdit();
        search_->setPlaceholderText(QString::fromStdString(localizedString("Search")));
        search_->setAccessibleName(QString::fromStdString(localizedString("Search")));
        search_->setClearButtonEnabled(true);
        // Escape takes back what was typed; it never closes the screen around the field.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), search_);
        escape->setContext(Qt::WidgetShortcut);
        connect(escape, &QShortcut::activated, search_, &QLineEdit::clear);
        // Only the call that creates the field signals; later calls just return it.
        emit changed();
    }
    return search_;
}

}  // namespace cobblemere
