// The icon picture, and the desktop's PNG copy of it.
#include "icon/AppIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

namespace ps::test {
namespace {

TEST(AppIcon, Is32x32WithAtMost16Colours) {
    const QImage img = packetscopiaImage();
    ASSERT_EQ(img.size(), QSize(32, 32));
    QSet<QRgb> colours;
    // Fully transparent pixels are skipped, so the limit of 16 counts only colours that can be
    // seen.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0) colours.insert(img.pixel(x, y));
    EXPECT_LE(colours.size(), 16);
    // A blank or single-coloured picture would pass the upper limit, so at least two colours are
    // required.
    EXPECT_GE(colours.size(), 2);
    EXPECT_FALSE(packetscopiaIcon().isNull());
}

TEST(AppIcon, DesktopPngIsTheSamePicture) {
    // The path starts from this source file, so the test needs the source tree at the place it was
    // compiled from.
    const QString png = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../../data/icons/32x32.png"));
    // Image comparison takes the pixel format into account, so the loaded file is brought to
    // ARGB32 first.
    const QImage file = QImage(png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(file.isNull()) << png.toStdString();
    EXPECT_EQ(file, packetscopiaImage()) << "run scripts/make-icon-png.py after changing the picture";
}

}  // namespace
}  // namespace ps::test
