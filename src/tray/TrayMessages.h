#pragma once
// The icon's mouse notifications as message numbers. The notification carries
// the number as a horizontal mouse position in twips, so it is read back by
// dividing by the twips per pixel.
#include "engine/NumberText.h"

#include <QSystemTrayIcon>

namespace ps::tray {

constexpr int kMouseMove = 512;
constexpr int kLeftButtonDown = 513;
constexpr int kLeftButtonUp = 514;
constexpr int kLeftButtonDoubleClick = 515;
constexpr int kRightButtonDown = 516;
constexpr int kRightButtonUp = 517;
constexpr int kMiddleButtonUp = 520;

// Positions are logical pixels at 15 twips each, in both directions.
constexpr double kTwipsPerPixelX = 15.0;

// The message number carried by a notification at x twips.
inline int messageNumber(double xTwips, double twipsPerPixel = kTwipsPerPixelX) {
    return static_cast<int>(numbers::roundHalfEven(xTwips / twipsPerPixel));
}

// Qt reports a click on the icon as one activation; the left click and the
// context request stand for the released buttons that open the window and
// the menu.
inline int messageFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger: return kLeftButtonUp;
    case QSystemTrayIcon::Context: return kRightButtonUp;
    case QSystemTrayIcon::DoubleClick: return kLeftButtonDoubleClick;
    case QSystemTrayIcon::MiddleClick: return kMiddleButtonUp;
    case QSystemTrayIcon::Unknown: break;
    }
    return kMouseMove;
}

}  // namespace ps::tray
