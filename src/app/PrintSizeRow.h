#pragma once
// The Export Mesh dialog's "Printed size (longest side, mm)": a check box and the size,
// kept in the user's settings as they are changed, so that the next export (and the
// next start) finds them as the user left them.
#include <QWidget>

class QCheckBox;
class TRealSpin;

class TPrintSizeRow : public QWidget {
  public:
    explicit TPrintSizeRow(QWidget *Parent = nullptr);
    QCheckBox *SizedChk;
    TRealSpin *SizeSpin;
};

// The remembered printed size: the longest side in millimetres, or 0 when the check box
// is off (the positions as built).
double RememberedPrintSizeMm();
