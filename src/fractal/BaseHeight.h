#pragma once
// The height of a flat base where the user left it to the program: the lowest tenth of
// the object's height along z, found without a build. The object's lowest and highest
// inside corners are found by scanning the grid's planes of constant z from the bottom
// and from the top until one holds an inside corner; the planes between are never
// evaluated, so a tall object costs a few planes, not a second build.
#include "GridSurface.h"

// The z of the cut that leaves the lowest tenth of the object below it: Lo + (Hi - Lo)
// / 10 for the lowest and highest planes Lo and Hi of the box's corners (P.Min, P.Max,
// P.GridSize) that hold an inside corner (value below 1.0). With no inside corner, or
// with all of them in one plane, it lies half a step below the lowest plane, cutting
// nothing. Corners in P's outside band or inside ball are taken as known, without
// evaluating them; the rest go through P.Rows when given, else through Field, on
// P.Threads workers (the result is the same for any number). Progress gets the share
// of the planes scanned; Cancelled is asked between rows (true throws
// EOperationCancelled).
double LowestTenthHeight(const TGridSurfaceParams &P, const TFieldFunction &Field,
                         const TProgressProc &Progress = {}, const TCancelCheck &Cancelled = {});
