/*
 * Makes each change to the vector array first and reports it afterwards, skipping handlers that
 * are not set. Triangles and lines have no storage of their own: they are runs of three or two
 * vectors, added through AddVector so that each one fires its events.
 */
#include "GLLibrary.h"

int THuge3DVectorEx::AddVector(const T3DVector &V)
{
    const int i = THuge3DVector::Add(V);
    if (OnVectorChange)
        OnVectorChange(V, i);
    if (OnVectorAdd)
        OnVectorAdd(V, i);
    return i;
}

void THuge3DVectorEx::SetItem(int Index, const T3DVector &V)
{
    THuge3DVector::SetItem(Index, V);
    if (OnVectorChange)
        OnVectorChange(V, Index);
}

void THuge3DVectorEx::Insert(const T3DVector &V, int Index)
{
    const int before = Count();
    THuge3DVector::Insert(V, Index);
    // The base ignores an index outside 0..Count, so an unchanged count means there is nothing to
    // report.
    if (Count() != before && OnVectorChange)
        OnVectorChange(V, Index);
}

void THuge3DVectorEx::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    // Copied before the gap closes: deleting index 1 of A, B, C reports C at 1 as changed, then B
    // as deleted.
    const T3DVector deleted = GetItem(Index);
    THuge3DVector::Delete(Index);
    if (OnVectorChange)
        OnVectorChange(Index < Count() ? GetItem(Index) : deleted, Index);
    if (OnVectorDelete)
        OnVectorDelete(deleted, Index);
}

int THuge3DVectorEx::AddTriangleItems(const T3DVector &V0, const T3DVector &V1, const T3DVector &V2)
{
    const int first = AddVector(V0);
    AddVector(V1);
    AddVector(V2);
    return first / 3;
}

void THuge3DVectorEx::GetTriangle(int I, T3DTriangle &T) const
{
    T[0] = GetItem(3 * I);
    T[1] = GetItem(3 * I + 1);
    T[2] = GetItem(3 * I + 2);
}

int THuge3DVectorEx::AddLine(const T3DVector &V0, const T3DVector &V1)
{
    const int first = AddVector(V0);
    AddVector(V1);
    return first / 2;
}
