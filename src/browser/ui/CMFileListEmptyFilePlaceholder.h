#pragma once

#include <QWidget>

class QLabel;

namespace cobblemere {

// What an empty top-level list shows under its rows: a title and a detail line.
class CMFileListEmptyFilePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit CMFileListEmptyFilePlaceholder(QWidget* parent = nullptr);
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* detialLabel() const { return detialLabel_; }

private:
    QLabel* titleLabel_;
    QLabel* detialLabel_;
};

}  // namespace cobblemere
