/*
 * Lets the user give exports a printed size, with the application settings as the only link
 * between the row and the export. The constructor fills the check box and the spin from two keys
 * and then writes each change straight back. RememberedPrintSizeMm reads the same keys, so it
 * needs no row to exist.
 */
#include "PrintSizeRow.h"

#include "ExportPlacement.h"
#include "KestruneMain.h"
#include "Realspin.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSettings>
#include <algorithm>

namespace {
const QString SizedKey = QStringLiteral("export/printSized");
const QString SizeKey = QStringLiteral("export/printSizeMm");
constexpr double StartSizeMm = 80;

double RememberedSize()
{
    // Clamped because the settings may hold anything: a text that is no number reads as 0 and
    // becomes MinPrintSizeMm, not StartSizeMm.
    return std::clamp(TForm1::Settings()->value(SizeKey, StartSizeMm).toDouble(), MinPrintSizeMm,
                      MaxPrintSizeMm);
}
} // namespace

TPrintSizeRow::TPrintSizeRow(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("printSizeRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    SizedChk = new QCheckBox(QStringLiteral("Printed size (longest side, mm)"));
    SizedChk->setToolTip(QStringLiteral("Scale the mesh so that its longest side has this length, centred "
                                        "on x = y = 0 and standing on z = 0: 3MF in millimetres, glTF in "
                                        "metres, PLY, STL and OBJ one unit a millimetre"));
    SizeSpin = new TRealSpin;
    SizeSpin->SetMinValue(MinPrintSizeMm);
    SizeSpin->SetMaxValue(MaxPrintSizeMm);
    SizeSpin->SetIncrement(10);
    SizeSpin->SetValue(RememberedSize());
    SizeSpin->setMinimumWidth(90);
    SizeSpin->setToolTip(QStringLiteral("The longest side of the printed mesh, 0.1 to 100000 mm"));
    row->addWidget(SizedChk);
    row->addWidget(SizeSpin);
    row->addStretch(1);
    SizedChk->setChecked(TForm1::Settings()->value(SizedKey, false).toBool());
    SizeSpin->setEnabled(SizedChk->isChecked());
    // Connected after the stored state is set, so filling the row writes nothing back.
    connect(SizedChk, &QCheckBox::toggled, this, [this](bool On) {
        SizeSpin->setEnabled(On);
        TForm1::Settings()->setValue(SizedKey, On);
    });
    SizeSpin->OnChange = [this](QObject *) { TForm1::Settings()->setValue(SizeKey, SizeSpin->Value()); };
}

double RememberedPrintSizeMm()
{
    // The size keeps its own key while the box is off, so ticking it again brings the old number
    // back.
    return TForm1::Settings()->value(SizedKey, false).toBool() ? RememberedSize() : 0;
}
