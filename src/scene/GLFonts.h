#pragma once
// 3D text: a string drawn as extruded solid glyphs. The glyphs come from a system
// outline font (through Qt's font engine), are filled with GLU's tessellator and
// extruded into one display list per character code 0..255; each list ends by
// moving the pen by the glyph's advance, so a line is drawn by calling one list per
// byte. Units: the font's em square is 1.
#include "GLRenderer.h"

#include <array>
#include <functional>
#include <string>

struct TGlyphMetrics {
    float BlackBoxX = 0, BlackBoxY = 0;
    float OriginX = 0, OriginY = 0;
    float CellIncX = 0, CellIncY = 0;
};

class TGL3DFont {
  public:
    TGL3DFont();
    ~TGL3DFont();
    TGL3DFont(const TGL3DFont &) = delete;
    TGL3DFont &operator=(const TGL3DFont &) = delete;

    // Builds the 256 glyph lists in the current context; FLoaded stays false when
    // there is no context or no outline font, and the next layout tries again.
    void BuildLists();
    void Assign(const TGL3DFont &Source);
    // Drops the glyph lists' names (their context is gone); the next layout builds
    // them again.
    void ForgetGLNames();

    bool FLoaded = false;
    GLuint FListBase = 0;
    std::array<TGlyphMetrics, 256> FGlyphMetrics{};
    std::string FFaceName = "Arial";
    int FHeight = 16;
    bool FBold = true;
    bool FItalic = false;
    TColor FColor = clBlue;
    double FExtrusion = 0.2;
    std::function<void(TGL3DFont *)> FOnChange;
};

class TGL3DString : public TGLRenderer {
  public:
    TGL3DString();

    // Sum of the advances of S's characters (em units).
    double TextWidth(const std::string &S) const;
    void SetText(const std::string &S);
    const std::string &Text() const { return FText; }
    void SetMultiLine(bool B);
    void SetLineSpacing(double S);
    // Lays the text out: line height from glyph "A", the block's extent and size.
    void Layout();

    void Assign(const TGLObject &Source) override;
    void Render() override;
    TColor GetColor() const override { return FFont.FColor; }
    void Clear() override;
    void SetColor(TColor C) override { FFont.FColor = C; }
    void ForgetGLNames() override;

    std::string FText;
    std::uint8_t FAlignment = 2; // 0 left, 1 right, 2 centre
    T3DVector FBlockSize{0, 0, 0};
    double FLineHeight = 0;
    bool FMultiLine = true;
    double FLineSpacing = 0.1;
    T3DVector FOrigin{0, 0, 0}, FExtent{0, 0, 0};
    TGL3DFont FFont;

    // The lines the text is drawn in (one when FMultiLine is false).
    std::vector<std::string> Lines() const;
    // Where line K starts (x, y) after Layout, for the alignment.
    T3DVector LineOffset(int K) const;
};

class TGLStringList3D : public TGLObjectList {
  public:
    // Creates a string named "String3D-" and the count before adding plus one.
    TGL3DString *AddString();
    TGLObject *AddNew() override { return AddString(); }
    TGL3DString *Items(int I) const { return static_cast<TGL3DString *>(Item(I)); }
    void Assign(const TGLObjectList &Source) override;
};
