/*
 * Keeps triangle colours in one of two states: compact, where FItems is null and FCount triangles
 * share FSame, or spread, where FItems holds a triple for each and FCount goes stale. Additions
 * stay compact while StaysOne allows it and otherwise go through Reserve and Spread. Only Fill,
 * Clear and Assign can lead back to the compact state.
 */
#include "GLColorArray.h"

#include <algorithm>

bool TGLColorArray::StaysOne(const TColorTriple &C) const
{
    return !FItems && (FCount == 0 || C == FSame);
}

void TGLColorArray::Spread(int Extra)
{
    if (FItems)
        return;
    auto items = std::make_unique<THugeTyped<TColorTriple>>(std::max(FInitialCapacity, FCount + Extra));
    // Built aside and moved in last, so a failed allocation leaves the compact state whole.
    items->SetCountToFill(FCount);
    std::fill(items->begin(), items->end(), FSame);
    FItems = std::move(items);
}

void TGLColorArray::SetItem(int I, const TColorTriple &C)
{
    if (!FItems && C == FSame)
        return;
    Spread();
    *FItems->At(I) = C;
}

void TGLColorArray::AddRun(const TColorTriple &C, int N)
{
    if (N <= 0)
        return;
    if (StaysOne(C)) {
        // Matters for an empty array, which takes whatever triple comes first.
        FSame = C;
        FCount += N;
        return;
    }
    Reserve(N);
    const int first = FItems->Count();
    FItems->SetCountToFill(first + N);
    std::fill(FItems->At(first), FItems->At(first) + N, C);
}

int TGLColorArray::Add(const TColorTriple &C)
{
    AddRun(C, 1);
    return Count() - 1;
}

void TGLColorArray::Reserve(int Extra, TColor Color)
{
    // While the colour matches, additions only raise FCount and need no memory.
    if (!StaysOne({{Color, Color, Color}}))
        Reserve(Extra);
}

void TGLColorArray::Reserve(int Extra)
{
    Spread(Extra);
    FItems->Reserve(Extra);
}

void TGLColorArray::ReserveFor(const TGLColorArray &Source)
{
    if (Source.FItems || !(Source.FCount == 0 || StaysOne(Source.FSame)))
        Reserve(Source.Count());
}

void TGLColorArray::SetCount(int N)
{
    if (!FItems && (N <= FCount || StaysOne({}))) {
        // An empty array can still hold an old colour: after Fill(5) on no triangles, SetCount(3)
        // must give three (0, 0, 0).
        if (FCount == 0)
            FSame = {};
        FCount = N;
        return;
    }
    Spread();
    FItems->SetCount(N);
}

void TGLColorArray::Fill(TColor Color)
{
    // Read before FItems goes, because FCount is stale while the triples are spread.
    FCount = Count();
    FItems.reset();
    FSame = {{Color, Color, Color}};
}

void TGLColorArray::Clear()
{
    FItems.reset();
    FSame = {};
    FCount = 0;
}

void TGLColorArray::Assign(const TGLColorArray &Source)
{
    if (&Source == this)
        return;
    std::unique_ptr<THugeTyped<TColorTriple>> items;
    if (Source.FItems) {
        items = std::make_unique<THugeTyped<TColorTriple>>(FInitialCapacity);
        items->Assign(*Source.FItems);
    }
    FItems = std::move(items);
    FSame = Source.FSame;
    FCount = Source.FCount;
}

void TGLColorArray::AppendItems(const TGLColorArray &Source)
{
    if (Source.Count() == 0)
        return;
    if (!Source.FItems) {
        AddRun(Source.FSame, Source.FCount); // all one triple: appended as one run
        return;
    }
    Reserve(Source.Count());
    FItems->AppendItems(*Source.FItems);
}
