#pragma once

#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;

namespace cobblemere {

// Plays one audio or video file: the picture (for video), Play/Pause, a position slider and the
// time played of the whole. A file the player cannot read shows the player's reason instead.
class MediaPreviewView : public QWidget {
    Q_OBJECT
public:
    MediaPreviewView(const QString& path, bool video, QWidget* parent = nullptr);

    QMediaPlayer* player() const { return player_; }
    // The length the player found, 0 until it knows.
    qint64 durationMilliseconds() const;

signals:
    // The player gave up on the file, with its reason.
    void failed(const QString& reason);

private:
    void showTimes();

    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* times_ = nullptr;
};

// "m:ss" of a time in milliseconds ("h:mm:ss" from an hour on).
QString mediaTimeText(qint64 milliseconds);

}  // namespace cobblemere
