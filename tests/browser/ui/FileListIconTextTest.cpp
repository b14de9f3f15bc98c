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

// The word on a companion file's icon is drawn whole inside its badge: a clear column of the
// badge stays on each side of the letters. A word too wide for the badge runs into its edges
// and past the icon's, and loses its first and last letters ("journal" read "ourna").
TEST(FileListIconText, CompanionWordsStayInsideTheirBadge) {
    for (const char* word : {"journal", "wal", "shm"}) {
        SCOPED_TRACE(word);
        const QImage image = CMFileListIcons::iconWithText("Database_19x26", word).pixmap(32, 32).toImage();
        ASSERT_EQ(image.width(), 32);
        int inkLeft = image.width(), inkRight = -1, badgeLeft = image.width(), badgeRight = -1;
        for (int y = 21; y < 28; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 160 && c.lightness() < 130) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                } else if (c.alpha() > 180 && c.lightness() > 200) {
                    badgeLeft = std::min(badgeLeft, x);
                    badgeRight = std::max(badgeRight, x);
                }
            }
        }
        ASSERT_GE(inkRight, inkLeft) << "no letters drawn";
        EXPECT_GT(inkLeft, badgeLeft) << "badge " << badgeLeft << ".." << badgeRight;
        EXPECT_LT(inkRight, badgeRight) << "badge " << badgeLeft << ".." << badgeRight;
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
