/*
 * Paints a push button entirely by itself instead of leaving it to the widget style. The setters
 * and the mouse enter and leave events only record state and schedule a repaint; paintEvent then
 * reads the pressed, disabled and focused state and hands it to DrawButton. That asks PickColors
 * for the face colours, draws the frame, fills what the frame left over, and puts glyph, caption
 * and focus rectangle on top, so the order of these steps matters.
 */
#include "FancyButton.h"

#include "BitmapLib.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <cmath>

TColor Lighten(TColor C, double F)
{
    std::uint8_t r, g, b;
    ColorToBytes(C, r, g, b);
    // F = 0 leaves a channel unchanged and F = 1 makes it 255; 192 with F = 0.25 gives 207.75,
    // rounded to 208.
    const auto channel = [F](std::uint8_t c) { return ClampByte(std::nearbyint((255 - c) * F + c)); };
    return BytesToColor(channel(r), channel(g), channel(b));
}

namespace {
} // namespace

TFancyButton::TFancyButton(QWidget *Parent) : TFancyButton(QString(), Parent) {}

TFancyButton::TFancyButton(const QString &Caption, QWidget *Parent) : QPushButton(Caption, Parent)
{
    setAttribute(Qt::WA_Hover);
}

void TFancyButton::SetColour(TColor &Field, TColor C)
{
    // Field is one of this button's own colour members, passed in by the inline setters; an
    // unchanged colour causes no repaint.
    if (Field == C)
        return;
    Field = C;
    update();
}

void TFancyButton::SetMargin(int V)
{
    if (V < -1 || V == FMargin)
        return;
    FMargin = V;
    update();
}

void TFancyButton::SetSpacing(int V)
{
    if (V == FSpacing)
        return;
    FSpacing = V;
    update();
}

void TFancyButton::SetGlyph(const QImage &Image)
{
    // A deep copy, so that later changes to the caller's image or its pixel buffer do not reach
    // the button.
    FGlyph = Image.copy();
    update();
}

void TFancyButton::SetGradient(bool V)
{
    if (V == FGradient)
        return;
    FGradient = V;
    update();
}

void TFancyButton::SetDown(bool V)
{
    setDown(V);
    update();
}

void TFancyButton::SetDownInvert(bool V)
{
    FDownInvert = V;
    update();
}

void TFancyButton::enterEvent(QEnterEvent *Event)
{
    QPushButton::enterEvent(Event);
    FHot = true;
    update();
}

void TFancyButton::leaveEvent(QEvent *Event)
{
    QPushButton::leaveEvent(Event);
    FHot = false;
    update();
}

void TFancyButton::changeEvent(QEvent *Event)
{
    QPushButton::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::FontChange)
        update();
}

TFancyButton::TFaceColors TFancyButton::PickColors(bool Pressed) const
{
    // A pressed button with swapped gradient colours is lightened as a hot one is.
    double f = 0;
    // Pressed takes precedence over hot, so a pressed button looks the same with or without the
    // mouse over it.
    if (Pressed)
        f = FDownInvert ? 0.25 : 0.5;
    else if (FHot)
        f = 0.25;
    TFaceColors c{Lighten(FColor, f), Lighten(FGradColor1, f), Lighten(FGradColor2, f)};
    if (Pressed && FDownInvert)
        std::swap(c.Top, c.Bottom);
    return c;
}

void TFancyButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    // A checkable button is drawn pushed in for as long as it is checked.
    DrawButton(p, rect(), isDown() || isChecked(), !isEnabled(), hasFocus());
}

void TFancyButton::DrawButton(QPainter &Canvas, QRect R, bool Pressed, bool Disabled, bool Focused)
{
    // The face: frame, then the gradient or the brush.
    const TFaceColors colors = PickColors(Pressed);
    // DrawFrame shrinks face to the area inside the frame. R keeps the full size, so the content
    // is placed relative to the whole button.
    QRect face = R;
    DrawFrame(Canvas, face, Pressed, Focused, colors.Brush);
    if (FGradient)
        DrawGradient(Canvas, face, colors.Top, colors.Bottom);
    else
        Canvas.fillRect(face, ColorToQColor(colors.Brush));
    DrawContent(Canvas, R, Pressed, Disabled);
    if (isDefault() && Focused)
        DrawFocus(Canvas, R);
}

void TFancyButton::DrawFrame(QPainter &Canvas, QRect &R, bool Pressed, bool Focused, TColor Brush)
{
    Canvas.setBrush(ColorToQColor(Brush));
    // The extra outline moves the rest of the frame in by one pixel. A raised, focused button of
    // 100 x 30 so ends with a face of 94 x 24, a pressed one without focus with 98 x 28.
    if (isDefault() || Focused) {
        DrawShadowBox(Canvas, R, FFrameDarkest, FFrameDarkest);
        R.adjust(1, 1, -1, -1);
    }
    if (Pressed)
        DrawShadowBox(Canvas, R, FFrameDark, FFrameDark);
    else {
        DrawShadowBox(Canvas, R, FFrameLightest, FFrameDarkest);
        R.adjust(1, 1, -1, -1);
        DrawShadowBox(Canvas, R, FFrameLight, FFrameDark);
    }
    R.adjust(1, 1, -1, -1);
}

void TFancyButton::DrawContent(QPainter &Canvas, QRect R, bool Pressed, bool Disabled)
{
    if (Pressed)
        R.translate(1, 1);
    const QFontMetrics fm(font());
    const QString caption = text();
    const QSize t(fm.horizontalAdvance(caption), fm.height());
    // The spacing counts as part of the glyph's width. With a 16-pixel glyph, spacing 4 and a
    // 40-pixel caption both boxes are 60 wide, and the caption starts 20 pixels in.
    const QSize g = FGlyph.isNull() ? QSize(0, 0) : QSize(FGlyph.width() + FSpacing, FGlyph.height());
    QRect captionBox = CentreRectIn(QRect(0, 0, g.width() + t.width(), t.height()), R);
    QRect glyphBox = CentreRectIn(QRect(0, 0, g.width() + t.width(), g.height()), R);
    if (FMargin >= 0) {
        captionBox.moveLeft(FMargin);
        glyphBox.moveLeft(FMargin);
    }
    const QRect captionRect(captionBox.x() + g.width(), captionBox.y(), captionBox.width() - g.width(),
                            captionBox.height());
    if (!FGlyph.isNull()) {
        // Works on a converted copy with an alpha channel, so FGlyph itself keeps its pixels.
        // Every pixel whose red, green and blue match the key becomes transparent, also inside the
        // picture, whatever its alpha.
        QImage glyph = FGlyph.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = FGlyph.pixel(0, FGlyph.height() - 1);
        for (int y = 0; y < glyph.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(glyph.scanLine(y));
            for (int x = 0; x < glyph.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                    line[x] = 0;
        }
        Canvas.drawImage(glyphBox.topLeft(), glyph);
    }
    if (Disabled) {
        // The platform's embossed look: a light copy one pixel down-right, then grey.
        Canvas.setPen(palette().color(QPalette::Light));
        Canvas.drawText(captionRect.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, caption);
        Canvas.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
        Canvas.drawText(captionRect, Qt::AlignLeft | Qt::AlignTop, caption);
    } else {
        Canvas.setPen(palette().color(QPalette::ButtonText));
        Canvas.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine, caption);
    }
}

void TFancyButton::DrawFocus(QPainter &Canvas, QRect R)
{
    // The focus rectangle goes closer to the edge on a gradient face.
    const int inset = FGradient ? 2 : 4;
    QStyleOptionFocusRect opt;
    opt.initFrom(this);
    opt.rect = R.adjusted(inset, inset, -inset, -inset);
    opt.backgroundColor = ColorToQColor(clBtnFace);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &Canvas, this);
}
