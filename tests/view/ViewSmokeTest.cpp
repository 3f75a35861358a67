#include "ViewTestKit.h"

#include <gtest/gtest.h>

using namespace viewkit;

TEST(ViewSmoke, SoccerBall)
{
    auto v = MakeView(200, 200, true);
    ASSERT_TRUE(v->HasUsableContext());
    const QImage img = v->GrabBitmap();
    img.save("/tmp/smoke.png");
    EXPECT_EQ(img.width(), 200);
}
