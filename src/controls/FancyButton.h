#pragma once
// An owner-drawn push button with a 3D frame, an optional vertical colour gradient, an
// optional glyph beside its caption, a lighter face while the mouse is over it and a
// still lighter one while it is pressed.
#include "Vectors.h"

#include <QImage>
#include <QPushButton>

// Each channel c of the resolved colour becomes round((255 - c) * F + c), half to even.
TColor Lighten(TColor C, double F);

// System colours of the button faces and frames.
constexpr TColor clBtnFace = 0xFF00000F, clBtnShadow = 0xFF000010, clBtnHighlight = 0xFF000014,
                 cl3DDkShadow = 0xFF000015, cl3DLight = 0xFF000016, clSilver = 0xC0C0C0;

class TFancyButton : public QPushButton {
  public:
    explicit TFancyButton(QWidget *Parent = nullptr);
    explicit TFancyButton(const QString &Caption, QWidget *Parent = nullptr);

    TColor FrameDarkest() const { return FFrameDarkest; }
    void SetFrameDarkest(TColor C) { SetColour(FFrameDarkest, C); }
    TColor FrameDark() const { return FFrameDark; }
    void SetFrameDark(TColor C) { SetColour(FFrameDark, C); }
    TColor FrameLightest() const { return FFrameLightest; }
    void SetFrameLightest(TColor C) { SetColour(FFrameLightest, C); }
    TColor FrameLight() const { return FFrameLight; }
    void SetFrameLight(TColor C) { SetColour(FFrameLight, C); }
    // -1: content centred; 0 or more: content starts this many pixels from the left.
    int Margin() const { return FMargin; }
    void SetMargin(int V);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int V);
    const QImage &Glyph() const { return FGlyph; }
    // Copied; its bottom-left pixel's colour is drawn transparent.
    void SetGlyph(const QImage &Image);
    TColor GradColor1() const { return FGradColor1; }
    void SetGradColor1(TColor C) { SetColour(FGradColor1, C); }
    TColor GradColor2() const { return FGradColor2; }
    void SetGradColor2(TColor C) { SetColour(FGradColor2, C); }
    bool Gradient() const { return FGradient; }
    void SetGradient(bool V);
    // Shown pushed in.
    bool Down() const { return isDown(); }
    void SetDown(bool V);
    // When pressed, swap the gradient colours instead of lightening them.
    bool DownInvert() const { return FDownInvert; }
    void SetDownInvert(bool V);
    TColor Color() const { return FColor; }
    void SetColor(TColor C) { SetColour(FColor, C); }
    bool Hot() const { return FHot; }

    // The face colours for the current state: brush, gradient top and bottom.
    struct TFaceColors {
        TColor Brush, Top, Bottom;
    };
    TFaceColors PickColors(bool Pressed) const;

  protected:
    void paintEvent(QPaintEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;

  private:
    void SetColour(TColor &Field, TColor C);
    void DrawButton(QPainter &Canvas, QRect R, bool Pressed, bool Disabled, bool Focused);
    void DrawFrame(QPainter &Canvas, QRect &R, bool Pressed, bool Focused, TColor Brush);
    void DrawContent(QPainter &Canvas, QRect R, bool Pressed, bool Disabled);
    void DrawFocus(QPainter &Canvas, QRect R);

    TColor FFrameDarkest = cl3DDkShadow;
    TColor FFrameDark = clBtnShadow;
    TColor FFrameLightest = clBtnHighlight;
    TColor FFrameLight = cl3DLight;
    int FMargin = -1;
    int FSpacing = 4;
    QImage FGlyph;
    TColor FGradColor1 = clSilver;
    TColor FGradColor2 = clBlack;
    bool FGradient = false;
    bool FDownInvert = false;
    TColor FColor = clBtnFace;
    bool FHot = false;
};
