#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

class QLabel;

namespace cobblemere {

// A spinner with a text label covering a host view. While shown, the host's other content takes
// no input. Shows and hides are counted per host: the overlay stays until every show has been
// matched by a hide, so two runs on one screen keep it up until the last one ends.
class ProgressHUD : public QWidget {
    Q_OBJECT
public:
    static void show(QWidget* host, const std::string& text);
    static void hide(QWidget* host);
    // The overlay on the host, or nullptr when none is shown.
    static ProgressHUD* of(const QWidget* host);

    std::string text() const;
    int showCount() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ProgressHUD(QWidget* host);
    void cover();
    void setInteractionBlocked(bool blocked);

    QLabel* label_;
    int count_ = 0;
    QList<QPointer<QWidget>> disabled_;
    QPointer<QWidget> focusBefore_;  // the keyboard goes back there when the overlay goes
};

}  // namespace cobblemere
