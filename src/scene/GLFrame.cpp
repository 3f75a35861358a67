/*
 * Builds, draws and measures a tree of frames, each owning meshes, strings, line sets and child
 * frames. The root's notification handler is handed down to the lists of frames created below it,
 * so an addition at any depth rebuilds the root's flat list, while change events are wired upward
 * one frame at a time. Drawing walks the tree and logs what it draws for picking. Scene bounds and
 * fitting read the flat list instead, so it has to match the tree when they run.
 */
#include "GLFrame.h"

#include "GLTexture.h"
#include "OpenGL15.h"

#include <cmath>

TGLFrame::TGLFrame(TGLObjectList::TItemNotify OnNotify)
    : FMeshes(std::make_unique<TGLMeshList>()), FStrings(std::make_unique<TGLStringList3D>()),
      FLines(std::make_unique<TGLLineList>()), FFrames(std::make_unique<TGLFrameList>())
{
    // The four lists share one notification handler but report changes to this frame, which is how
    // an edit to a member reaches the frame that holds it.
    ForEachList([&](TGLObjectList &l) {
        l.FOnNotify = OnNotify;
        l.FOnChange = [this](TGLObjectList *) { Changed(); };
    });
    ResetTransform();
}

TGLFrame::~TGLFrame()
{
    // The lists are destroyed after this body has run, so their callbacks are cut first; otherwise
    // a list being torn down could call into a half-destroyed frame.
    ForEachList([](TGLObjectList &l) {
        l.FOnNotify = nullptr;
        l.FOnChange = nullptr;
    });
}

template <class F> void TGLFrame::ForEachList(F &&Fn) const
{
    Fn(*FMeshes);
    Fn(*FStrings);
    Fn(*FLines);
    Fn(*FFrames);
}

void TGLFrame::ForgetGLNames()
{
    TGLObject::ForgetGLNames();
    ForEachList([](TGLObjectList &l) {
        for (int i = 0; i < l.Count(); ++i)
            l.Item(i)->ForgetGLNames();
    });
}

namespace {
// The union over one list: the origin for an empty list, else from its first member.
template <bool IsMax> T3DVector ListBound(const TGLObjectList &L)
{
    // Starting from the first member keeps the origin out of a non-empty list's box. The callers
    // still merge in the origin for each empty list: a frame holding just a mesh that spans X 2 to
    // 5 reports a minimum X of 0.
    if (L.Count() == 0)
        return {0, 0, 0};
    T3DVector r = IsMax ? L.Item(0)->GetMax() : L.Item(0)->GetMin();
    for (int i = 1; i < L.Count(); ++i)
        r = IsMax ? VectorMax(r, L.Item(i)->GetMax()) : VectorMin(r, L.Item(i)->GetMin());
    return r;
}
} // namespace

T3DVector TGLFrame::GetMax() const
{
    T3DVector r = VectorMax(ListBound<true>(*FLines), ListBound<true>(*FMeshes));
    r = VectorMax(r, ListBound<true>(*FStrings));
    return VectorMax(r, ListBound<true>(*FFrames));
}

T3DVector TGLFrame::GetMin() const
{
    T3DVector r = VectorMin(ListBound<false>(*FLines), ListBound<false>(*FMeshes));
    r = VectorMin(r, ListBound<false>(*FStrings));
    return VectorMin(r, ListBound<false>(*FFrames));
}

void TGLFrame::Assign(const TGLObject &Source)
{
    TGLObject::Assign(Source);
    if (const auto *s = dynamic_cast<const TGLFrame *>(&Source)) {
        FMeshes->Assign(*s->FMeshes);
        FStrings->Assign(*s->FStrings);
        FLines->Assign(*s->FLines);
        FFrames->Assign(*s->FFrames);
    }
}

void TGLFrame::CollectObjects(TGLObjectRefList &List) const
{
    // The references are non-owning, so the result holds good only until a list in the tree loses
    // a member.
    const auto take = [&](const TGLObjectList &L) {
        for (int i = 0; i < L.Count(); ++i)
            List.Add(L.Item(i));
    };
    take(*FMeshes);
    take(*FStrings);
    take(*FLines);
    for (int i = 0; i < FFrames->Count(); ++i) {
        TGLFrame *f = FFrames->Items(i);
        List.Add(f);
        f->CollectObjects(List);
    }
}

void TGLFrame::DrawGrids()
{
    TAttribGuard saved;
    // With lighting on, the current colour would not be used directly, so the lines would not show
    // in their grid colours. The switch has to come before glBegin, as glDisable is not allowed
    // inside a begin/end pair.
    GL::glDisable(GL_LIGHTING);
    GL::glBegin(GL_LINES);
    const auto color = [](TColor c) {
        float r, g, b;
        ColorToGL(c, r, g, b);
        GL::glColor4f(r, g, b, 1);
    };
    // Each step adds two lines per shown plane, one along each axis; the seven steps make a 7 by 7
    // grid of unit cells' edges from -3 to 3.
    for (int i = -3; i <= 3; ++i) {
        if (FShowGridXY) {
            color(FGridXYColor);
            GL::glVertex3d(i, -3, 0);
            GL::glVertex3d(i, 3, 0);
            GL::glVertex3d(-3, i, 0);
            GL::glVertex3d(3, i, 0);
        }
        if (FShowGridXZ) {
            color(FGridXZColor);
            GL::glVertex3d(i, 0, -3);
            GL::glVertex3d(i, 0, 3);
            GL::glVertex3d(-3, 0, i);
            GL::glVertex3d(3, 0, i);
        }
        if (FShowGridYZ) {
            color(FGridYZColor);
            GL::glVertex3d(0, i, -3);
            GL::glVertex3d(0, i, 3);
            GL::glVertex3d(0, -3, i);
            GL::glVertex3d(0, 3, i);
        }
    }
    GL::glEnd();
}

namespace {
// Restores the modelview matrix when it goes out of scope, also on an exception.
struct TMatrixGuard {
    TMatrixGuard() { GL::glPushMatrix(); }
    ~TMatrixGuard() { GL::glPopMatrix(); }
};

template <class T> void RenderList(const TGLObjectList &L, int Kind, bool FrameVisible, TPickList &Picks)
{
    for (int i = 0; i < L.Count(); ++i) {
        auto *r = static_cast<TGLRenderer *>(L.Item(i));
        // One push per object keeps its transform from leaking into the next one in the list.
        TMatrixGuard m;
        if (FrameVisible && r->FVisible) {
            Picks.push_back({Kind, r});
            // The name is the object's index in Picks, so a hit is resolved by plain indexing: the
            // first object drawn gets 0. Numbering runs on across lists and child frames because
            // they share Picks. In selection mode the caller must have pushed a name already,
            // since glLoadName fails on an empty name stack.
            GL::glLoadName(GLuint(Picks.size() - 1));
            // The flag is read once so that EndTexture matches BeginTexture even if it changes
            // during Render. The local guard ends the texture on an exception too, and before the
            // matrix is popped.
            const bool textured = r->FTexture->FEnabled;
            if (textured)
                r->FTexture->BeginTexture();
            struct TEnd {
                TGLRenderer *R;
                bool On;
                ~TEnd()
                {
                    if (On)
                        R->FTexture->EndTexture();
                }
            } end{r, textured};
            r->Render();
        } else
            r->ApplyTransform();
    }
}
} // namespace

void TGLFrame::RenderFrame(TPickList &PickList)
{
    // Push and pop act on the current matrix stack, so the modelview has to be selected before the
    // guard is made.
    GL::glMatrixMode(GL_MODELVIEW);
    TMatrixGuard m;
    ApplyTransform();
    if (FShowGrids)
        DrawGrids();
    RenderList<TGLMesh>(*FMeshes, 0, FVisible, PickList);
    RenderList<TGL3DString>(*FStrings, 1, FVisible, PickList);
    RenderList<TGLLines>(*FLines, 2, FVisible, PickList);
    // The frame's FVisible covers its own three member lists; child frames are entered regardless
    // and test their own flag.
    for (int i = 0; i < FFrames->Count(); ++i)
        FFrames->Items(i)->RenderFrame(PickList);
}

// ---------------------------------------------------------------- TGLFrameList

int TGLFrameList::AddFrame(TGLFrame *&Frame)
{
    // Passing on FOnNotify is what lets additions inside the new frame reach the root. The list
    // owns the frame once it is appended; the caller's pointer is just a reference.
    Frame = new TGLFrame(FOnNotify);
    // Added without firing: the change comes once, after naming.
    Append(std::unique_ptr<TGLObject>(Frame));
    Notify(Frame, lnAdded);
    Frame->FOnChange = [this](TGLObject *) { Changed(); };
    const int index = Count() - 1;
    Frame->SetName("Frame-" + std::to_string(index + 1));
    Changed();
    return index;
}

TGLObject *TGLFrameList::AddNew()
{
    TGLFrame *f;
    AddFrame(f);
    return f;
}

void TGLFrameList::Assign(const TGLObjectList &Source)
{
    if (!dynamic_cast<const TGLFrameList *>(&Source)) {
        TGLObjectList::Assign(Source);
        return;
    }
    Clear();
    // Copies are made through AddNew so that they carry this list's handlers, not the source's;
    // nested frames are copied by the same route.
    for (int i = 0; i < Source.Count(); ++i)
        AddNew()->Assign(*Source.Item(i));
}

// ---------------------------------------------------------------- TGLBaseFrame

TGLBaseFrame::TGLBaseFrame()
    : TGLFrame([this](TGLObject *, TListNotification) { RebuildFlatList(); }),
      FAllObjects(std::make_unique<TGLObjectRefList>())
{
}

TGLBaseFrame::~TGLBaseFrame()
{
    // The members die with the lists; forget them first so nothing refers back.
    FMeshes->FOnNotify = nullptr;
    FStrings->FOnNotify = nullptr;
    FLines->FOnNotify = nullptr;
    FFrames->FOnNotify = nullptr;
    FAllObjects.reset();
}

void TGLBaseFrame::RebuildFlatList()
{
    // The list is null once the root's destructor has reset it, and a late notification then has
    // nothing to refresh.
    if (!FAllObjects)
        return;
    FAllObjects->ClearRefs();
    CollectObjects(*FAllObjects);
    Changed();
}

namespace {
template <bool IsMax> T3DVector SceneBound(const TGLBaseFrame &Frame)
{
    bool first = true;
    T3DVector r{0, 0, 0};
    const TGLObjectRefList &all = *Frame.FAllObjects;
    for (int i = 0; i < all.Count(); ++i) {
        const TGLObject *o = all.Item(i);
        // Because hidden objects are skipped, the first visible one need not be at index 0, hence
        // the flag. Child frames are in the list as well, and their own bounds count hidden
        // members and the origin of empty lists.
        if (!o->FVisible)
            continue;
        const T3DVector v = IsMax ? o->GetMax() : o->GetMin();
        r = first ? v : (IsMax ? VectorMax(r, v) : VectorMin(r, v));
        first = false;
    }
    return r;
}
} // namespace

T3DVector SceneMin(const TGLBaseFrame &Frame)
{
    return SceneBound<false>(Frame);
}
T3DVector SceneMax(const TGLBaseFrame &Frame)
{
    return SceneBound<true>(Frame);
}

void FitAll(TGLBaseFrame &Frame, double WidthUnits, double EyeZ)
{
    // The diagonal is measured before any object is moved. With a diagonal of 6 and WidthUnits 4,
    // F is 1.5 and the objects go to Z = EyeZ - 15; with nothing visible the diagonal is 0 and
    // they land at EyeZ.
    const double D = VectorLength(VectorSubtract(SceneMax(Frame), SceneMin(Frame)));
    const double F = D / WidthUnits;
    const TGLObjectRefList &all = *Frame.FAllObjects;
    for (int i = 0; i < all.Count(); ++i) {
        TGLObject *o = all.Item(i);
        if (o == &Frame)
            continue;
        o->ResetTransform();
        o->FPosition.Z = EyeZ - 10 * F;
        o->FHomePosition = o->FPosition;
    }
}
