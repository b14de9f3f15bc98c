#include <QBuffer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

#include "browser/ui/CMImageScrollView.h"
#include "browser/ui/QuickLookPreviewBaseViewController.h"
#include "browser/ui/QuickLookPreviewViewController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

TEST(ImageZoomRules, MinimumScaleFitsButNeverEnlarges) {
    struct Case {
        ImageZoomSize frame, image;
        double scale;
    };
    const std::vector<Case> cases = {
        {{400, 300}, {800, 300}, 0.5},  // width decides
        {{400, 300}, {200, 600}, 0.5},  // height decides
        {{400, 300}, {100, 100}, 1.0},  // smaller image stays at its size
        {{400, 300}, {400, 300}, 1.0}, {{400, 300}, {0, 0}, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(imageMinimumZoomScale(c.frame, c.image), c.scale) << c.image.width << "x" << c.image.height;

    struct InsetCase {
        ImageZoomSize bounds, shown;
        double vertical, horizontal;
    };
    const std::vector<InsetCase> insets = {
        {{400, 300}, {100, 100}, 100, 150},
        {{400, 300}, {400, 100}, 100, 0},
        {{400, 300}, {800, 600}, 0, 0},
    };
    for (const auto& c : insets) {
        auto result = imageCenteringInsets(c.bounds, c.shown);
        EXPECT_DOUBLE_EQ(result.vertical, c.vertical);
        EXPECT_DOUBLE_EQ(result.horizontal, c.horizontal);
    }
}

TEST(CMImageScrollView, FitsTheImageAndClampsTheZoom) {
    CMImageScrollView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(200, 100);
    view.show();
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    view.setImage(image);
    EXPECT_DOUBLE_EQ(view.zoomScale(), 0.5);
    EXPECT_EQ(view.imageView()->size(), QSize(200, 50));
    EXPECT_DOUBLE_EQ(view.contentInsets().vertical, 25);
    view.setZoomScale(10);
    EXPECT_DOUBLE_EQ(view.zoomScale(), imageMaximumZoomScale);
    view.setZoomScale(0.01);
    EXPECT_DOUBLE_EQ(view.zoomScale(), 0.5);
}

class PlainPreviewScreen : public QuickLookPreviewBaseViewController {};

TEST(QuickLookPreviewBase, DefaultPreviewIsAnEmptyTextFileRemovedWithTheScreen) {
    installQtMainExecutor();
    Window window;
    auto* screen = new PlainPreviewScreen;
    auto* navigation = new NavigationController(screen);
    window.setRootViewController(navigation);
    window.show();
    screen->quickLookButtonPressed();
    auto url = screen->tempPreviewItem().previewItemURL;
    ASSERT_TRUE(url);
    EXPECT_EQ(url->extension(), ".txt");
    EXPECT_EQ(std::filesystem::file_size(*url), 0u);
    EXPECT_NE(dynamic_cast<QuickLookPreviewViewController*>(navigation->topViewController()), nullptr);
    window.setRootViewController(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(std::filesystem::exists(*url));
}

TEST(QuickLookPreview, ShowsImagesTextOrOffersSaving) {
    auto dir = quickLookPreviewFolder();
    std::filesystem::create_directories(dir);
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(QString::fromStdString((dir / "picture.png").string()));
    std::ofstream(dir / "notes.txt") << "hello";
    std::ofstream(dir / "blob", std::ios::binary) << std::string("\x01\x00\xFF", 3);
    struct Case {
        const char* name;
        QuickLookPreviewViewController::Kind kind;
    };
    for (const Case& c : {Case{"picture.png", QuickLookPreviewViewController::Kind::image},
                          Case{"notes.txt", QuickLookPreviewViewController::Kind::text},
                          Case{"blob", QuickLookPreviewViewController::Kind::other}}) {
        QuickLookPreviewViewController preview(CMQLPreviewItem(dir / c.name));
        preview.view();
        EXPECT_EQ(preview.kind(), c.kind) << c.name;
    }
    QuickLookPreviewViewController none((CMQLPreviewItem(std::nullopt)));
    EXPECT_EQ(none.title(), "Preview");
    removeQuickLookPreviewFolder();
}

}  // namespace
}  // namespace cobblemere
