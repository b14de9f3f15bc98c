#pragma once

#include <QRect>
#include <functional>

class QWidget;

namespace cobblemere {

class ViewController;

// The transitions of documents opened from the browser: a document's screen grows out of a
// small square in the middle of the window while it fades in, and shrinks back into that square
// while it fades out when its Done button closes it, with the browser drawn beneath throughout
// (the moving document is a picture of itself). Without animation (the caller asks for none,
// animations are switched off here, or the desktop asks for reduced motion) both happen at once.
struct CMOpenFileTransitioningDelegate {
    static constexpr int durationMilliseconds = 300;
    static constexpr int squareSide = 20;  // the square a screen grows from and shrinks into

    static bool animationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Whether a transition of the view runs animated now.
    static bool animates(const QWidget* view);
    // The square of squareSide at the centre of a frame.
    static QRect centreSquare(const QRect& frame);

    // Presents the screen full-screen from the presenter, then grows it in.
    static void presentOpened(ViewController& presenter, ViewController* screen, bool animated = true);
    // Runs `dismiss` (which closes the screen), then shows the screen shrinking away over what
    // it covered. A screen that stays open (its closing refused) does not shrink.
    static void animateClose(ViewController& screen, std::function<void()> dismiss);
};

}  // namespace cobblemere
