/*
 * Asks for a picture's width and height, optionally tied by a fixed ratio. A change in one spin
 * runs its handler, which sets the other spin from the ratio when the two no longer match.
 * FUpdating marks changes made by the code itself, so that the handlers do not answer each other.
 * Ticking the box takes the ratio from the current sides and narrows both ranges.
 */
#include "PictureSizeDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
constexpr int SmallestSide = 16;
constexpr int LargestSide = 8192;

int Clamped(double V)
{
    // The negated test also sends a NaN to the smallest side. The upper bound is applied before
    // rounding, so a huge value never reaches the conversion to int.
    if (!(V >= SmallestSide))
        return SmallestSide;
    return int(std::lround(std::min<double>(V, LargestSide)));
}

QSpinBox *SideSpin(const QString &Tip)
{
    auto *s = new QSpinBox;
    s->setRange(SmallestSide, LargestSide);
    s->setSuffix(QStringLiteral(" px"));
    s->setToolTip(Tip);
    s->setAccelerated(true);
    return s;
}
} // namespace

TPictureSizeDlg::TPictureSizeDlg(QSize ViewSize, QWidget *Parent)
    : QDialog(Parent), FViewSize(QSize(Clamped(ViewSize.width()), Clamped(ViewSize.height())))
{
    setWindowTitle(QStringLiteral("Save Picture at Size"));
    WidthSpin = SideSpin(QStringLiteral("The picture's width in pixels (16 to 8192)"));
    HeightSpin = SideSpin(QStringLiteral("The picture's height in pixels (16 to 8192)"));
    KeepShapeChk = new QCheckBox(QStringLiteral("&Keep the shape"));
    KeepShapeChk->setToolTip(
        QStringLiteral("Changing one side changes the other: the picture keeps its shape"));
    ViewSizeBtn = new QPushButton(QStringLiteral("&View Size"));
    // Push buttons in a dialog are auto-default, so Enter could otherwise press this one instead
    // of OK.
    ViewSizeBtn->setAutoDefault(false);
    ViewSizeBtn->setToolTip(QStringLiteral("The size and shape of the view (%1 x %2 pixels)")
                                .arg(FViewSize.width())
                                .arg(FViewSize.height()));
    SizeDis = new QLabel;

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Width:"), WidthSpin);
    form->addRow(QStringLiteral("&Height:"), HeightSpin);
    auto *row = new QHBoxLayout;
    row->addWidget(KeepShapeChk);
    row->addStretch();
    row->addWidget(ViewSizeBtn);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("The picture shows what the view shows, drawn at this size.")));
    layout->addLayout(form);
    layout->addLayout(row);
    layout->addWidget(SizeDis);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(WidthSpin, &QSpinBox::valueChanged, this, [this] { WidthChanged(); });
    connect(HeightSpin, &QSpinBox::valueChanged, this, [this] { HeightChanged(); });
    connect(KeepShapeChk, &QCheckBox::toggled, this, [this] { KeepShapeClick(); });
    connect(ViewSizeBtn, &QPushButton::clicked, this, [this] { SetPictureSize(FViewSize); });

    // The sizes go in while the box is still unticked; the tick then runs KeepShapeClick,
    // connected above, which takes the ratio from them.
    SetPictureSize(FViewSize);
    KeepShapeChk->setChecked(true);
}

QSize TPictureSizeDlg::PictureSize() const
{
    return {WidthSpin->value(), HeightSpin->value()};
}

void TPictureSizeDlg::SetPictureSize(QSize Size)
{
    // The lock is lifted so that the old shape's narrowed ranges cannot cut the new size. It is
    // restored only after FUpdating is cleared, so that KeepShapeClick runs and takes the new
    // ratio.
    const bool keep = KeepShapeChk->isChecked();
    FUpdating = true;
    KeepShapeChk->setChecked(false);
    // KeepShapeClick does nothing while FUpdating is set, so the full ranges are brought back
    // here.
    UpdateRanges();
    WidthSpin->setValue(Clamped(Size.width()));
    HeightSpin->setValue(Clamped(Size.height()));
    FUpdating = false;
    KeepShapeChk->setChecked(keep);
    UpdateSizeText();
}

void TPictureSizeDlg::KeepShapeClick()
{
    if (FUpdating)
        return;
    // The height is at least 16, so the division is defined.
    FAspect = double(WidthSpin->value()) / HeightSpin->value();
    UpdateRanges();
}

void TPictureSizeDlg::UpdateRanges()
{
    // At a ratio of 2 the width runs from 32 to 8192 and the height from 16 to 4096. The 1e-9
    // keeps a product a hair off a whole number from costing a pixel.
    int wLow = SmallestSide, wHigh = LargestSide, hLow = SmallestSide, hHigh = LargestSide;
    if (KeepShapeChk->isChecked()) {
        // Each side only as far as the other, kept in shape, stays in range.
        wLow = std::max(wLow, int(std::ceil(SmallestSide * FAspect - 1e-9)));
        wHigh = std::min(wHigh, int(std::floor(LargestSide * FAspect + 1e-9)));
        hLow = std::max(hLow, int(std::ceil(SmallestSide / FAspect - 1e-9)));
        hHigh = std::min(hHigh, int(std::floor(LargestSide / FAspect + 1e-9)));
    }
    // setRange can change a spin's value and so fire its handler. The old flag is put back, not
    // false, because SetPictureSize calls this with it already set.
    const bool was = FUpdating;
    FUpdating = true;
    WidthSpin->setRange(wLow, std::max(wLow, wHigh));
    HeightSpin->setRange(hLow, std::max(hLow, hHigh));
    FUpdating = was;
}

bool TPictureSizeDlg::SidesFit() const
{
    const int w = WidthSpin->value(), h = HeightSpin->value();
    // One direction is enough: at a ratio of 3, 301 x 100 fits because 301 / 3 rounds to 100,
    // although 100 * 3 gives 300.
    return Clamped(w / FAspect) == h || Clamped(h * FAspect) == w;
}

// The other side follows only when it no longer fits the shape: a spin that reports
// its value again (Enter does) must not move the other side by a rounding.
void TPictureSizeDlg::WidthChanged()
{
    if (!FUpdating && KeepShapeChk->isChecked() && !SidesFit()) {
        FUpdating = true;
        // At a ratio of 3, a width of 600 sets the height to 200.
        HeightSpin->setValue(Clamped(WidthSpin->value() / FAspect));
        FUpdating = false;
    }
    UpdateSizeText();
}

void TPictureSizeDlg::HeightChanged()
{
    if (!FUpdating && KeepShapeChk->isChecked() && !SidesFit()) {
        FUpdating = true;
        WidthSpin->setValue(Clamped(HeightSpin->value() * FAspect));
        FUpdating = false;
    }
    UpdateSizeText();
}

void TPictureSizeDlg::UpdateSizeText()
{
    // 4000 x 3000 pixels show as 12.0.
    const double mega = double(WidthSpin->value()) * HeightSpin->value() / 1e6;
    SizeDis->setText(QStringLiteral("%1 megapixels").arg(mega, 0, 'f', 1));
}

bool AskPictureSize(QWidget *Owner, QSize ViewSize, QSize &Size)
{
    TPictureSizeDlg dialog(ViewSize, Owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Size = dialog.PictureSize();
    return true;
}
