#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <string>

#include "foundation/CMColor.h"
#include "foundation/preferences/CMTextAppearance.h"

namespace cobblemere {

// One row of the theme editor: what the row shows.
struct ThemeDetailCellItem {
    std::string title;
    CMColor color;
    CMFont font;
    CMColor backgroundColor;
    bool isSettingBackgroundItem = false;
    friend bool operator==(const ThemeDetailCellItem&, const ThemeDetailCellItem&) = default;
};

// A colour row: the title in the theme's font and the row's colour on the theme's background
// (the background row: the title in the label colour), beside a 60×24 swatch of the colour.
class ThemeDetailColorCellContentView : public QWidget {
    Q_OBJECT
public:
    explicit ThemeDetailColorCellContentView(QWidget* parent = nullptr);
    const ThemeDetailCellItem& item() const { return item_; }
    // An item equal to the shown one changes nothing.
    void setItem(const ThemeDetailCellItem& item);
    QLabel* titleLabel() const { return title_; }
    QWidget* swatch() const { return swatch_; }
    // How often the shown item was applied (an equal item is not).
    int applyCount() const { return applyCount_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeDetailCellItem item_;
    QLabel* title_;
    QWidget* swatch_;
    bool hasItem_ = false;
    int applyCount_ = 0;
};

// The name row: a field whose committed text, cut to 24 user-perceived characters, is reported
// when it is not empty, "light" or "dark"; otherwise the shown name comes back.
class ThemeDetailNameCellContentView : public QWidget {
    Q_OBJECT
public:
    explicit ThemeDetailNameCellContentView(QWidget* parent = nullptr);
    void setName(const std::string& name);
    QLineEdit* textField() const { return field_; }
    std::function<void(const std::string&)> themeNameDidChange;

    // The first `count` user-perceived characters of the text.
    static QString leadingCharacters(const QString& text, int count);

private:
    void commitName();
    QLabel* title_;
    QLineEdit* field_;
    std::string name_;
};

}  // namespace cobblemere
