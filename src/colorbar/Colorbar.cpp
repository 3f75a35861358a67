/*
 * Shows the band table in FBands as a vertical strip and turns mouse input into edits of it. The
 * setters hand a change to FBands and schedule a repaint. A press near a boundary sets FDragging,
 * and the release passes the final row to EndBoundaryDrag; until then the boundary stays put and
 * just the line at FDragLineY moves. A press elsewhere selects the band and arms FMaybeDrag, from
 * which a long enough move starts a drag-and-drop that ends in dropEvent.
 */
#include "Colorbar.h"

#include "BitmapLib.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace {
// A band dragged onto the bar; only drags that start in a bar carry it.
const char *const BandMime = "application/x-kestrune-colour-band";

QColor ToQColor(TColor C)
{
    std::uint8_t r, g, b;
    ColorToBytes(C, r, g, b);
    return QColor(r, g, b);
}
} // namespace

TColorBar::TColorBar(QWidget *Parent) : QWidget(Parent)
{
    setAcceptDrops(true);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a boundary.
    setMouseTracking(true);
    // Qt then skips erasing the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TColorBar::SetBandColor(int I, TColor C)
{
    if (I < 0 || I >= FBands.Count())
        return;
    FBands.Band(I).Color = C;
    update();
}

void TColorBar::SetRange(double Top, double Bottom)
{
    FBands.SetRange(Top, Bottom);
    update();
}

void TColorBar::SpreadEvenly()
{
    FBands.SpreadEvenly();
    update();
}

void TColorBar::SpacePositions(int S, int E)
{
    FBands.SpacePositions(S, E);
    update();
}

void TColorBar::HueGradient(int S, int E)
{
    FBands.HueGradient(S, E);
    update();
}

void TColorBar::ColorGradient(int S, int E)
{
    FBands.ColorGradient(S, E);
    update();
}

void TColorBar::SetColorCount(TColorCount V)
{
    if (V == FBands.ColorCount())
        return;
    FBands.SetColorCount(V);
    update();
}

void TColorBar::SetSelected(int V)
{
    // FBands refuses the current index and those out of range, such as the -1 BandAtY gives
    // outside the bands; neither repaints nor notifies.
    if (!FBands.SetSelected(V))
        return;
    update();
    if (OnChangeSelect)
        OnChangeSelect(this);
}

void TColorBar::SetDecimals(int V)
{
    if (V != FDecimals) {
        FDecimals = V;
        update();
    }
}

void TColorBar::SetLabelBars(bool V)
{
    if (V != FLabelBars) {
        FLabelBars = V;
        update();
    }
}

void TColorBar::SetScaleFactor(double V)
{
    if (V != FScaleFactor) {
        FScaleFactor = V;
        update();
    }
}

std::int32_t TColorBar::PositionOfY(int Y) const
{
    // Row 53 of a bar 265 high gives 20000. The product is 64-bit because it passes the 32-bit
    // limit from row 21475 on. A pointer dragged off the widget gives a position outside
    // 0..100000, which MoveBoundary clamps.
    return std::int32_t(std::int64_t(BarPositions) * Y / std::max(height(), 1));
}

void TColorBar::EndBoundaryDrag(int Index, int Y, bool Respace)
{
    // The move comes first, as both respacings below take boundary Index as their fixed end.
    FBands.MoveBoundary(Index, PositionOfY(Y), height());
    if (Respace) {
        FBands.SpacePositions(0, Index);
        FBands.SpacePositions(Index, FBands.Count() - 1);
    }
    update();
}

void TColorBar::DrawBand(QPainter &Canvas, int K)
{
    const int h = height();
    // Starting one row early makes neighbours share an outline: rows 20 and 40 give a rectangle
    // over 19..39, and the next band starts at 39.
    const int top = FBands.Row(K - 1, h) - 1, bottom = FBands.Row(K, h);
    const QRect r(0, top, width(), bottom - top);
    const TColor c = FBands.Band(K).Color;
    std::uint8_t cr, cg, cb;
    ColorToBytes(c, cr, cg, cb);
    // A black outline would vanish on a dark band: 128, 0, 0 averages 42 and gets a grey one.
    const bool bright = (cr + cg + cb) / 3 >= 50;
    Canvas.setPen(bright ? Qt::black : Qt::gray);
    Canvas.setBrush(ToQColor(c));
    Canvas.drawRect(r.adjusted(0, 0, -1, -1));
    if (FLabelBars) {
        const QString text =
            QString::number(FScaleFactor * FBands.Band(K).Depth, 'f', std::max(FDecimals, 0));
        const QFontMetrics fm(Canvas.font());
        // A band too low for a line of text goes unlabelled.
        if (fm.height() + 1 < r.height()) {
            // Each channel takes the opposite extreme, so 128, 0, 0 is labelled in 0, 255, 255.
            Canvas.setPen(QColor(cr >= 128 ? 0 : 255, cg >= 128 ? 0 : 255, cb >= 128 ? 0 : 255));
            Canvas.drawText(r.adjusted(1, 1, -1, -1), Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }
    if (isEnabled() && K == FBands.Selected()) {
        // Inverted and dotted, so it shows on every band colour.
        Canvas.save();
        // The restore below matters: bands painted after this one would otherwise be XORed too.
        Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        Canvas.setPen(QPen(Qt::white, 1, Qt::DotLine));
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(r.adjusted(1, 1, -2, -2));
        Canvas.restore();
    }
}

void TColorBar::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    // Rows outside the bands show when an end boundary has been moved inwards.
    canvas.fillRect(rect(), palette().window());
    for (int k = 1; k < FBands.Count(); ++k)
        DrawBand(canvas, k);
    if (FDragging) {
        canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        canvas.setPen(Qt::white);
        canvas.drawLine(0, FDragLineY, width(), FDragLineY);
    }
}

void TColorBar::mousePressEvent(QMouseEvent *Event)
{
    const int y = int(Event->position().y());
    // Boundaries are tried before bands, since the rows around a boundary belong to a band as
    // well.
    FDragIndex = BoundaryAtY(y);
    FMaybeDrag = false;
    if (FDragIndex < 0) {
        SetSelected(BandAtY(y));
        // A press outside the bands leaves the old selection in place, so the band is checked
        // again; otherwise the drag would carry a band that was not pressed.
        FMaybeDrag = Event->button() == Qt::LeftButton && BandAtY(y) >= 0;
        FPressAt = Event->position().toPoint();
    } else {
        FDragging = true;
        FDragLineY = y;
        update();
    }
    QWidget::mousePressEvent(Event);
}

void TColorBar::mouseMoveEvent(QMouseEvent *Event)
{
    const int y = int(Event->position().y());
    if (FDragging) {
        FDragLineY = y;
        update();
        if (OnChangingBar) {
            const std::int32_t p = PositionOfY(y);
            // FBands is unchanged during the drag, so the handler gets the depth the boundary
            // would have if dropped here.
            OnChangingBar(this, FDragIndex, p, FBands.DepthAt(p));
        }
        return;
    }
    if (FMaybeDrag && (Event->buttons() & Qt::LeftButton) &&
        (Event->position().toPoint() - FPressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before exec, which runs an event loop until the drag ends, so that a further
        // move cannot start a second drag.
        FMaybeDrag = false;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setData(BandMime, QByteArray::number(FBands.Selected()));
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
        return;
    }
    setCursor(BoundaryAtY(y) >= 0 ? Qt::SplitVCursor : Qt::ArrowCursor);
}

void TColorBar::mouseReleaseEvent(QMouseEvent *Event)
{
    FMaybeDrag = false;
    if (FDragging) {
        FDragging = false;
        EndBoundaryDrag(FDragIndex, int(Event->position().y()), Event->modifiers() & Qt::ControlModifier);
        // Fired after the move, so the handler sees the new boundaries.
        if (OnChangeSpread)
            OnChangeSpread(this);
    }
    QWidget::mouseReleaseEvent(Event);
}

void TColorBar::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->source() == this && Event->mimeData()->hasFormat(BandMime))
        Event->acceptProposedAction();
}

void TColorBar::dragMoveEvent(QDragMoveEvent *Event)
{
    if (Event->source() == this && Event->mimeData()->hasFormat(BandMime))
        Event->acceptProposedAction();
}

void TColorBar::dropEvent(QDropEvent *Event)
{
    if (Event->source() != this)
        return;
    const int b = BandAtY(int(Event->position().y()));
    if (b >= 0) {
        // The press that began the drag selected its band, so the selection is the source of the
        // colour.
        SetBandColor(b, FBands.Band(FBands.Selected()).Color);
        Event->acceptProposedAction();
    }
}
