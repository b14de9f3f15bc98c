#pragma once

#include <functional>

namespace cobblemere {

class ViewController;

// The transitions of documents opened from the browser: a document's screen fades in over the
// whole window when it opens and fades out when its Done button closes it. Without animation
// (the caller asks for none, or animations are switched off) both happen at once.
struct CMOpenFileTransitioningDelegate {
    static constexpr int durationMilliseconds = 300;

    static bool animationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    // Presents the screen full-screen from the presenter, then fades it in.
    static void presentOpened(ViewController& presenter, ViewController* screen, bool animated = true);
    // Fades the screen out, then runs `dismiss` (which closes it). A screen gone before the fade
    // ends is not dismissed again.
    static void animateClose(ViewController& screen, std::function<void()> dismiss);
};

}  // namespace cobblemere
