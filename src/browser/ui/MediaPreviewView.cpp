/*
 * Builds a small player whose controls follow the media player's signals. The player holds the
 * real state: the button text, slider range and time label are updated when it reports a change,
 * while clicks and slider moves are sent back to it. Slider and player therefore drive each other,
 * and a tolerance in the slider's handler keeps that from becoming a loop. The source is set last,
 * once the handlers are connected.
 */
#include "browser/ui/MediaPreviewView.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

QString text(const char* key) { return QString::fromStdString(localizedString(key)); }

}  // namespace

// Fractions of a second are dropped and negative times count as zero. For example, 65999 ms is 65
// s and gives "1:05", while 3725000 ms is 3725 s and gives "1:02:05".
QString mediaTimeText(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0) return QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    return QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

MediaPreviewView::MediaPreviewView(const QString& path, bool video, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    // In Qt 6 a player without an audio output plays silently, for video as well.
    player_->setAudioOutput(audio_);
    if (video) {
        auto* picture = new QVideoWidget(this);
        picture->setAccessibleName(text("Video"));
        player_->setVideoOutput(picture);
        layout->addWidget(picture, 1);
    } else {
        layout->addStretch(1);
    }

    auto* controls = new QHBoxLayout;
    playButton_ = new QPushButton(text("Play"), this);
    playButton_->setEnabled(false);  // until the player has read the file
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(text("Position"));
    slider_->setRange(0, 0);  // until the player knows the length
    slider_->setEnabled(false);
    times_ = new QLabel(this);
    times_->setAccessibleName(text("Time"));
    controls->addWidget(playButton_);
    controls->addWidget(slider_, 1);
    controls->addWidget(times_);
    layout->addLayout(controls);
    // With the stretch added above, this centres the controls vertically when there is no picture.
    if (!video) layout->addStretch(1);

    connect(playButton_, &QPushButton::clicked, this, [this] {
        if (player_->playbackState() == QMediaPlayer::PlayingState) {
            player_->pause();
        } else {
            // Played to its end: the next Play starts again from the beginning.
            if (player_->mediaStatus() == QMediaPlayer::EndOfMedia) player_->setPosition(0);
            player_->play();
        }
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        playButton_->setText(text(state == QMediaPlayer::PlayingState ? "Pause" : "Play"));
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // Slider values are int while the duration is 64-bit, so longer media is capped at the
        // largest int.
        slider_->setRange(0, static_cast<int>(std::min<qint64>(duration, std::numeric_limits<int>::max())));
        slider_->setEnabled(duration > 0);
        showTimes();
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) playButton_->setEnabled(true);
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user holds the handle, playback must not pull it away.
        if (!slider_->isSliderDown()) slider_->setValue(static_cast<int>(position));
        showTimes();
    });
    // Dragging and clicking on the slider move the player.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // setValue() from the position handler arrives here too. At position 1000 a slider value
        // of 1000 differs by 0 and is ignored, but a click at 5000 differs by 4000 and seeks.
        // Without the tolerance, ordinary playback would keep seeking to itself.
        if (std::abs(value - player_->position()) > 50) player_->setPosition(value);
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& reason) {
        playButton_->setEnabled(false);
        slider_->setRange(0, 0);  // until the player knows the length
    slider_->setEnabled(false);
        // Emitted after the controls are disabled, so a listener finds the view already inactive.
        emit failed(reason);
    });
    // Nothing is loaded yet, so the label starts as "0:00 / 0:00" instead of empty.
    showTimes();
    player_->setSource(QUrl::fromLocalFile(path));
}

qint64 MediaPreviewView::durationMilliseconds() const { return player_->duration(); }

void MediaPreviewView::showTimes() {
    times_->setText(mediaTimeText(player_->position()) + QStringLiteral(" / ") + mediaTimeText(player_->duration()));
}

}  // namespace cobblemere
