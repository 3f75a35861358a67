/*
 * Drives scene objects, renderers, a mirror texture and the owning object list without drawing
 * anything. Turns, drags and scales are applied to fresh objects and read back from their public
 * fields, with FObjectMatrix and FParentMatrix filled in by hand where a method needs to know the
 * depth or the parent's turn. Change events run from a setter to the object's handler and on to
 * the list that holds the object, and the tests count them at both ends.
 */
#include "GLRenderer.h"
#include "GLTexture.h"
#include "TestKit.h"

#include <cmath>

namespace {
// The sign of the dot product picks which of the two forms to compare with. For W = -1 against W =
// 1 the product is -1, so b is negated and the two agree.
void ExpectQuatNear(const TQuaternion &a, const TQuaternion &b, double tol = 1e-9)
{
    // q and -q are the same turn.
    const double s = (a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W) < 0 ? -1 : 1;
    EXPECT_NEAR(a.X, s * b.X, tol);
    EXPECT_NEAR(a.Y, s * b.Y, tol);
    EXPECT_NEAR(a.Z, s * b.Z, tol);
    EXPECT_NEAR(a.W, s * b.W, tol);
}

TEST(SceneObject, NewObjectDefaults)
{
    TGLObject o;
    EXPECT_EQ(o.FObjectMatrix, IdentityMatrix);
    EXPECT_EQ(o.FParentMatrix, IdentityMatrix);
    EXPECT_EQ(o.FOrientation, IdentityQuaternion);
    EXPECT_EQ(o.FScale, (T3DVector{1, 1, 1}));
    EXPECT_EQ(o.GetMin(), (T3DVector{0, 0, 0}));
    EXPECT_TRUE(o.FVisible);
    EXPECT_TRUE(o.Selected());
    EXPECT_FALSE(o.FDepthDragMovesX);
    // A renderer starts with this flag on, although the plain object above starts with it off.
    TGLRenderer r;
    EXPECT_TRUE(r.FDepthDragMovesX);
    EXPECT_EQ(r.FShadeMode, smSmooth);
    EXPECT_EQ(r.FFrontColor, 0x008000u);
    EXPECT_EQ(r.FBackColor, 0xFF0000u);
}

// Outside free rotation, Rotate subtracts its steps from the pitch and yaw. Twenty steps of 10
// would reach -200, but the pitch stops at -90; a yaw step of -370 gives 370, which wraps to 10.
TEST(SceneObject, OrbitRotationClampsPitchAndWrapsYaw)
{
    TGLObject o;
    o.FFreeRotation = false;
    o.Rotate(10, 0, 0);
    EXPECT_EQ(o.FOrbitPitch, -10);
    for (int i = 0; i < 19; ++i)
        o.Rotate(10, 0, 0);
    EXPECT_EQ(o.FOrbitPitch, -90);
    TGLObject y;
    y.FFreeRotation = false;
    y.Rotate(0, -370, 5);
    EXPECT_EQ(y.FOrbitYaw, 10);
    EXPECT_EQ(y.FLastRotation[2], 0); // roll ignored
    // Zero angles give the identity orientation.
    TGLObject z;
    z.SetOrbitAngles(0, 0);
    ExpectQuatNear(z.FOrientation, IdentityQuaternion);
}

TEST(SceneObject, HugeRotationAnglesWrapAtOnce)
{
    // The orbit yaw moves by minus the step and comes back into 0..360.
    const struct {
        const char *Name;
        double Yaw, Expected;
    } orbit[] = {{"twice round", -720, 360},
                 {"one back", 370, 350},
                 {"far ahead", -(3600.0 + 45), 45},
                 {"1e20", 1e20, std::fmod(-1e20, 360.0) + 360},
                 {"-1e20", -1e20, std::fmod(1e20, 360.0)}};
    for (const auto &c : orbit) {
        SCOPED_TRACE(c.Name);
        TGLObject o;
        o.FFreeRotation = false;
        o.Rotate(0, c.Yaw, 0);
        EXPECT_DOUBLE_EQ(o.FOrbitYaw, c.Expected);
    }
    // A free rotation by 1e20 degrees returns, turned by the angle's remainder.
    TGLObject a, b;
    a.Rotate(1e20, 0, 0);
    b.Rotate(std::fmod(1e20, 360.0), 0, 0);
    ExpectQuatNear(a.FOrientation, b.FOrientation);
}

// The opposite step cancels the first only because each new turn is multiplied on the left of the
// orientation, about the fixed axes. FLastRotation keeps the latest step alone, so repeating it
// applies -30 once more to the start.
TEST(SceneObject, FreeRotationStepsUndoEachOther)
{
    TGLObject o;
    o.SetOrientationAngles(10, 20, 30);
    const TQuaternion start = o.FOrientation;
    o.Rotate(0, 30, 0);
    o.Rotate(0, -30, 0);
    ExpectQuatNear(o.FOrientation, start);
    EXPECT_NEAR(o.FLastRotation[0], 0, 1e-9);
    EXPECT_NEAR(o.FLastRotation[1], -30, 1e-9);
    EXPECT_NEAR(o.FLastRotation[2], 0, 1e-9);
    o.RepeatLastRotation();
    ExpectQuatNear(o.FOrientation, QuaternionMultiply(QuaternionFromAngles(0, -30, 0), start));
}

TEST(SceneObject, MouseDragsByButtons)
{
    struct Case {
        const char *Name;
        TShiftState Shift;
        bool Moves, Turns;
    } cases[] = {{"left turns", ssLeft, false, true},
                 {"right pans", ssRight, true, false},
                 {"middle moves in depth", ssMiddle, true, false},
                 {"left+right+ctrl moves in depth", ssLeft | ssRight | ssCtrl, true, false},
                 {"left with shift does nothing", ssLeft | ssShift, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TGLRenderer o;
        o.SetMax({1, 1, 1});
        o.SetMin({-1, -1, -1});
        o.FObjectMatrix[14] = -10; // 10 units in front of the eye: 100 pixels per unit
        o.MouseDown(100, 100);
        o.MouseMove(c.Shift, 110, 90);
        EXPECT_EQ(o.FPosition != (T3DVector{0, 0, 0}), c.Moves);
        EXPECT_EQ(!(o.FOrientation == IdentityQuaternion), c.Turns);
        const bool acted = c.Moves || c.Turns;
        // The stored pointer position moves on only when a drag acted; an ignored button
        // combination leaves it at the MouseDown point.
        EXPECT_EQ(o.FLastX, acted ? 110 : 100);
    }
    TGLRenderer pan;
    pan.FObjectMatrix[14] = -10;
    pan.MouseDown(0, 0);
    pan.MouseMove(ssRight, 50, 100);
    // At 100 pixels per unit, 50 pixels right give 0.5 and 100 pixels down give -1, since screen y
    // grows downwards and scene y upwards.
    EXPECT_VEC_NEAR(pan.FPosition, (T3DVector{0.5, -1, 0}), 1e-12); // follows the pointer
    TGLRenderer depth;
    depth.FObjectMatrix[14] = -10;
    depth.MouseDown(0, 0);
    depth.MouseMove(ssMiddle, 10, -20); // upwards brings it nearer
    // Depth drags run at twice the pan's rate: 20 pixels up give 0.4 in z instead of 0.2, and 10
    // pixels right give -0.2 in x.
    EXPECT_VEC_NEAR(depth.FPosition, (T3DVector{-0.2, 0, 0.4}), 1e-12);

    TGLObject idle;
    idle.MouseMove(ssLeft, 5, 5); // no MouseDown yet
    EXPECT_EQ(idle.FOrientation, IdentityQuaternion);
}

// Pixels per unit come out as 1000 divided by the larger of the depth and a quarter of the size:
// 1000 / 10 = 100, then 1000 / 50 = 20. With neither depth nor size the result is infinity, not an
// error.
TEST(SceneObject, ScaleFactorUsesDepthAndSize)
{
    TGLObject o;
    o.FObjectMatrix[14] = -10;
    EXPECT_DOUBLE_EQ(o.ScaleFactor(), 100);
    o.SetMin({-100, 0, 0});
    o.SetMax({100, 0, 0}); // size/4 = 50 is more than the depth
    EXPECT_DOUBLE_EQ(o.ScaleFactor(), 20);
    TGLObject zero;
    EXPECT_TRUE(std::isinf(zero.ScaleFactor()));
}

TEST(SceneObject, ToParentDirectionUndoesTheParentTurn)
{
    TGLObject o;
    // Parent turned 90 degrees about Y and scaled by 3.
    T4DMatrix m = IdentityMatrix;
    m[0] = 0;
    m[2] = -3;
    m[8] = 3;
    m[10] = 0;
    m[5] = 3;
    o.FParentMatrix = m;
    // The parent turns its X axis onto the eye's -Z: "into the screen" is +X there.
    EXPECT_VEC_NEAR(o.ToParentDirection({0, 0, -1}), (T3DVector{1, 0, 0}), 1e-12);
    EXPECT_VEC_NEAR(o.ToParentDirection({0, 2, 0}), (T3DVector{0, 2, 0}), 1e-12);
}

TEST(SceneObject, SettersNotifyOnlyOnChange)
{
    TGLObjectList list;
    int objectEvents = 0, listEvents = 0;
    list.FOnChange = [&](TGLObjectList *) { ++listEvents; };
    auto *r = new TGLRenderer();
    r->FOnChange = [&](TGLObject *) { ++objectEvents; };
    list.Add(r);
    EXPECT_EQ(listEvents, 1);
    r->SetName("a");
    r->SetName("a");
    r->SetTwoSided(false); // unchanged
    r->SetTwoSided(true);
    r->SetShadeMode(smSmooth); // unchanged
    r->SetShadeMode(smWire);
    r->Translate(1, 0, 0); // geometry does not notify
    // The three real changes are the first name, the two-sided flag and the wire mode. The list
    // passes these on and adds its own event for Add, hence 4.
    EXPECT_EQ(objectEvents, 3);
    EXPECT_EQ(listEvents, 4);
    r->SetUniformScale(2);
    r->FScale = {2, 1, 1};
    // FScale.X is already 2, so the call counts as no change and leaves Y and Z at 1.
    r->SetUniformScale(2);
    EXPECT_EQ(r->FScale, (T3DVector{2, 1, 1}));
}

TEST(SceneObject, RendererAlphaAndReset)
{
    TGLRenderer r;
    EXPECT_EQ(r.Alpha(), 1);
    // Transparency is a percentage, so 50 gives an alpha of 0.5.
    r.FTransparency = 50;
    EXPECT_EQ(r.Alpha(), 0.5);
    r.FShininess = 90;
    r.FEmission = {1, 1, 1, 1};
    r.Translate(3, 3, 3);
    r.Clear();
    EXPECT_EQ(r.FShininess, 10);
    EXPECT_EQ(r.FEmission.X, 0);
    EXPECT_EQ(r.FPosition, (T3DVector{0, 0, 0}));
}

// A mirror's picture is its environment with the lit share kept: every colour byte
// lifted from V to 0.4 x 255 + 0.6 x V, alpha untouched; turned off and on again, the
// lift is made once, not twice.
TEST(SceneObject, MirrorKeepsTheLitShareOfItsEnvironment)
{
    // Loaded separately and never made a mirror, so it still holds the bytes from before the lift.
    TGLBaseBitmap raw;
    raw.LoadFromResource("SPHEREMAP1");
    TGLObjectTexture mirror;
    for (int pass = 0; pass < 2; ++pass) {
        mirror.SetMirror(true, false, "SPHEREMAP1");
        mirror.SetMirror(false, false, "SPHEREMAP1");
    }
    mirror.SetMirror(true, false, "SPHEREMAP1");
    ASSERT_EQ(mirror.FWidth, raw.FWidth);
    ASSERT_EQ(mirror.FPixels->Count(), raw.FPixels->Count());
    const auto *in = static_cast<const std::uint8_t *>(raw.FPixels->Data());
    const auto *out = static_cast<const std::uint8_t *>(mirror.FPixels->Data());
    for (int i = 0; i < raw.FPixels->Count(); ++i) {
        // A byte of 100 becomes 102 + 60 = 162. Lifting twice would show: 0 must give 102, while a
        // second pass would make it 163.
        const int expected = i % 4 == 3 ? 255 : int(std::lround(0.4 * 255 + 0.6 * in[i]));
        ASSERT_EQ(out[i], expected) << "byte " << i << " of " << int(in[i]);
    }
}

TEST(ObjectList, ClearDestroysOwnedItemsAndNotifiesOnce)
{
    // Static because a member function of a local struct cannot use the enclosing function's
    // ordinary locals.
    static int destroyed = 0;
    struct Counted : TGLObject {
        ~Counted() override { ++destroyed; }
    };
    TGLObjectList list;
    int events = 0;
    // The list deletes what it holds, so items must come from new. Both are added before the
    // handlers are set, which keeps their own events out of the counts.
    list.Add(new Counted());
    list.Add(new Counted());
    std::vector<TListNotification> notes;
    list.FOnNotify = [&](TGLObject *, TListNotification a) { notes.push_back(a); };
    list.FOnChange = [&](TGLObjectList *) { ++events; };
    list.Clear();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(notes, (std::vector<TListNotification>{lnDeleted, lnDeleted}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.AddNew()->FOwner, &list);
}
} // namespace
