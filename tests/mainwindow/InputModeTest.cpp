// Name mode and address mode through the real option buttons.
#include "WindowFixture.h"

#include <QApplication>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace ps::test {
namespace {

using InputMode = LoadedWindow;

// Reads the field's own palette, so a colour the window has set on it shows here. standard() below
// asks the application for the default palette of that widget's class instead, so comparing the
// two works under any style or colour scheme without naming a colour.
QColor base(const QLineEdit* f) { return f->palette().color(QPalette::Base); }
QColor standard(const QLineEdit* f, QPalette::ColorRole role) { return QApplication::palette(f).color(role); }

// The option button's own click, as the user makes it.
void clickOption(QRadioButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2)); }

TEST_F(InputMode, StartsInNameMode) {
    EXPECT_TRUE(w.Option1[0]->isChecked());
    EXPECT_FALSE(w.Option1[1]->isChecked());
    EXPECT_TRUE(w.txtHost->isEnabled());
    EXPECT_EQ(base(w.txtHost), standard(w.txtHost, QPalette::Base));
    EXPECT_FALSE(w.txtIP->isEnabled());
    EXPECT_EQ(base(w.txtIP), standard(w.txtIP, QPalette::Midlight));
    // The Base and Midlight roles must really differ here, or the colour checks would pass without
    // telling an enabled field from a disabled one.
    EXPECT_NE(standard(w.txtIP, QPalette::Midlight), standard(w.txtIP, QPalette::Base));
}

TEST_F(InputMode, ClickingAddressModeMovesEditingAndFocus) {
    w.txtHost->setText("localhost");
    w.txtIP->setText("127.0.0.1");
    clickOption(w.Option1[1]);
    EXPECT_FALSE(w.Option1[0]->isChecked());
    EXPECT_TRUE(w.Option1[1]->isChecked());
    EXPECT_FALSE(w.txtHost->isEnabled());
    EXPECT_EQ(base(w.txtHost), standard(w.txtHost, QPalette::Midlight));
    EXPECT_EQ(w.txtHost->text(), "localhost");  // a disabled field keeps its text
    EXPECT_TRUE(w.txtIP->isEnabled());
    EXPECT_EQ(base(w.txtIP), standard(w.txtIP, QPalette::Base));
    EXPECT_EQ(w.focusWidget(), w.txtIP);
    EXPECT_EQ(w.txtIP->selectedText(), "127.0.0.1");
    EXPECT_FALSE(w.nameMode());

    clickOption(w.Option1[0]);
    EXPECT_TRUE(w.nameMode());
    EXPECT_FALSE(w.Option1[1]->isChecked());
    EXPECT_EQ(w.focusWidget(), w.txtHost);
    EXPECT_EQ(w.txtHost->selectedText(), "localhost");
    EXPECT_FALSE(w.txtIP->isEnabled());
}

TEST_F(InputMode, EmptyFieldGetsFocusWithEmptySelection) {
    clickOption(w.Option1[1]);
    EXPECT_EQ(w.focusWidget(), w.txtIP);
    // Selecting the whole of an empty text selects nothing, so the focus above is the one sign
    // that the click reached the field.
    EXPECT_FALSE(w.txtIP->hasSelectedText());
}

TEST_F(InputMode, ModesSurviveTabSwitchesAndAboutTakesNoFocus) {
    // Active, so that hiding a focused field really moves the focus away.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    selectTab(2);
    clickOption(w.Option1[1]);
    w.ListView1->setFocus();
    selectTab(3);
    EXPECT_TRUE(w.Option1[1]->isChecked());
    // The list had the focus before the switch, so the address field can only have it now because
    // the tab switch put it there.
    EXPECT_EQ(w.focusWidget(), w.txtIP);
    selectTab(4);
    EXPECT_NE(w.focusWidget(), w.txtIP);
    EXPECT_NE(w.focusWidget(), w.txtHost);
    selectTab(1);
    EXPECT_TRUE(w.Option1[1]->isChecked());
    EXPECT_EQ(w.focusWidget(), w.txtIP);
}

TEST_F(InputMode, SettingTheModeFromCodeIsNoClick) {
    QSignalSpy clicks0(w.Option1[0], &QRadioButton::clicked);
    QSignalSpy clicks1(w.Option1[1], &QRadioButton::clicked);
    // 1 picks address mode and 0 goes back; 7 and -1 are out of range and must leave name mode on.
    // The closing 1 shows that address mode still works after them.
    for (std::int16_t idx : {1, 0, 7, -1, 1}) {
        w.SetOptions(idx);
        EXPECT_EQ(w.Option1[0]->isChecked(), idx != 1) << idx;  // anything but 1 is name mode
        EXPECT_NE(w.Option1[0]->isChecked(), w.Option1[1]->isChecked()) << idx;
        EXPECT_EQ(w.txtHost->isEnabled(), idx != 1) << idx;
        EXPECT_EQ(w.txtIP->isEnabled(), idx == 1) << idx;
    }
    // Qt emits clicked() for a user's click or a call of click(), but not for setChecked(), so
    // zero counts show that SetOptions changes the state without passing for a user action.
    EXPECT_EQ(clicks0.count(), 0);
    EXPECT_EQ(clicks1.count(), 0);
}

// Builds its own window, since this one must be loaded but never shown.
TEST(InputModeLoading, NoFocusWhileTheWindowIsHidden) {
    fake::Harness h;
    MainWindow w(h.control);
    w.Form_Load();
    w.SetOptions(1);
    EXPECT_FALSE(w.txtHost->hasFocus());
    // Qt remembers a setFocus() made in a hidden window, and focusWidget() would return that
    // field. hasFocus() alone would stay false and miss it.
    EXPECT_NE(w.focusWidget(), w.txtIP);
    EXPECT_NE(w.focusWidget(), w.txtHost);
}

}  // namespace
}  // namespace ps::test
