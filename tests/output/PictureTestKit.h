#pragma once
// What the picture tests share: running the peer programs, reading a picture the
// way a peer sees it, comparing pictures pixel by pixel, and feeding a reader every
// truncated prefix of a file.
#include "StreamIO.h"
#include "TestKit.h"

#include <QImage>
#include <functional>
#include <string>
#include <vector>

namespace pictest {
// A sample picture made by the peers (tests/data/pictures/NAME).
std::string Sample(const std::string &Name);
// A fresh file name in the test's scratch folder.
std::string Scratch(const std::string &Name);

// Runs a shell command (its peers on one thread each); returns its exit code, and its
// standard output in Output.
int RunPeer(const std::string &Command, std::string *Output = nullptr);
// Quotes a file name for the shell.
std::string ShellQuoted(const std::string &Text);

// The picture as ImageMagick reads it (orientation applied), as ARGB32.
QImage PeerRead(const std::string &File);
// The picture as a netpbm converter to PPM (ilbmtoppm, pcxtoppm, ...) reads it.
QImage NetpbmRead(const std::string &Tool, const std::string &File);

// Success when both pictures have the same size and every channel of every pixel
// (alpha too, unless IgnoreAlpha) differs by at most Tolerance; else names the first
// pixel that differs.
::testing::AssertionResult SamePixels(const QImage &Actual, const QImage &Expected, int Tolerance = 0,
                                      bool IgnoreAlpha = false);

// A test picture of the given size and format with varied colours (seeded, so the
// same every run); Indexed8 pictures get a palette of Colours entries.
QImage MakePicture(int Width, int Height, QImage::Format Format, int Colours = 256);

TMemoryStream FileStream(const std::string &File);
void WriteFile(const std::string &File, const std::vector<std::uint8_t> &Bytes);

// Feeds Read every prefix of Bytes (and a few with garbage appended): each must
// return or throw a std::exception, and the stream's byte order must be unchanged after. A prefix
// read without an error must give the whole file's picture: a file cut short may
// lose nothing the picture needs, else it is an error, never a part of the picture.
void ReadEveryPrefix(const std::vector<std::uint8_t> &Bytes,
                     const std::function<QImage(TMemoryStream &)> &Read);
} // namespace pictest
