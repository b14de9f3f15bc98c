#pragma once

#include <QWidget>
#include <string>

class QButtonGroup;
class QHBoxLayout;

namespace cobblemere {

// A row of exclusive text buttons, one of them selected. valueChanged is emitted when the
// user selects another segment, not for setSelectedSegmentIndex.
class CMSegmentedControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int noSegment = -1;

    explicit CMSegmentedControl(QWidget* parent = nullptr);

    int numberOfSegments() const;
    void insertSegment(const std::string& title, int index);
    void removeAllSegments();
    std::string titleForSegment(int index) const;

    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);

    // What a click on a segment does.
    void userSelect(int index);

signals:
    void valueChanged();

private:
    void rebuildIds();

    QButtonGroup* group_;
    QHBoxLayout* layout_;
    int selected_ = noSegment;
};

}  // namespace cobblemere
