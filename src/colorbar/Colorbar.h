#pragma once
// The colour bar: a vertical strip of depth bands. A click selects a band, a drag
// on a boundary moves it (with Ctrl held the boundaries on each side are spaced
// evenly again), and a band dragged onto another copies its colour there.
#include "ColorBands.h"

#include <QWidget>
#include <functional>

class TColorBar : public QWidget {
  public:
    using TNotify = std::function<void(TColorBar *Sender)>;
    // A boundary being dragged: its index, bar position and the depth there.
    using TBarEvent = std::function<void(TColorBar *Sender, int Index, int Bottom, double Depth)>;

    explicit TColorBar(QWidget *Parent = nullptr);

    TColorBands &Bands() { return FBands; }
    const TColorBands &Bands() const { return FBands; }
    int Count() const { return FBands.Count(); }
    TColor BandColor(int I) const { return FBands.Band(I).Color; }
    void SetBandColor(int I, TColor C);

    void SetRange(double Top, double Bottom);
    void SpreadEvenly();
    void SpacePositions(int S, int E);
    TColor ColorAt(double D) const { return FBands.ColorAt(D); }
    void HueGradient(int S, int E);
    void ColorGradient(int S, int E);

    TColorCount ColorCount() const { return FBands.ColorCount(); }
    void SetColorCount(TColorCount V);
    int Selected() const { return FBands.Selected(); }
    // Fires OnChangeSelect when the selection really changes.
    void SetSelected(int V);
    int Decimals() const { return FDecimals; }
    void SetDecimals(int V);
    bool LabelBars() const { return FLabelBars; }
    void SetLabelBars(bool V);
    double ScaleFactor() const { return FScaleFactor; }
    void SetScaleFactor(double V);
    bool Adjustable() const { return FBands.FAdjustable; }
    void SetAdjustable(bool V) { FBands.FAdjustable = V; }
    bool AdjustEnds() const { return FBands.FAdjustEnds; }
    void SetAdjustEnds(bool V) { FBands.FAdjustEnds = V; }

    // The bar's pixel rows for its current height.
    int BoundaryAtY(int Y) const { return FBands.BoundaryAt(Y, height()); }
    int BandAtY(int Y) const { return FBands.BandAtY(Y, height()); }
    // Drops the boundary being dragged at row Y (what a mouse release does).
    void EndBoundaryDrag(int Index, int Y, bool Respace);

    TNotify OnChangeSelect;
    TNotify OnChangeSpread;
    TBarEvent OnChangingBar;

    QSize sizeHint() const override { return QSize(56, 265); }
    QSize minimumSizeHint() const override { return QSize(24, 60); }

  protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

  private:
    void DrawBand(QPainter &Canvas, int K);
    std::int32_t PositionOfY(int Y) const;

    TColorBands FBands;
    int FDecimals = 0;
    bool FLabelBars = false;
    double FScaleFactor = 1.0;
    int FDragIndex = -1;
    bool FDragging = false;
    int FDragLineY = 0;
    bool FMaybeDrag = false; // pressed inside a band: a drag-and-drop may start
    QPoint FPressAt;
};
