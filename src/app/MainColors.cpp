// The main window's depth-colour commands: applying the bar to the fractal, the
// colour count, gradients, the hue offset and the band being adjusted.
#include "Colorbar.h"
#include "DepthPaint.h"
#include "KestruneMain.h"
#include "intspin.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QFrame>

namespace {
// A TColor holds red in its lowest byte, so 0x0000FF gives QColor(255, 0, 0); GetDepthColorClick
// packs its choice in the same order.
QColor ToQColor(TColor C)
{
    const TColor c = ColorToRGB(C);
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}
} // namespace

// The handlers below edit the bar's bands; the fractal's mesh takes those colours when this
// command runs.
void TForm1::ApplyColorBtnClick()
{
    ApplyDepthColors(Fractal(), ColorBar->Bands());
    ColorBar->update();
    Repaint();
}

void TForm1::ColorRadioClick()
{
    // checkedId() is -1 while no button is checked, which the clamp turns into the first count.
    const int index = std::clamp(ColorCountButtons->checkedId(), 0, int(dc32));
    ColorBar->SetColorCount(TColorCount(index));
    UpdateBandDisplay();
    SaveBaseColors();
}

void TForm1::DepthGradientBtnClick()
{
    ColorBar->ColorGradient(0, ColorBar->Count());
    UpdateBandDisplay();
    SaveBaseColors();
}

void TForm1::HueBtnClick()
{
    ColorBar->HueGradient(0, ColorBar->Count());
    UpdateBandDisplay();
    SaveBaseColors();
}

void TForm1::DepthBandSpinChange()
{
    const std::int64_t v = DepthBandSpin->Value();
    // The range is checked on the 64-bit value, before it is narrowed to int.
    if (v >= 0 && v < MaxColorBands)
        ColorBar->SetSelected(int(v));
}

void TForm1::GetDepthColorClick()
{
    const int band = ColorBar->Selected();
    const QColor chosen =
        QColorDialog::getColor(ToQColor(ColorBar->BandColor(band)), this, QStringLiteral("Band Color"));
    if (chosen.isValid()) {
        ColorBar->SetBandColor(band, TColor(chosen.red()) | TColor(chosen.green()) << 8 |
                                         TColor(chosen.blue()) << 16);
        UpdateBandDisplay();
    }
    SaveBaseColors();
}

// Shifts from BaseColors, not from the colours shown, so offsets do not add up: 10 and then 20
// gives a shift of 20, not 30.
void TForm1::HueSpinChange()
{
    const double offset = double(HueSpin->Value());
    const int n = std::min(ColorBar->Count(), int(BaseColors.size()));
    for (int i = 0; i < n; ++i)
        ColorBar->Bands().Band(i).Color = HueShift(BaseColors[std::size_t(i)], offset);
    ColorBar->update();
    UpdateBandDisplay();
}

void TForm1::ColorBarChangeSelect()
{
    UpdateBandDisplay();
}

void TForm1::SaveBaseColors()
{
    BaseColors.assign(std::size_t(ColorBar->Count()), 0);
    for (int i = 0; i < ColorBar->Count(); ++i)
        BaseColors[std::size_t(i)] = ColorBar->BandColor(i);
    // The colours just stored already include any earlier offset, so the offset restarts at 0.
    HueSpin->SetValueNoEvent(0);
}

void TForm1::UpdateBandDisplay()
{
    const int band = ColorBar->Selected();
    // With band 0 selected, the spin and the swatch keep what they showed before.
    if (band == 0)
        return;
    DepthBandSpin->SetValueNoEvent(band);
    QPalette p = DisDepthColor->palette();
    p.setColor(QPalette::Window, ToQColor(ColorBar->BandColor(band)));
    DisDepthColor->setPalette(p);
}
