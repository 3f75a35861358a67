#pragma once
// Scene objects: TGLObject carries a name, visibility, bounds and a rigid transform
// (position, orientation quaternion, pivot, per-axis scale) with the drag and rotation
// logic the view uses for navigation. TGLRenderer adds the material and blending
// model and owns a texture. TGLObjectList owns its objects and reports changes.
//
// Geometry and transform operations do not notify; setters of visible properties
// call Changed only when the value really changes.
#include "Matrices.h"
#include "Vectors.h"

#include <GL/gl.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGLObjectList;
class TGLObjectTexture;

enum TShadeMode : std::uint8_t { smWire, smFlat, smSmooth };

// Keys and buttons held during a mouse event.
enum TShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = unsigned;

// Holder of animation records; nothing in the program adds records.
struct TGLAnimator {
    struct TRecord {
        double Time = 0;
        T3DVector Position, Angles;
    };
    std::vector<TRecord> Records;
};

class TGLObject {
  public:
    using TNotifyEvent = std::function<void(TGLObject *Sender)>;

    TGLObject();
    virtual ~TGLObject();
    TGLObject(const TGLObject &) = delete;
    TGLObject &operator=(const TGLObject &) = delete;

    virtual T3DVector GetMax() const { return FMax; }
    virtual T3DVector GetMin() const { return FMin; }
    virtual void SetMax(const T3DVector &V) { FMax = V; }
    virtual void SetMin(const T3DVector &V) { FMin = V; }
    virtual void Assign(const TGLObject &Source);
    // Combines another object into this one; the base only grows the bounds.
    virtual void Merge(const TGLObject &Other);
    // Issues the object to OpenGL; the base only applies the transform.
    virtual void Render() { ApplyTransform(); }
    // Identity orientation at the origin, unit scale, home cleared.
    virtual void Reset();
    // The OpenGL context this object drew in is gone (or about to go): drop every GL
    // name the object holds (textures, display lists, buffers) without deleting
    // them, so that nothing later frees a name that now belongs to another object,
    // and the next draw makes fresh names in the current context. Every class that
    // makes GL names overrides this and calls its base; the base holds none.
    virtual void ForgetGLNames() {}

    // Fires FOnChange, then the owner list's change event.
    void Changed();
    void SetName(const std::string &S);
    const std::string &Name() const { return FName; }
    void SetSelected(bool B);
    bool Selected() const { return FSelected; }
    double UniformScale() const { return FScale.X; }
    void SetUniformScale(double V);
    void TranslateBy(const T3DVector &V) { FPosition = VectorAdd(FPosition, V); }
    void Translate(double X, double Y, double Z) { TranslateBy(MakeVector(X, Y, Z)); }
    // A direction in eye coordinates turned into the parent's coordinates.
    T3DVector ToParentDirection(const T3DVector &V) const;
    void SetOrientationAngles(double AX, double AY, double AZ);
    // The new rotation goes on the left of the current orientation.
    void RotateBy(double AX, double AY, double AZ);
    void SetOrbitAngles(double Yaw, double Pitch);
    // One navigation step in degrees: about the view's axes (free mode) or as
    // yaw and pitch of an orbit (roll ignored).
    void Rotate(double DPitch, double DYaw, double DRoll);
    void RepeatLastRotation();
    void MouseDown(int X, int Y);
    // Left drag turns, right drag pans, left+right or middle drag moves in depth.
    void MouseMove(TShiftState Shift, int X, int Y);
    // Pixels per scene unit at the object's depth (1000 pixels per unit at distance 1).
    double ScaleFactor() const;
    // Identity orientation at the home position, no pivot, unit scale; the object's
    // matrix follows from the parent's of the last draw without asking OpenGL.
    void ResetTransform();
    void ResetOrientation();
    void ResetPosition() { FPosition = FHomePosition; }
    void ClearHome();
    // Only while drawing: captures the parent matrix, applies position, rotation about
    // the pivot and scale, and captures the object matrix.
    void ApplyTransform();
    // The object's own transform (position, turn about the pivot, scale) as a matrix.
    T4DMatrix LocalMatrix() const;

    int FLastX = 0, FLastY = 0;
    bool FVisible = true;
    std::string FName;
    T3DVector FScale{1, 1, 1};
    bool FSelected = true;
    T3DVector FMin{0, 0, 0}, FMax{0, 0, 0};
    bool FFreeRotation = true;
    bool FTracking = false;
    TNotifyEvent FOnChange;
    double FOrbitYaw = 0, FOrbitPitch = 0;
    // The modelview the object was last drawn under (its parent's, the camera's for a
    // root frame) and that with the object's own transform on top. Drawing captures
    // both; between draws they are what navigation reads (turns about the screen's
    // axes, pans, the pixels per unit), and a reset makes the second from the first.
    T4DMatrix FObjectMatrix = IdentityMatrix;
    T4DMatrix FParentMatrix = IdentityMatrix;
    double FLastRotation[3] = {0, 0, 0}; // pitch, yaw, roll
    TQuaternion FOrientation = IdentityQuaternion;
    T3DVector FPosition{0, 0, 0};
    T3DVector FHomePosition{0, 0, 0};
    double FHomeAngles[3] = {0, 0, 0};
    T3DVector FRotationCentre{0, 0, 0};
    bool FDepthDragMovesX = false;
    TGLObjectList *FOwner = nullptr;
    std::unique_ptr<TGLAnimator> FAnimator;

  private:
    bool FSelectedInit = false;
};

class TGLRenderer : public TGLObject {
  public:
    TGLRenderer();
    ~TGLRenderer() override;

    // The object's representative colour (shown in the materials dialog).
    virtual TColor GetColor() const { return clWhite; }
    virtual void SetShadeMode(TShadeMode Mode);
    TShadeMode ShadeMode() const { return FShadeMode; }
    // The renderer reset: transform, unit scale and material back to defaults.
    virtual void Clear();
    // Gives every part of the object one colour; nothing in the base.
    virtual void SetColor(TColor Color) {}
    void Assign(const TGLObject &Source) override;
    void Merge(const TGLObject &Other) override;
    void Render() override;
    // Forgets the texture's names (image and cube map).
    void ForgetGLNames() override;

    // Two-sided lighting: back faces lit from their own side in the front's colours.
    void SetTwoSided(bool B);
    // Front/back colours: with two-sided lighting the front faces are drawn in
    // FFrontColor and the back faces in FBackColor instead of the vertex colours;
    // without it the vertex colours win.
    void SetFrontBackColors(bool B);
    void SetBackColor(TColor C);
    void SetFrontColor(TColor C);
    // (100 - transparency) / 100.
    double Alpha() const { return (100.0 - FTransparency) / 100.0; }
    void ResetMaterial();
    void ApplyBlend();
    void ApplyMaterial();
    void ApplyColorMaterial();

    TColor FBackColor = 0xFF0000;
    TColor FFrontColor = 0x008000;
    bool FTwoSided = false;
    bool FFrontBackColors = false;
    TShadeMode FShadeMode = smSmooth;
    bool FTransparent = false;
    bool FUserBlend = false;
    bool FDepthCheck = false;
    bool FBlendBackground = false;
    GLenum FBlendSource = GL_SRC_ALPHA;
    GLenum FBlendDest = GL_ONE;
    double FTransparency = 0;
    TGLVector4 FEmission{0, 0, 0, 0};
    TGLVector4 FSpecular{0.5f, 0.5f, 0.5f, 1};
    float FShininess = 10.0f;
    std::unique_ptr<TGLObjectTexture> FTexture;
};

// Saves every OpenGL attribute group for the lifetime of the guard, so nothing a
// renderer sets leaks into the next object, also when drawing fails.
class TAttribGuard {
  public:
    TAttribGuard();
    ~TAttribGuard();
    TAttribGuard(const TAttribGuard &) = delete;
    TAttribGuard &operator=(const TAttribGuard &) = delete;
};

enum TListNotification : std::uint8_t { lnAdded, lnExtracted, lnDeleted };

// A list that owns its objects: each lives as long as it is in the list.
class TGLObjectList {
  public:
    using TNotifyEvent = std::function<void(TGLObjectList *Sender)>;
    using TItemNotify = std::function<void(TGLObject *Item, TListNotification Action)>;

    TGLObjectList() = default;
    virtual ~TGLObjectList();
    TGLObjectList(const TGLObjectList &) = delete;
    TGLObjectList &operator=(const TGLObjectList &) = delete;

    // Appends Obj (the list takes it over and becomes its owner), fires Changed.
    virtual int Add(TGLObject *Obj);
    // Creates an object of the list's kind, adds it and returns it.
    virtual TGLObject *AddNew();
    // Removes and destroys all items, then fires Changed once.
    virtual void Clear();
    virtual void Assign(const TGLObjectList &Source);
    // Deletes item I.
    void Delete(int I);
    int IndexOf(const TGLObject *Obj) const;

    void Changed();
    int Count() const { return int(FItems.size()); }
    TGLObject *Item(int I) const { return FItems[std::size_t(I)].get(); }

    TNotifyEvent FOnChange;
    TItemNotify FOnNotify;

  protected:
    std::vector<std::unique_ptr<TGLObject>> FItems;
    void Notify(TGLObject *Item, TListNotification Action);
    // Appends Obj, making this list its owner, without firing anything.
    void Append(std::unique_ptr<TGLObject> Obj);
};
