/*
 * Checks which changes to check boxes, a track bar and checked groups fire events, and how a
 * checked group switches the controls it holds; a short test covers the combo box. The NoEvent
 * setters change the state without calling the handler, while SetChecked, clicks and keys call it.
 * The group fixture nests one group in another with an edit in each, so the tests can see how the
 * two boxes combine.
 */
#include "CheckBoxExt.h"
#include "CheckedGroup.h"
#include "Fxcombo.h"
#include "QtTestApp.h"
#include "WidgetTestKit.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testkit::TestWindow;

TEST(CheckBoxExt, NoEventCheckedFiresNothing)
{
    TestWindow window;
    auto *box = new TCheckBoxExt("Auto-Color", window.Window());
    box->setGeometry(10, 10, 120, 20);
    int clicks = 0;
    box->OnClick = [&](QObject *) { ++clicks; };
    window.Show();
    box->SetNoEventChecked(true);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 0);
    box->SetChecked(false); // from code, with the event
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 2);
}

TEST(TrackBarExt, NoEventPositionAndRealPos)
{
    TestWindow window;
    auto *bar = new TTrackBarExt(window.Window());
    bar->setGeometry(10, 10, 200, 30);
    bar->setRange(0, 10);
    int changes = 0;
    bar->OnChange = [&](QObject *) { ++changes; };
    window.Show();
    bar->SetNoEventPosition(0); // same position: nothing
    bar->SetNoEventPosition(4);
    EXPECT_EQ(bar->Position(), 4);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bar->RealPos(), 4);
    QTest::keyClick(bar, Qt::Key_Right); // the user moves it: events again
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bar->Position(), 5);

    // The real value is limited to the range 0 to 10 and kept, while the bar takes it rounded,
    // with halves going to the even number: 2.5 gives 2 and 3.5 gives 4.
    struct {
        double set;
        int position;
        double real;
    } cases[] = {{2.7, 3, 2.7}, {12, 10, 10}, {-1, 0, 0}, {2.5, 2, 2.5}, {3.5, 4, 3.5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        bar->SetRealPos(c.set);
        EXPECT_EQ(bar->Position(), c.position);
        EXPECT_EQ(bar->RealPos(), c.real);
    }
    // A whole position replaces the kept fraction: RealPos gives 7 and no longer the 3.5 of the
    // last case.
    bar->SetPosition(7);
    EXPECT_EQ(bar->RealPos(), 7);
}

struct GroupFixture : ::testing::Test {
    TestWindow window;
    TCheckedGroup *outer = nullptr, *inner = nullptr;
    QLineEdit *outerEdit = nullptr, *innerEdit = nullptr;
    void SetUp() override
    {
        outer = new TCheckedGroup("Mirror Surface", window.Window());
        outer->setGeometry(0, 0, 300, 250);
        outer->SetEnableChildren(true);
        outerEdit = new QLineEdit(outer);
        outerEdit->setGeometry(10, 30, 100, 24);
        inner = new TCheckedGroup("Transparent", outer);
        inner->setGeometry(10, 70, 250, 150);
        inner->SetEnableChildren(true);
        innerEdit = new QLineEdit(inner);
        innerEdit->setGeometry(10, 30, 100, 24);
        window.Show();
    }
    void ClickBox(TCheckedGroup *G)
    {
        QTest::mouseClick(G->CheckBox(), Qt::LeftButton, {}, QPoint(8, G->CheckBox()->height() / 2));
    }
};

TEST_F(GroupFixture, NoEventCheckedEnablesChildrenSilently)
{
    int clicks = 0;
    inner->OnCheckClick = [&](QObject *sender) {
        EXPECT_EQ(sender, inner);
        ++clicks;
    };
    // Both boxes have to be on, because a Qt widget counts as enabled only while the widgets that
    // hold it are enabled too.
    outer->SetNoEventChecked(true);
    inner->SetNoEventChecked(true);
    EXPECT_TRUE(innerEdit->isEnabled());
    EXPECT_EQ(clicks, 0);
    ClickBox(inner);
    EXPECT_FALSE(inner->Checked());
    EXPECT_FALSE(innerEdit->isEnabled());
    EXPECT_EQ(clicks, 1);
    // The check box carries the caption and covers it.
    EXPECT_EQ(inner->CheckBox()->text(), "Transparent");
    EXPECT_EQ(inner->CheckBox()->objectName(), "InternalCheckBox");
}

TEST_F(GroupFixture, NestedGroupsFollowEveryEnclosingBox)
{
    outer->SetNoEventChecked(true);
    // An unchecked inner box disables the inner edit but neither the inner group nor its check
    // box, which must stay usable to turn the group on again.
    inner->SetNoEventChecked(false);
    EXPECT_TRUE(outerEdit->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_TRUE(inner->CheckBox()->isEnabled());
    EXPECT_FALSE(innerEdit->isEnabled());

    ClickBox(outer); // off
    EXPECT_FALSE(outerEdit->isEnabled());
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_FALSE(inner->CheckBox()->isEnabled());
    EXPECT_FALSE(innerEdit->isEnabled());

    ClickBox(outer); // on again: the inner children only when the inner box is checked
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_FALSE(innerEdit->isEnabled());
    inner->SetChecked(true);
    EXPECT_TRUE(innerEdit->isEnabled());
    // The inner box keeps its tick while the outer one is off: these two clicks switch the outer
    // off and on, and the edit comes back without the inner box being set again.
    ClickBox(outer);
    ClickBox(outer);
    EXPECT_TRUE(innerEdit->isEnabled());
}

TEST_F(GroupFixture, DisablingTheGroupLeavesChildStatesAlone)
{
    outer->SetNoEventChecked(true);
    // Disabling the whole group takes its check box along, which unchecking would leave enabled.
    outer->SetEnabled(false);
    EXPECT_FALSE(outer->CheckBox()->isEnabled());
    EXPECT_FALSE(outerEdit->isEnabled()); // the toolkit greys what a disabled group holds
    outer->SetEnabled(true);
    EXPECT_TRUE(outer->CheckBox()->isEnabled());
    EXPECT_TRUE(outerEdit->isEnabled()); // its own state was never touched
}

TEST_F(GroupFixture, ControlAddedLaterFollowsTheBox)
{
    outer->SetNoEventChecked(false);
    // No event loop runs between the constructor and the check, so the group has to apply its
    // state as soon as the child arrives.
    auto *late = new QLineEdit(outer);
    EXPECT_FALSE(late->isEnabled());
    outer->SetChecked(true);
    EXPECT_TRUE(late->isEnabled());
}

TEST(CheckedGroup, WithoutEnableChildrenTheBoxLeavesChildrenAlone)
{
    TestWindow window;
    auto *plain = new TCheckedGroup("Plain", window.Window());
    plain->setGeometry(0, 0, 200, 120);
    auto *child = new QLineEdit(plain);
    auto *greyed = new QLineEdit(plain);
    // A control that was disabled separately is the telling case: a group that enabled its
    // children on checking, without being asked to, would wake it.
    greyed->setEnabled(false);
    int clicks = 0;
    plain->OnCheckClick = [&](QObject *) { ++clicks; };
    window.Show();
    ASSERT_FALSE(plain->Checked());
    plain->SetChecked(true);
    EXPECT_TRUE(child->isEnabled());
    EXPECT_FALSE(greyed->isEnabled());
    QTest::mouseClick(plain->CheckBox(), Qt::LeftButton, {}, QPoint(8, plain->CheckBox()->height() / 2));
    EXPECT_FALSE(plain->Checked());
    EXPECT_TRUE(child->isEnabled());
    EXPECT_FALSE(greyed->isEnabled());
    plain->SetNoEventChecked(true);
    EXPECT_FALSE(greyed->isEnabled());
    // SetChecked and the mouse click count one each; the silent setter adds none.
    EXPECT_EQ(clicks, 2);
}

TEST(FXCombo, ItemIndexStartsEmpty)
{
    TestWindow window;
    auto *combo = new TFXCombo(window.Window());
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->addItems({"x 1", "x 2"});
    // Qt selects the first item by itself when an empty combo box is filled, so index 1 is used to
    // make the setter change something.
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->currentText(), "x 2");
    window.Show();
    // The corners outside the frame show the parent's background.
    const QImage img = combo->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), window.Window()->palette().color(QPalette::Window));
}

} // namespace
