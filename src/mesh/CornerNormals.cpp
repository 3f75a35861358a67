/*
 * Keeps corner normals in one of two forms and converts between them. FEntries decides which one
 * holds: while it is set, corners reach FNormals through it, and PerCorner drops it after
 * spreading the list.
 */
#include "CornerNormals.h"

THuge3DVector &TCornerNormals::PerCorner()
{
    if (FEntries) {
        const int n = FEntries->Count();
        auto spread = std::make_unique<THuge3DVector>(n > 0 ? n : 5);
        spread->SetCountToFill(n);
        for (int i = 0; i < n; ++i)
            *spread->At(i) = *FNormals->At(*FEntries->At(i));
        // Swapped in only once filled: the loop still reads the old list through the entries, and
        // a failed allocation leaves both untouched.
        FNormals = std::move(spread);
        FEntries.reset();
    }
    return *FNormals;
}

void TCornerNormals::SetShared(std::unique_ptr<THuge3DVector> Normals, std::unique_ptr<THugeInteger> Entries)
{
    FNormals = std::move(Normals);
    FEntries = std::move(Entries);
}

void TCornerNormals::Assign(const TCornerNormals &Source)
{
    if (&Source == this)
        return;
    // Both copies are finished before either member changes.
    auto normals = std::make_unique<THuge3DVector>(5);
    normals->Assign(*Source.FNormals);
    std::unique_ptr<THugeInteger> entries;
    if (Source.FEntries) {
        entries = std::make_unique<THugeInteger>(5);
        entries->Assign(*Source.FEntries);
    }
    FNormals = std::move(normals);
    FEntries = std::move(entries);
}

void TCornerNormals::Clear()
{
    FNormals->Clear();
    FEntries.reset();
}
