#include "GLColorArray.h"

#include <algorithm>

void TGLColorArray::Spread()
{
    if (FItems)
        return;
    auto items = std::make_unique<THugeTyped<TColorTriple>>(std::max(FInitialCapacity, FCount));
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

int TGLColorArray::Add(const TColorTriple &C)
{
    if (!FItems && (FCount == 0 || C == FSame)) {
        FSame = C;
        return FCount++;
    }
    Spread();
    return FItems->Add(C);
}

void TGLColorArray::AddColors(TColor Color, int Count)
{
    if (Count <= 0)
        return;
    const TColorTriple c{{Color, Color, Color}};
    if (!FItems && (FCount == 0 || c == FSame)) {
        FSame = c;
        FCount += Count;
        return;
    }
    Spread();
    const int first = FItems->Count();
    FItems->SetCountToFill(first + Count);
    std::fill(FItems->At(first), FItems->At(first) + Count, c);
}

void TGLColorArray::Reserve(int Extra, TColor Color)
{
    if (!FItems && (FCount == 0 || TColorTriple{{Color, Color, Color}} == FSame))
        return;
    Reserve(Extra);
}

void TGLColorArray::Reserve(int Extra)
{
    if (!FItems) {
        // Spread with room for the triples to come, all or nothing.
        auto items = std::make_unique<THugeTyped<TColorTriple>>(std::max(FInitialCapacity, FCount + Extra));
        items->SetCountToFill(FCount);
        std::fill(items->begin(), items->end(), FSame);
        FItems = std::move(items);
    }
    FItems->Reserve(Extra);
}

void TGLColorArray::ReserveFor(const TGLColorArray &Source)
{
    if (!FItems && !Source.FItems && (FCount == 0 || Source.FCount == 0 || Source.FSame == FSame))
        return;
    Reserve(Source.Count());
}

void TGLColorArray::SetCount(int N)
{
    if (!FItems && (N <= FCount || FCount == 0 || FSame == TColorTriple{})) {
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
    const int n = Source.Count();
    if (n == 0)
        return;
    if (!Source.FItems) {
        // Source's triples are all one: appended as one run.
        const TColorTriple same = Source.FSame;
        if (!FItems && (FCount == 0 || same == FSame)) {
            FSame = same;
            FCount += n;
            return;
        }
        Reserve(n);
        const int first = FItems->Count();
        FItems->SetCountToFill(first + n);
        std::fill(FItems->At(first), FItems->At(first) + n, same);
        return;
    }
    Reserve(n);
    FItems->AppendItems(*Source.FItems);
}
