#pragma once
// A real view on the test display: the application object, a shown view of a given
// size with its context made, and pixel helpers for the pictures it grabs.
#include "GLViewer.h"

#include <QImage>
#include <memory>
#include <string>

namespace viewkit {
// The one application object of the test program (made on first use).
void EnsureApp();
// A shown, exposed view of W x H pixels whose context exists. ShowDefault turns the
// built-in scene on (the soccer ball).
std::unique_ptr<TGLViewer> MakeView(int W, int H, bool ShowDefault = false);
// The pixel at (X, Y) of a grabbed picture as 0xRRGGBB.
unsigned Rgb(const QImage &Img, int X, int Y);
// Clearly red (blue): the channel is bright and well above the other two.
bool IsRed(unsigned C);
bool IsBlue(unsigned C);
// Pixels whose colour passes Pred.
int CountPixels(const QImage &Img, bool (*Pred)(unsigned C));
int Red(unsigned C);
int Green(unsigned C);
int Blue(unsigned C);
// Keeps a picture for a person to look at when KESTRUNE_SHOTS names a folder.
void KeepShot(const QImage &Img, const std::string &Name);
} // namespace viewkit
