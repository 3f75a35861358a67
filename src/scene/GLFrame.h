#pragma once
// Frames: scene-graph nodes with their own transform and four owning lists (meshes,
// 3D strings, line sets, child frames). Drawing a frame applies its transform and
// draws every visible member under it. The root frame of a view also keeps a
// flattened, non-owning list of every object in the tree, refreshed whenever any
// list in the tree gains or loses a member.
#include "GLFonts.h"
#include "GLLines.h"
#include "GLMesh.h"
#include "GLRenderer.h"

#include <memory>
#include <vector>

class TGLFrameList;
class TGLObjectRefList;

// One drawn object of the last render: kind 0 mesh, 1 3D string, 2 line set.
struct TPickEntry {
    int Kind = 0;
    TGLObject *Object = nullptr;
};
using TPickList = std::vector<TPickEntry>;

class TGLFrame : public TGLObject {
  public:
    explicit TGLFrame(TGLObjectList::TItemNotify OnNotify = nullptr);
    ~TGLFrame() override;

    // Union of the members' bounds; an empty list contributes the origin.
    T3DVector GetMax() const override;
    T3DVector GetMin() const override;
    void Assign(const TGLObject &Source) override;
    // Forgets the GL names of every member and child frame, the whole tree down.
    void ForgetGLNames() override;
    // Draws the frame's members under its transform and descends into child frames.
    virtual void RenderFrame(TPickList &PickList);
    // Appends every mesh, string and line set, then each child frame followed by its
    // own objects (depth first); each object keeps its owner.
    void CollectObjects(TGLObjectRefList &List) const;
    void DrawGrids();

    const std::unique_ptr<TGLMeshList> FMeshes;
    const std::unique_ptr<TGLStringList3D> FStrings;
    const std::unique_ptr<TGLLineList> FLines;
    const std::unique_ptr<TGLFrameList> FFrames;
    TColor FGridXYColor = 0x00FF00;
    TColor FGridYZColor = 0x00FFFF;
    TColor FGridXZColor = 0xFFFF00;
    bool FShowGridYZ = true, FShowGridXY = true, FShowGridXZ = true;
    bool FShowGrids = false;

  private:
    template <class F> void ForEachList(F &&Fn) const;
};

class TGLFrameList : public TGLObjectList {
  public:
    // Creates a frame whose lists report to this list's notification handler and
    // whose change event is this list's; names it "Frame-" and its index plus one.
    int AddFrame(TGLFrame *&Frame);
    TGLObject *AddNew() override;
    TGLFrame *Items(int I) const { return static_cast<TGLFrame *>(Item(I)); }
    void Assign(const TGLObjectList &Source) override;
};

// A list that only refers to objects owned by the lists of a frame tree: it never
// owns, frees or re-owns them.
class TGLObjectRefList {
  public:
    void Add(TGLObject *Obj) { FItems.push_back(Obj); }
    int Count() const { return int(FItems.size()); }
    TGLObject *Item(int I) const { return FItems[std::size_t(I)]; }
    // Forgets every reference without touching the objects.
    void ClearRefs() { FItems.clear(); }

  private:
    std::vector<TGLObject *> FItems;
};

class TGLBaseFrame : public TGLFrame {
  public:
    TGLBaseFrame();
    ~TGLBaseFrame() override;
    void RebuildFlatList();
    std::unique_ptr<TGLObjectRefList> FAllObjects;
};

// Bounds of the visible objects of the root frame's flattened list: the component-
// wise minimum of their minima (maximum of their maxima); (0, 0, 0) when none is
// visible.
T3DVector SceneMin(const TGLBaseFrame &Frame);
T3DVector SceneMax(const TGLBaseFrame &Frame);
// Places every object of the flattened list at the depth where the scene's diagonal
// spans the view's width (WidthUnits = view width / 100) seen from EyeZ, and makes
// that its home position.
void FitAll(TGLBaseFrame &Frame, double WidthUnits, double EyeZ);
