#pragma once
// The program's icon: a Mandelbulb built by the grid method the window uses, shaded
// in software (no display, no GL) on a dark rounded square.
#include <QImage>

// The icon drawn at Size x Size pixels (16 or more), premultiplied ARGB with a
// transparent border; the same picture for the same Size on every machine.
QImage DrawIcon(int Size);
