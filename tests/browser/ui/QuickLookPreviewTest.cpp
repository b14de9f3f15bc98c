/*
 * Checks the file preview from its zoom arithmetic up to the finished screen in a window. The
 * first tests call the zoom functions, the image view and the preview screen directly.
 * PreviewWindowTest then pushes previews onto a navigation controller in a shown window and looks
 * for the controls a person would see. The sample files, some made by the PDF and WAV writers
 * here, are put in the shared preview folder, which has to exist before they are written and is
 * removed afterwards. Media, resizing and page drawing finish on their own time, so those checks
 * wait for a condition.
 */
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

#include "ShownControls.h"
#include "browser/ui/CMImageScrollView.h"
#include "browser/ui/MediaPreviewView.h"
#include "browser/ui/QuickLookPreviewBaseViewController.h"
#include "browser/ui/QuickLookPreviewViewController.h"
#include "foundation/ui/OpenExternalURL.h"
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
    // The smaller of the two ratios wins, and 1.0 is the ceiling: for the first case 400/800 is
    // 0.5 and 300/300 is 1, so 0.5. An image of no size has no ratio and counts as 1.0.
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
    // Each inset is half the free space on its axis: (300 - 100) / 2 = 100 and (400 - 100) / 2 =
    // 150. An image larger than the bounds gives 0, not a negative inset.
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
    // Without a frame and scroll bars the whole 200x100 is there for the image. Either would take
    // some of it and change the exact scales expected below.
    view.setFrameShape(QFrame::NoFrame);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(200, 100);
    view.show();
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    view.setImage(image);
    // The width decides: 200/400 is 0.5, while 100/100 is 1. The image is then 200x50, which
    // leaves 50 of the height, 25 above and 25 below.
    EXPECT_DOUBLE_EQ(view.zoomScale(), 0.5);
    EXPECT_EQ(view.imageView()->size(), QSize(200, 50));
    EXPECT_DOUBLE_EQ(view.contentInsets().vertical, 25);
    view.setZoomScale(10);
    EXPECT_DOUBLE_EQ(view.zoomScale(), imageMaximumZoomScale);
    // The lower limit is the scale that fits this image, not a fixed number, so 0.01 is raised to
    // 0.5.
    view.setZoomScale(0.01);
    EXPECT_DOUBLE_EQ(view.zoomScale(), 0.5);
}

// Overrides nothing, so the test meets the base class's own preview item.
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
    // The path was copied out above because the screen goes away here. Deletions put off with
    // deleteLater need an event loop or this explicit call to run, and the file is expected to be
    // gone only after them.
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
    // The length is given because the bytes contain a zero. Built from the literal alone, the
    // string would stop after the first byte.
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
    // With no file to name, the title falls back to a fixed word.
    QuickLookPreviewViewController none((CMQLPreviewItem(std::nullopt)));
    EXPECT_EQ(none.title(), "Preview");
    removeQuickLookPreviewFolder();
}

// A PDF of that many pages, each naming its number.
void writePdf(const std::filesystem::path& path, int pages) {
    // The painter is declared after the writer and so is destroyed first, which finishes the
    // document while its writer still exists. The file is complete when the function returns.
    QPdfWriter writer(QString::fromStdString(path.string()));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(48);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        // The writer already starts on a page, so two pages need one newPage(). A call before the
        // first page would leave a blank one and make the count one too high.
        if (page > 1) writer.newPage();
        // The text lies in the top third of the page, within reach of the area that the screenshot
        // test searches for dark pixels.
        painter.drawText(QRect(0, 0, painter.device()->width(), painter.device()->height() / 3), Qt::AlignCenter,
                         QString("Page %1").arg(page));
    }
}

// A mono 16-bit WAV of a quiet tone, `milliseconds` long at 8000 samples a second.
void writeWav(const std::filesystem::path& path, int milliseconds) {
    // 8000 samples a second are 8 a millisecond: 600 ms give 4800 samples, or 9600 bytes of data.
    const std::uint32_t samples = 8 * static_cast<std::uint32_t>(milliseconds);
    std::string data;
    for (std::uint32_t i = 0; i < samples; ++i) {
        // A square wave: the sign changes every 10 samples, so a full swing takes 20, which is 400
        // Hz at this rate.
        const auto sample = static_cast<std::int16_t>((i / 10) % 2 ? 1000 : -1000);
        // WAV samples are stored low byte first: -1000 is 0xFC18 and is written as 18 FC.
        data.push_back(static_cast<char>(sample & 0xFF));
        data.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
    // Writes the low `bytes` bytes of a value, lowest first, whatever the byte order of the
    // machine: le(8000, 4) gives 40 1F 00 00.
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return out;
    };
    std::ofstream out(path, std::ios::binary);
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk with its
    // header and 8 for the data chunk's header make 36, plus the samples.
    out << "RIFF" << le(36 + static_cast<std::uint32_t>(data.size()), 4) << "WAVE";
    // In order: the chunk's length, plain PCM, one channel, the sample rate, bytes a second (8000
    // * 2), bytes a sample and bits a sample. The rate, the byte rate and the sample size must
    // agree, or the length a player works out is wrong.
    out << "fmt " << le(16, 4) << le(1, 2) << le(1, 2) << le(8000, 4) << le(16000, 4) << le(2, 2) << le(16, 2);
    out << "data" << le(static_cast<std::uint32_t>(data.size()), 4) << data;
}

// The preview pushed in a shown window, as the preview buttons show it.
class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        dir = quickLookPreviewFolder();
        std::filesystem::create_directories(dir);
        window = std::make_unique<Window>();
        // A plain screen lies at the bottom of the stack, so a preview is pushed above something
        // and can be popped again.
        navigation = new NavigationController(new ViewController);
        window->setRootViewController(navigation);
        window->resize(900, 640);
        window->show();
    }
    void TearDown() override {
        // The opener a test installs refers to a local variable of that test, so it must not stay
        // installed. The window goes before the folder, so the previews are closed before their
        // files are removed.
        setExternalURLOpener({});
        window.reset();
        removeQuickLookPreviewFolder();
    }
    QuickLookPreviewViewController* showPreview(const std::filesystem::path& file) {
        auto* preview = new QuickLookPreviewViewController(CMQLPreviewItem(file));
        navigation->pushViewController(preview, false);
        return preview;
    }

    std::filesystem::path dir;
    std::unique_ptr<Window> window;
    NavigationController* navigation = nullptr;
};

TEST_F(PreviewWindowTest, PdfShowsItsPagesAndWavPlaysWithPositionAndLength) {
    writePdf(dir / "two.pdf", 2);
    auto* pdf = showPreview(dir / "two.pdf");
    EXPECT_EQ(pdf->kind(), QuickLookPreviewViewController::Kind::pdf);
    EXPECT_EQ(pdf->pageCount(), 2);
    EXPECT_NE(testing::waitForShown("PDF Document"), nullptr);
    auto* page = qobject_cast<QLabel*>(testing::waitForShown("Page"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), "Page 1 of 2");
    EXPECT_EQ(testing::findShown("No preview available"), nullptr);

    writeWav(dir / "tone.wav", 600);
    auto* wav = showPreview(dir / "tone.wav");
    EXPECT_EQ(wav->kind(), QuickLookPreviewViewController::Kind::audio);
    auto* position = qobject_cast<QSlider*>(testing::waitForShown("Position"));
    ASSERT_NE(position, nullptr);
    // The length read from the file: 600 ms, as the slider's end and the time shown.
    ASSERT_TRUE(testing::waitFor([&] { return position->maximum() > 0; }));
    // The length comes from the media backend and not from the sample count, so a little slack is
    // allowed.
    EXPECT_NEAR(position->maximum(), 600, 20);
    EXPECT_NEAR(static_cast<double>(wav->mediaView()->durationMilliseconds()), 600, 20);
    auto* time = qobject_cast<QLabel*>(testing::findShown("Time"));
    ASSERT_NE(time, nullptr);
    // Times are shown in whole seconds, rounded down: 600 ms still reads 0:00.
    EXPECT_EQ(time->text(), "0:00 / 0:00");

    // The button may appear before the media can be played, so the test waits until it is enabled
    // before clicking it.
    ASSERT_TRUE(testing::waitFor([] {
        auto* play = testing::findShown("Play");
        return play && play->isEnabled();
    }));
    ASSERT_TRUE(testing::clickShown("Play"));
    // Played to its end: the slider went along and the button offers Play again.
    EXPECT_TRUE(testing::waitFor([&] { return position->value() > 0; }));
    EXPECT_TRUE(
        testing::waitFor([&] { return wav->mediaView()->player()->mediaStatus() == QMediaPlayer::EndOfMedia; }));
    EXPECT_TRUE(testing::waitFor([] { return testing::findShown("Play") != nullptr; }));
}

TEST_F(PreviewWindowTest, UnknownKindsAndUnreadableDocumentsOfferOnlySaving) {
    std::ofstream(dir / "blob", std::ios::binary) << std::string("\x01\x00\xFF", 3);
    // The name and the first bytes say PDF, but no document follows. It must end up as the same
    // kind as the blob, not as an empty PDF view.
    std::ofstream(dir / "broken.pdf", std::ios::binary) << "%PDF-1.4\n\x01\x02 not really";
    for (const char* name : {"blob", "broken.pdf"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> opened;
        // Records the addresses instead of opening them, so the test can tell that showing the
        // preview opened nothing.
        setExternalURLOpener([&](const std::string& url) { opened.push_back(url); });
        auto* preview = showPreview(dir / name);
        EXPECT_EQ(preview->kind(), QuickLookPreviewViewController::Kind::other);
        auto* save = testing::waitForShown("Save As…");
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(save->isEnabled());
        // Bytes of unknown kind are never handed to another application.
        EXPECT_EQ(testing::findShown("Open in Default Application"), nullptr);
        EXPECT_TRUE(opened.empty());
        // Takes this preview off the stack, so that the next round finds the buttons of its own.
        navigation->popViewController(false);
    }
}

TEST_F(PreviewWindowTest, PdfPreviewScreenshot) {
    writePdf(dir / "three.pdf", 3);
    showPreview(dir / "three.pdf");
    QDir out(QCoreApplication::applicationDirPath());
    out.mkpath("screenshots");
    for (QSize size : {QSize(1024, 600), QSize(1920, 1080)}) {
        window->resize(size);
        ASSERT_NE(testing::waitForShown("Page"), nullptr);
        // A window system may apply a new size later, and a picture grabbed before that would not
        // match its file name.
        ASSERT_TRUE(testing::waitFor([&] { return window->size() == size; }));
        ASSERT_TRUE(testing::waitUntilQuiet());
        // The pages are drawn in the background: wait for the first page's text.
        QImage shot;
        // Looks at every second pixel of the middle half of the width, from an eighth of the
        // height down to its half, for something nearly black. The last grab stays in `shot`, so
        // the picture saved is the one in which the text was found.
        EXPECT_TRUE(testing::waitFor([&] {
            shot = window->grab().toImage();
            for (int y = shot.height() / 8; y < shot.height() / 2; y += 2)
                for (int x = shot.width() / 4; x < shot.width() * 3 / 4; x += 2)
                    if (qGray(shot.pixel(x, y)) < 64) return true;
            return false;
        }));
        const QString name = QString("screenshots/preview_pdf_%1x%2.png").arg(size.width()).arg(size.height());
        EXPECT_TRUE(shot.save(out.filePath(name)));
    }

    // The player and the offer for other kinds, at the small size.
    window->resize(1024, 600);
    writeWav(dir / "tone.wav", 1500);
    auto* wav = showPreview(dir / "tone.wav");
    // The length becomes known only once the file is loaded; the picture should show the player in
    // that state.
    ASSERT_TRUE(testing::waitFor([&] { return wav->mediaView()->durationMilliseconds() > 0; }));
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/preview_audio_1024x600.png")));
    std::ofstream(dir / "blob", std::ios::binary) << std::string("\x01\x00\xFF", 3);
    showPreview(dir / "blob");
    ASSERT_NE(testing::waitForShown("Save As…"), nullptr);
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/preview_other_1024x600.png")));
}

}  // namespace
}  // namespace cobblemere
