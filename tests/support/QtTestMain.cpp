// Test main: a QApplication on the offscreen platform unless one is chosen.
#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Packetscopia"));
    return RUN_ALL_TESTS();
}
