#pragma once
// A vector array that reports each change through events and groups its vectors
// into triangles (three each) or lines (two each).
#include "HugeArry.h"

#include <functional>

class THuge3DVectorEx : public THuge3DVector {
  public:
    using TVectorEvent = std::function<void(const T3DVector &V, int Index)>;

    explicit THuge3DVectorEx(int InitialCapacity) : THuge3DVector(InitialCapacity) {}
    static THuge3DVectorEx *CreateForTriangles(int N) { return new THuge3DVectorEx(3 * N); }
    static THuge3DVectorEx *CreateForLines(int N) { return new THuge3DVectorEx(2 * N); }

    // Fired after SetItem, Insert, AddVector and Delete. After a Delete the
    // vector is the one now at the deleted index (the deleted one when it was the last).
    TVectorEvent OnVectorChange;
    // Fired after AddVector only, after OnVectorChange.
    TVectorEvent OnVectorAdd;
    // Fired after Delete with the deleted vector.
    TVectorEvent OnVectorDelete;

    // The add that fires OnVectorChange and OnVectorAdd; the plain Add fires nothing.
    virtual int AddVector(const T3DVector &V);
    void SetItem(int Index, const T3DVector &V) override;
    void Insert(const T3DVector &V, int Index) override;
    void Delete(int Index) override;
    using THuge3DVector::Add;
    using THuge3DVector::GetItem;

    // Returns the index of the first vector div 3.
    int AddTriangleItems(const T3DVector &V0, const T3DVector &V1, const T3DVector &V2);
    void GetTriangle(int I, T3DTriangle &T) const;
    int TriangleCount() const { return Count() / 3; }
    // Returns the index of the first vector div 2.
    int AddLine(const T3DVector &V0, const T3DVector &V1);
    int LineCount() const { return Count() / 2; }
};
