/*
 * Holds the placement and drawing state of scene objects, sends it to OpenGL, and keeps the
 * objects in an owning list. Drags and rotations change stored numbers only; a draw turns them
 * into matrix calls and captures the modelview before and after. Later drags use those captured
 * matrices to turn mouse steps into moves of the object, so they follow the view as last drawn.
 * Changes made through the notifying setters reach the object's own callback first and then its
 * list's.
 */
#include "GLRenderer.h"

#include "GLTexture.h"
#include "OpenGL15.h"

#include <cmath>

namespace {
// Brings an angle into [0, 360]; 360 itself stays.
double Wrap360(double A)
{
    if (!std::isfinite(A))
        return A;
    // One exact remainder, whatever the size of the angle.
    if (A > 360) {
        // 725 becomes 5, while 720 becomes 360 and not 0.
        const double r = std::fmod(A, 360.0);
        return r == 0 ? 360.0 : r;
    }
    if (A < 0) {
        // fmod keeps the sign, so -30 becomes 330; -360 leaves no remainder and becomes 0.
        const double r = std::fmod(A, 360.0);
        return r < 0 ? r + 360.0 : 0.0;
    }
    return A;
}
} // namespace

// ---------------------------------------------------------------- TGLObject

TGLObject::TGLObject() : FAnimator(std::make_unique<TGLAnimator>())
{
    FVisible = true;
    SetSelected(true);
    Reset();
    FObjectMatrix = IdentityMatrix;
    FParentMatrix = IdentityMatrix;
    FFreeRotation = true;
    FTracking = false;
}

TGLObject::~TGLObject() = default;

void TGLObject::Changed()
{
    if (FOnChange)
        FOnChange(this);
    if (FOwner)
        FOwner->Changed();
}

void TGLObject::SetName(const std::string &S)
{
    if (S != FName) {
        FName = S;
        Changed();
    }
}

void TGLObject::SetSelected(bool B)
{
    if (B != FSelected) {
        FSelected = B;
        Changed();
    }
}

void TGLObject::SetUniformScale(double V)
{
    if (V != FScale.X)
        FScale = {V, V, V};
}

// Name and selection go through their setters, so observers hear when they differ. The callback
// and the owner stay the target's own.
void TGLObject::Assign(const TGLObject &Source)
{
    FAnimator->Records = Source.FAnimator->Records;
    SetMin(Source.GetMin());
    SetMax(Source.GetMax());
    FOrientation = Source.FOrientation;
    FPosition = Source.FPosition;
    FHomePosition = Source.FHomePosition;
    FRotationCentre = Source.FRotationCentre;
    FDepthDragMovesX = Source.FDepthDragMovesX;
    FObjectMatrix = Source.FObjectMatrix;
    FParentMatrix = Source.FParentMatrix;
    for (int i = 0; i < 3; ++i)
        FLastRotation[i] = Source.FLastRotation[i];
    SetUniformScale(Source.UniformScale());
    // Copied whole as well, so that a scale differing between the axes comes across.
    FScale = Source.FScale;
    SetSelected(Source.FSelected);
    FVisible = Source.FVisible;
    SetName(Source.FName);
}

void TGLObject::Merge(const TGLObject &Other)
{
    SetMin(VectorMin(GetMin(), Other.GetMin()));
    SetMax(VectorMax(GetMax(), Other.GetMax()));
}

void TGLObject::Reset()
{
    ResetTransform();
    ResetOrientation();
    ResetPosition();
    // Comes last and runs ResetTransform again with a zero home, so the object ends unturned at
    // the origin whatever home it had.
    ClearHome();
}

T3DVector TGLObject::ToParentDirection(const T3DVector &V) const
{
    // The transpose undoes a matrix only when it is a pure rotation, so the scale has to go first.
    const T4DMatrix N = MatrixRemoveScale(FParentMatrix);
    return MatrixTransformPoint(MatrixTranspose(N), V);
}

void TGLObject::SetOrientationAngles(double AX, double AY, double AZ)
{
    FOrientation = QuaternionFromAngles(AX, AY, AZ);
}

void TGLObject::RotateBy(double AX, double AY, double AZ)
{
    // Turns about different axes do not commute, so the step is multiplied onto the orientation
    // and not added to angles.
    FOrientation = QuaternionMultiply(QuaternionFromAngles(AX, AY, AZ), FOrientation);
}

// Builds the orientation afresh from the two angles, so repeated small steps gather no roll or
// rounding drift in the quaternion.
void TGLObject::SetOrbitAngles(double Yaw, double Pitch)
{
    FOrbitYaw = Yaw;
    FOrbitPitch = Pitch;
    const double P = Pitch + 90;
    T3DVector U{1, 0, 0}, V{0, -1, 0};
    RotatePoint(U, {0, 0, 0}, Yaw, P);
    RotatePoint(V, {0, 0, 0}, Yaw, P);
    // U and V get the same turn and stay perpendicular; W completes them. Unturned, V x U is (0,
    // 0, 1), and the order U, W, V makes a right-handed set, which a quaternion needs.
    const T3DVector W = VectorCross(V, U);
    FOrientation = QuaternionFromMatrix(MatrixFromAxes(U, W, V));
}

void TGLObject::Rotate(double DPitch, double DYaw, double DRoll)
{
    if (FFreeRotation) {
        const double pitch = Wrap360(DPitch), yaw = Wrap360(DYaw), roll = Wrap360(DRoll);
        // The step is given about the view's axes; turn it into the object's axes.
        const TQuaternion Qm = QuaternionFromMatrix(FParentMatrix);
        const TQuaternion Qv = QuaternionFromAngles(pitch, yaw, roll);
        // Conjugating by the parent's rotation gives the same turn as seen below the parent. With
        // an identity parent the step stays as it was.
        const TQuaternion Ql = QuaternionMultiply(QuaternionMultiply(QuaternionConjugate(Qm), Qv), Qm);
        QuaternionToAngles(Ql, FLastRotation[0], FLastRotation[1], FLastRotation[2]);
        RotateBy(FLastRotation[0], FLastRotation[1], FLastRotation[2]);
    } else {
        FLastRotation[0] = DPitch;
        FLastRotation[1] = DYaw;
        // Orbit mode has no roll, so DRoll is dropped.
        FLastRotation[2] = 0;
        FOrbitYaw -= DYaw;
        FOrbitPitch -= DPitch;
        // The pitch stops at the poles, so the view cannot tip over: pitch 80 with a DPitch of -20
        // would be 100 and becomes 90. The yaw wraps instead: 10 with a DYaw of 30 goes to -20,
        // then 340.
        if (FOrbitPitch > 90)
            FOrbitPitch = 90;
        if (FOrbitPitch < -90)
            FOrbitPitch = -90;
        FOrbitYaw = Wrap360(FOrbitYaw);
        SetOrbitAngles(FOrbitYaw, FOrbitPitch);
    }
}

void TGLObject::RepeatLastRotation()
{
    Rotate(FLastRotation[0], FLastRotation[1], FLastRotation[2]);
}

void TGLObject::MouseDown(int X, int Y)
{
    FTracking = true;
    FLastX = X;
    FLastY = Y;
    // A press without a drag thus leaves RepeatLastRotation nothing to repeat.
    FLastRotation[0] = FLastRotation[1] = FLastRotation[2] = 0;
}

// Gives the pixels of mouse travel per unit of movement, 1000 over the depth of the box's centre,
// so a far object moves more units per pixel. At depth 10 the factor is 100, and a drag of 50
// pixels moves 0.5 units.
double TGLObject::ScaleFactor() const
{
    const T3DVector C = VectorScale(VectorAdd(GetMin(), GetMax()), 0.5);
    const T3DVector T = MatrixTranslation(FObjectMatrix);
    double Z = std::fabs(VectorAdd(T, C).Z);
    const double S = std::fabs(VectorLength(VectorSubtract(GetMax(), GetMin())) / 4);
    // A quarter of the box's diagonal is the least depth used. It keeps the division away from
    // zero when an object with some extent sits at the eye.
    if (Z < S)
        Z = S;
    return std::fabs(100 / (Z / 10));
}

void TGLObject::MouseMove(TShiftState Shift, int X, int Y)
{
    if (!FTracking)
        return;
    const double F = ScaleFactor();
    const double dx = X - FLastX, dy = Y - FLastY;
    // Two buttons are tested by their bits, so further bits in Shift do not matter. A single
    // button is compared for equality below, and any further bit stops that drag.
    const bool both = (Shift & ssLeft) && (Shift & ssRight);
    if (both || Shift == ssMiddle) {
        T3DVector D{FDepthDragMovesX ? -2 * dx / F : 0, 0, -2 * dy / F};
        // The step is measured along the view's axes, but the position is applied under the
        // parent's matrix, hence the conversion.
        TranslateBy(ToParentDirection(D));
    } else if (Shift == ssLeft) {
        Rotate(dy, dx, 0);
    } else if (Shift == ssRight) {
        // Mouse Y grows downwards and the view's Y upwards, so dy changes sign.
        TranslateBy(ToParentDirection({dx / F, -dy / F, 0}));
    } else
        return;
    FLastX = X;
    FLastY = Y;
}

void TGLObject::ResetTransform()
{
    FOrientation = IdentityQuaternion;
    FPosition = FHomePosition;
    FRotationCentre = {0, 0, 0};
    FScale = {1, 1, 1};
    // No OpenGL here: a reset may come on any thread, with any context current or
    // none. The parent stays what the last draw gave (the identity before the first),
    // and the object's matrix is the reset transform on top of it, as the next draw
    // will capture it.
    FObjectMatrix = MatrixMultiply(LocalMatrix(), FParentMatrix);
}

void TGLObject::ResetOrientation()
{
    SetOrientationAngles(FHomeAngles[0], FHomeAngles[1], FHomeAngles[2]);
    FOrbitYaw = 0;
    FOrbitPitch = 0;
}

void TGLObject::ClearHome()
{
    FHomePosition = {0, 0, 0};
    FHomeAngles[0] = FHomeAngles[1] = FHomeAngles[2] = 0;
    ResetTransform();
}

// Computes without OpenGL the transform that ApplyTransform builds with its calls. The two must
// keep the same order, or a reset object would change place at its next draw.
T4DMatrix TGLObject::LocalMatrix() const
{
    // Column-vector order: scale first, then the turn about the pivot, then the move.
    const auto compose = [](const T4DMatrix &A, const T4DMatrix &B) { return MatrixMultiply(B, A); };
    const auto translation = [](const T3DVector &V) {
        T4DMatrix m = IdentityMatrix;
        m[12] = V.X;
        m[13] = V.Y;
        m[14] = V.Z;
        return m;
    };
    T4DMatrix R = IdentityMatrix, S = IdentityMatrix;
    const T3DVector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The columns of R are the turned unit axes, stored column after column.
    for (int c = 0; c < 3; ++c) {
        const T3DVector v = QuaternionRotateVector(FOrientation, axes[c]);
        R[4 * c] = v.X;
        R[4 * c + 1] = v.Y;
        R[4 * c + 2] = v.Z;
    }
    S[0] = FScale.X;
    S[5] = FScale.Y;
    S[10] = FScale.Z;
    // The pivot is in scaled coordinates. With scale 2, a half turn about Z, pivot (1, 0, 0) and
    // no move, the point (1, 0, 0) goes to (2, 0, 0), (1, 0, 0), (-1, 0, 0) and ends at (0, 0, 0).
    return compose(translation(FPosition),
                   compose(translation(FRotationCentre),
                           compose(R, compose(translation(VectorScale(FRotationCentre, -1)), S))));
}

void TGLObject::ApplyTransform()
{
    // Must be read before the calls below multiply onto it. They act on the current matrix, so the
    // matrix mode has to be modelview.
    GL::GetMatrix(GL_MODELVIEW_MATRIX, FParentMatrix.M);
    GL::glTranslated(FPosition.X, FPosition.Y, FPosition.Z);
    GL::glTranslated(FRotationCentre.X, FRotationCentre.Y, FRotationCentre.Z);
    double angle;
    T3DVector axis;
    QuaternionToAxisAngle(FOrientation, angle, axis);
    // glRotated takes degrees; the quaternion's angle is in radians.
    GL::glRotated(angle * 180 / M_PI, axis.X, axis.Y, axis.Z);
    GL::glTranslated(-FRotationCentre.X, -FRotationCentre.Y, -FRotationCentre.Z);
    GL::glScaled(FScale.X, FScale.Y, FScale.Z);
    GL::GetMatrix(GL_MODELVIEW_MATRIX, FObjectMatrix.M);
}

// ---------------------------------------------------------------- TGLRenderer

TGLRenderer::TGLRenderer() : FTexture(std::make_unique<TGLObjectTexture>())
{
    FHomePosition = {0, 0, 0};
    FPosition = {0, 0, 0};
    FDepthDragMovesX = true;
    FTransparency = 0;
    TGLRenderer::Clear();
    FShadeMode = smSmooth;
}

TGLRenderer::~TGLRenderer() = default;

void TGLRenderer::SetShadeMode(TShadeMode Mode)
{
    if (Mode != FShadeMode) {
        FShadeMode = Mode;
        Changed();
    }
}

void TGLRenderer::Clear()
{
    Reset();
    SetUniformScale(1);
    ResetMaterial();
}

void TGLRenderer::ResetMaterial()
{
    FEmission = {0, 0, 0, 0};
    FSpecular = {0.5f, 0.5f, 0.5f, 1};
    FShininess = 10;
}

void TGLRenderer::SetTwoSided(bool B)
{
    if (B != FTwoSided) {
        FTwoSided = B;
        Changed();
    }
}
void TGLRenderer::SetFrontBackColors(bool B)
{
    if (B != FFrontBackColors) {
        FFrontBackColors = B;
        Changed();
    }
}
void TGLRenderer::SetBackColor(TColor C)
{
    if (C != FBackColor) {
        FBackColor = C;
        Changed();
    }
}
void TGLRenderer::SetFrontColor(TColor C)
{
    if (C != FFrontColor) {
        FFrontColor = C;
        Changed();
    }
}

void TGLRenderer::Assign(const TGLObject &Source)
{
    TGLObject::Assign(Source);
    const auto *s = dynamic_cast<const TGLRenderer *>(&Source);
    // A plain TGLObject as source gives only the base part; the drawing state here stays.
    if (!s)
        return;
    FTransparent = s->FTransparent;
    FTransparency = s->FTransparency;
    FDepthCheck = s->FDepthCheck;
    FBlendBackground = s->FBlendBackground;
    FEmission = s->FEmission;
    FSpecular = s->FSpecular;
    FShininess = s->FShininess;
    // The contents are copied into this renderer's own texture object, so the two share no
    // ownership.
    FTexture->Assign(*s->FTexture);
    // The setters come after the plain fields, so an observer they call finds blending, material
    // and texture already copied.
    SetColor(s->GetColor());
    SetShadeMode(s->FShadeMode);
    SetTwoSided(s->FTwoSided);
    SetFrontBackColors(s->FFrontBackColors);
    SetFrontColor(s->FFrontColor);
    SetBackColor(s->FBackColor);
}

void TGLRenderer::ForgetGLNames()
{
    TGLObject::ForgetGLNames();
    FTexture->ForgetGLNames();
}

void TGLRenderer::Merge(const TGLObject &Other)
{
    TGLObject::Merge(Other);
}

// Opaque objects are always depth-tested; FDepthCheck counts only for transparent ones. The
// caller's own blend factors win over the two presets.
void TGLRenderer::ApplyBlend()
{
    if (!FTransparent) {
        GL::glDisable(GL_BLEND);
        GL::glEnable(GL_DEPTH_TEST);
        return;
    }
    if (FUserBlend)
        GL::glBlendFunc(FBlendSource, FBlendDest);
    else if (FBlendBackground)
        GL::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
        GL::glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    GL::glEnable(GL_BLEND);
    if (FDepthCheck)
        GL::glEnable(GL_DEPTH_TEST);
    else
        GL::glDisable(GL_DEPTH_TEST);
}

void TGLRenderer::ApplyMaterial()
{
    GL::glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, FEmission.data());
    GL::glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, FSpecular.data());
    GL::glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, FShininess);
}

void TGLRenderer::ApplyColorMaterial()
{
    const auto colorMaterial = [] {
        // Set before the enable: once enabled, the current colour is written at once into
        // whichever material property is tracked.
        GL::glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        GL::glEnable(GL_COLOR_MATERIAL);
    };
    if (FFrontBackColors) {
        // Tracking must be off here, or the next glColor would overwrite both face colours.
        GL::glDisable(GL_COLOR_MATERIAL);
        const TGLVector4 back = ColorToGLVector4(FBackColor), front = ColorToGLVector4(FFrontColor);
        GL::glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back.data());
        GL::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front.data());
    } else
        colorMaterial();
    // Without two-sided lighting, tracking is turned on again even after the face colours were
    // set, so those hold only when FTwoSided is set too.
    if (FTwoSided)
        GL::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    else
        colorMaterial();
}

// The transform is multiplied onto the modelview and left there, so a caller that goes on to draw
// other objects has to save and restore the matrix.
void TGLRenderer::Render()
{
    ApplyBlend();
    ApplyTransform();
    ApplyMaterial();
    ApplyColorMaterial();
}

// Pushes the attributes here and pops them in the destructor, so they come back on an early return
// or exception too. Matrices are not part of the attribute stack.
TAttribGuard::TAttribGuard()
{
    GL::glPushAttrib(GL_ALL_ATTRIB_BITS);
}
TAttribGuard::~TAttribGuard()
{
    GL::glPopAttrib();
}

// ---------------------------------------------------------------- TGLObjectList

TGLObjectList::~TGLObjectList()
{
    // Callbacks and owner links go before the items are destroyed, so an item that calls Changed
    // while dying cannot reach this list.
    FOnChange = nullptr;
    FOnNotify = nullptr;
    for (const std::unique_ptr<TGLObject> &o : FItems)
        o->FOwner = nullptr;
}

void TGLObjectList::Notify(TGLObject *Item, TListNotification Action)
{
    if (FOnNotify)
        FOnNotify(Item, Action);
}

void TGLObjectList::Append(std::unique_ptr<TGLObject> Obj)
{
    FItems.reserve(FItems.size() + 1); // Obj is not lost when the growth fails
    Obj->FOwner = this;
    FItems.push_back(std::move(Obj));
}

// Takes ownership of Obj, which must come from new and belong to no other owner. Observers get
// lnAdded first, then the general change.
int TGLObjectList::Add(TGLObject *Obj)
{
    Append(std::unique_ptr<TGLObject>(Obj));
    Notify(Obj, lnAdded);
    Changed();
    return int(FItems.size()) - 1;
}

TGLObject *TGLObjectList::AddNew()
{
    auto *o = new TGLObject();
    Add(o);
    return o;
}

void TGLObjectList::Delete(int I)
{
    if (I < 0 || I >= Count())
        return;
    // Taken out first, so during the notice IndexOf no longer finds the object and Count is
    // already lower. It is destroyed when o goes out of scope.
    std::unique_ptr<TGLObject> o = std::move(FItems[std::size_t(I)]);
    FItems.erase(FItems.begin() + I);
    o->FOwner = nullptr;
    // Observers hear of the deletion while the object still exists.
    Notify(o.get(), lnDeleted);
}

int TGLObjectList::IndexOf(const TGLObject *Obj) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Obj)
            return int(i);
    return -1;
}

void TGLObjectList::Clear()
{
    // Deleting from the end moves no other items. Each object gets its own lnDeleted, followed by
    // one Changed for the whole.
    while (!FItems.empty())
        Delete(Count() - 1);
    Changed();
}

void TGLObjectList::Assign(const TGLObjectList &Source)
{
    // Taken over first, so the clearing and adding below are reported to the source's observers
    // and not to this list's former ones.
    FOnChange = Source.FOnChange;
    FOnNotify = Source.FOnNotify;
    Clear();
    for (const std::unique_ptr<TGLObject> &s : Source.FItems)
        AddNew()->Assign(*s);
}

void TGLObjectList::Changed()
{
    if (FOnChange)
        FOnChange(this);
}
