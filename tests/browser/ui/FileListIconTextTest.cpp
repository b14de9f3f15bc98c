#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "browser/ui/CMFileListIcons.h"

namespace cobblemere {
namespace {

// The word on a companion file's icon is drawn whole inside the icon: its dark letters stay
// clear of the icon's two outer columns on each side, where a word too wide for its badge
// would be cut ("journal" read "ourna").
TEST(FileListIconText, CompanionWordsStayInsideTheIcon) {
    for (const char* word : {"journal", "wal", "shm"}) {
        SCOPED_TRACE(word);
        const QImage image = CMFileListIcons::iconWithText("Database_19x26", word).pixmap(32, 32).toImage();
        ASSERT_EQ(image.width(), 32);
        int left = image.width();
        int right = -1;
        for (int y = 19; y < 30; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 160 && c.lightness() < 130) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, left) << "no letters drawn";
        EXPECT_GE(left, 2);
        EXPECT_LE(right, image.width() - 3);
    }
    // The three, four times their size, for a person to look at.
    QImage sheet(3 * 32 * 4, 32 * 4, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int x = 0;
    for (const char* word : {"journal", "wal", "shm"}) {
        p.drawPixmap(QRect(x, 0, 128, 128), CMFileListIcons::iconWithText("Database_19x26", word).pixmap(32, 32));
        x += 128;
    }
    p.end();
    QDir out(QCoreApplication::applicationDirPath());
    out.mkpath("screenshots");
    EXPECT_TRUE(sheet.save(out.filePath("screenshots/browser_companion_icons.png")));
}

}  // namespace
}  // namespace cobblemere
