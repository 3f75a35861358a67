#pragma once
// The colours of a mesh's triangles: one triple per triangle, a colour per corner. A
// mesh built in one colour (every fractal until it is coloured by depth) keeps a single
// triple for all its triangles; the first triple that differs spreads them out, one per
// triangle.
#include "HugeArry.h"

#include <cstddef>
#include <iterator>
#include <memory>

struct TColorTriple {
    TColor C[3] = {0, 0, 0};
    bool operator==(const TColorTriple &) const = default;
};

class TGLColorArray {
  public:
    explicit TGLColorArray(int InitialCapacity) : FInitialCapacity(InitialCapacity > 0 ? InitialCapacity : 4)
    {
    }
    TGLColorArray(const TGLColorArray &) = delete;
    TGLColorArray &operator=(const TGLColorArray &) = delete;

    int Count() const { return FItems ? FItems->Count() : FCount; }
    // Triangle I's triple (0..Count-1, not checked).
    const TColorTriple *At(int I) const { return FItems ? FItems->At(I) : &FSame; }
    TColorTriple GetItem(int I) const { return *At(I); }
    // The first colour of the triple.
    TColor GetColor(int I) const { return At(I)->C[0]; }
    // True while every triangle has the one triple At(0).
    bool AllSame() const { return !FItems; }

    // Each may spread the triples out first: std::bad_alloc then changes nothing.
    void SetItem(int I, const TColorTriple &C);
    void SetColors(int I, TColor C1, TColor C2, TColor C3) { SetItem(I, {{C1, C2, C3}}); }
    void SetColor(int I, TColor Color) { SetColors(I, Color, Color, Color); }
    int Add(const TColorTriple &C);
    // Appends (Color, Color, Color).
    int AddColor(TColor Color) { return Add({{Color, Color, Color}}); }
    // Appends Count triples (Color, Color, Color).
    void AddColors(TColor Color, int Count) { AddRun({{Color, Color, Color}}, Count); }
    // Makes sure the next Extra additions of (Color, Color, Color) cannot fail.
    void Reserve(int Extra, TColor Color);
    // Room for Extra more triples of any colours.
    void Reserve(int Extra);
    // Makes sure AppendItems(Source) cannot fail.
    void ReserveFor(const TGLColorArray &Source);
    // Fewer triples keep the first N; more add (0, 0, 0).
    void SetCount(int N);
    // Every triangle (Color, Color, Color).
    void Fill(TColor Color);
    void Clear();
    // Both all or nothing; Source may be this array.
    void Assign(const TGLColorArray &Source);
    void AppendItems(const TGLColorArray &Source);

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TColorTriple;
        using difference_type = std::ptrdiff_t;
        using pointer = const TColorTriple *;
        using reference = const TColorTriple &;
        const_iterator(const TGLColorArray *A, int I) : FArray(A), FIndex(I) {}
        reference operator*() const { return *FArray->At(FIndex); }
        const_iterator &operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator==(const const_iterator &) const = default;

      private:
        const TGLColorArray *FArray;
        int FIndex;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, Count()}; }

  private:
    // True while adding C keeps every triple one.
    bool StaysOne(const TColorTriple &C) const;
    // One triple per triangle from now on, with room for Extra more.
    void Spread(int Extra = 0);
    // Appends N triples C.
    void AddRun(const TColorTriple &C, int N);
    // Triples one per triangle, or null while all are FSame (FCount of them).
    std::unique_ptr<THugeTyped<TColorTriple>> FItems;
    TColorTriple FSame;
    int FCount = 0;
    int FInitialCapacity;
};
