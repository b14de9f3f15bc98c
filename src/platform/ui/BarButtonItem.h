#pragma once

#include <QAction>
#include <functional>
#include <string>

namespace cobblemere {

// A button of a navigation bar or toolbar. System items carry their standard title (and
// shortcut, where the desktop has one); the handler runs when the button is triggered.
class BarButtonItem : public QAction {
    Q_OBJECT
public:
    enum class SystemItem { done, cancel, save, add, edit, action, trash, refresh, flexibleSpace, fixedSpace };
    enum class Style { plain, done };

    BarButtonItem(const std::string& title, std::function<void()> handler, QObject* parent = nullptr);
    BarButtonItem(SystemItem item, std::function<void()> handler, QObject* parent = nullptr);

    std::string title() const { return text().toStdString(); }
    void setTitle(const std::string& title) { setText(QString::fromStdString(title)); }
    bool isSpace() const { return systemItem_ == SystemItem::flexibleSpace || systemItem_ == SystemItem::fixedSpace; }
    bool isSystemItem() const { return isSystem_; }
    SystemItem systemItem() const { return systemItem_; }
    Style style() const { return style_; }
    void setStyle(Style style) { style_ = style; }
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // What a screen reader calls the button: set for a symbol or icon title, else the title.
    std::string accessibleName() const;
    void setAccessibleName(const std::string& name);
    // The control that shows the item now (its button, else the one a toolbar made for it);
    // what a menu or popover it opens hangs from. Nothing when the item is not shown.
    QWidget* shownWidget() const;

private:
    std::function<void()> handler_;
    SystemItem systemItem_ = SystemItem::done;
    bool isSystem_ = false;
    Style style_ = Style::plain;
    std::string accessibleName_;
};

}  // namespace cobblemere
