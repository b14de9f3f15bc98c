#pragma once

#include <QLabel>
#include <QWidget>

namespace cobblemere {

// A form row: a title, a grey one-line detail value on the trailing side and a disclosure
// indicator.
class CMLabelDetailTableViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "Label Detail Cell";

    explicit CMLabelDetailTableViewCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* detailLabel() const { return detailLabel_; }

private:
    void setUp();

    QLabel* titleLabel_ = nullptr;
    QLabel* detailLabel_ = nullptr;
};

}  // namespace cobblemere
