#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <string>

#include <QLineEdit>

namespace cobblemere {

class BarButtonItem;

// What a screen shows in the navigation bar while it is on top: a title, bar buttons on either
// side and an optional search field. Containers redraw the bar when changed() is emitted.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(QObject* parent = nullptr) : QObject(parent) {}
    ~NavigationItem() override;

    // Empty means: show the screen's own title.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    const QList<BarButtonItem*>& leftBarButtonItems() const { return left_; }
    const QList<BarButtonItem*>& rightBarButtonItems() const { return right_; }
    BarButtonItem* leftBarButtonItem() const { return left_.isEmpty() ? nullptr : left_.first(); }
    BarButtonItem* rightBarButtonItem() const { return right_.isEmpty() ? nullptr : right_.first(); }
    void setLeftBarButtonItem(BarButtonItem* item);
    void setRightBarButtonItem(BarButtonItem* item);
    void setLeftBarButtonItems(QList<BarButtonItem*> items);
    void setRightBarButtonItems(QList<BarButtonItem*> items);

    // Left items normally replace the back button; with this set they stand beside it.
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool value);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool value);

    // The search field shown under the bar; created on first request, owned by the item.
    QLineEdit* searchField() const { return search_; }
    QLineEdit* installSearchField();

signals:
    void changed();

private:
    std::string title_;
    QList<BarButtonItem*> left_;
    QList<BarButtonItem*> right_;
    bool supplementBack_ = false;
    bool hidesBack_ = false;
    QPointer<QLineEdit> search_;
};

}  // namespace cobblemere
