// Every value a user types on the window's pages says what it does and its range when
// the pointer rests on it.
#include "KestruneMain.h"
#include "Realspin.h"
#include "VectorSpin.h"
#include "ViewTestKit.h"
#include "intspin.h"

#include <QTest>
#include <gtest/gtest.h>
#include <typeinfo>

TEST(ControlHints, EverySpinOnThePagesHasAHint)
{
    viewkit::EnsureApp();
    TForm1 window;
    QList<QWidget *> spins;
    for (QWidget *w : window.findChildren<QWidget *>())
        if (dynamic_cast<TIntegerSpin *>(w) || dynamic_cast<TRealSpin *>(w) || dynamic_cast<TVectorSpin *>(w))
            spins << w;
    ASSERT_GE(spins.size(), 14);
    for (QWidget *w : spins) {
        // A vector's parts share their spin's hint.
        QWidget *owner = w;
        while (owner->parentWidget() && owner->toolTip().isEmpty() &&
               dynamic_cast<TVectorSpin *>(owner->parentWidget()))
            owner = owner->parentWidget();
        EXPECT_FALSE(owner->toolTip().isEmpty()) << typeid(*w).name() << " " << w->objectName().toStdString();
    }
}
