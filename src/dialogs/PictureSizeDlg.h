#pragma once
// "Save Picture at Size": the width and height of a picture of the view, each 16 to
// 8192 pixels, the view's own size at first. With "Keep the view's shape" on (the
// start), changing one side changes the other so that the picture keeps the shape it
// had when the box was ticked, and each side only goes as far as the other can follow.
#include <QDialog>
#include <QSize>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TPictureSizeDlg : public QDialog {
  public:
    // ViewSize: the view's picture size in pixels, the sizes the box starts with.
    explicit TPictureSizeDlg(QSize ViewSize, QWidget *Parent = nullptr);

    QSize PictureSize() const;
    // Sets both sides as they are (ticking the shape lock off and on again keeps the
    // new shape); each is brought into 16..8192.
    void SetPictureSize(QSize Size);

    QSpinBox *WidthSpin;
    QSpinBox *HeightSpin;
    QCheckBox *KeepShapeChk;
    QPushButton *ViewSizeBtn; // back to the view's size
    QLabel *SizeDis;          // "12.0 megapixels"

  private:
    void WidthChanged();
    void HeightChanged();
    void KeepShapeClick();
    // The spins' ranges: 16..8192, narrowed while the shape is kept.
    void UpdateRanges();
    void UpdateSizeText();
    // Either side, kept in shape, gives the other (both round to each other).
    bool SidesFit() const;

    QSize FViewSize;
    double FAspect = 1; // width / height kept while the lock is on
    bool FUpdating = false;
};

// Asks for a picture size over Owner, starting at ViewSize. Returns false when the
// user cancels; Size is set only on OK.
bool AskPictureSize(QWidget *Owner, QSize ViewSize, QSize &Size);
