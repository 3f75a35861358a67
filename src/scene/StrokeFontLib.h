#pragma once
// Stroke fonts in the BGI stroked-font format (CHR files): every character is a list
// of pen moves and pen draws on a small integer grid. A TStrokeFont turns a string
// into line segments and hands each one to a callback (a line set adds them).
//
// The reader takes any bytes: every offset, count and length is checked against the
// data, and a file that does not hold a whole font raises EChrFontError naming what
// is wrong. Nothing is read past the end of the data.
#include "Matrices.h"
#include "Vectors.h"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class EChrFontError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum TStrokeOp : std::uint8_t { soEnd = 0, soScan = 1, soMove = 2, soDraw = 3 };

struct TStroke {
    std::int32_t X = 0, Y = 0;
    std::uint8_t Op = soEnd;
    bool operator==(const TStroke &) const = default;
};
// One character's strokes, the closing end entry included.
using TStrokeArray = std::vector<TStroke>;
using TCharArray = std::array<TStrokeArray, 256>;

struct TChrFontInfo {
    bool Loaded = false;
    std::string Description;
    std::string FontName; // four letters
    int HeaderSize = 0;
    int FileSize = 0; // the font data size the header gives
    std::string Version;
    int CharCount = 0;
    int FirstChar = 0;
    int ScanFlag = 0;
    int OriginToTop = 0;
    int OriginToBaseline = 0;
    int OriginToDescender = 0;
    std::array<std::uint16_t, 256> Offsets{};
    std::array<std::uint8_t, 256> Widths{};
    int MaxWidth = 0, MinWidth = 0;
    double AverageWidth = 0;
    TCharArray Chars;
};

// Decodes one stroke from its two bytes: 7-bit two's-complement X and Y, the op from
// the two top bits.
TStroke DecodeStroke(std::uint8_t B1, std::uint8_t B2);
// Parses a whole CHR file. Throws EChrFontError for data that is not a complete font.
TChrFontInfo LoadChrFont(const std::uint8_t *Data, std::size_t Size);
TChrFontInfo LoadChrFontFile(const std::string &FileName);

// The eight built-in font names, by index 0..7.
extern const char *const StrokeFontNames[8];

class TStrokeFont {
  public:
    using TSegmentProc = std::function<void(const T3DVector &A, const T3DVector &B, TColor Color)>;

    TStrokeFont();
    // Loads built-in font Index (made from the Hershey fonts); outside 0..7 raises
    // "Invalid Font Index".
    void SelectFont(int Index);
    // Uses a parsed font (e.g. from a file) instead of a built-in one.
    void SetFont(const TChrFontInfo &Info);
    void SetOrientation(double A, double B, double C);
    // Emits the strokes of Text, starting at Origin, one call of OnSegment per pen
    // draw. Returns the advance (the width of the text in scene units).
    double DrawText(const std::string &Text, const T3DVector &Origin);
    double TextWidth(const std::string &Text) const;

    const TChrFontInfo &Info() const { return FInfo; }
    int Height() const { return FHeight; }

    double FScale = 1;
    TSegmentProc OnSegment;
    TQuaternion FOrientation;
    double FSize = 1.0;
    TColor FColor = 0x00FF00;

  private:
    TChrFontInfo FInfo;
    int FHeight = 0;
    void UpdateHeight();
};
