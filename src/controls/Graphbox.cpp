/*
 * Keeps axis settings and coloured data points and paints them as lines, markers or bars with a
 * grid, labels and a title. Changes are stored and lead to Repaint, which does nothing while the
 * graph is locked; the drawing happens in paintEvent, which runs DrawGraph. There DrawPlotFrame
 * fixes the pixel bounds, the axis methods derive scale and origin from them, and only then can
 * ValueToPixel and its relatives place data. FCanvas points to the painter during that pass alone,
 * which also covers the OnPaint handler.
 */
#include "Graphbox.h"

#include "BitmapLib.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// Round half to even, as the conversions between values and pixels do.
int RoundEven(double V)
{
    // Converting a double that does not fit an int is undefined, so non-finite values become 0 and
    // the others are held within 1e9 either way. That also leaves room to add the plot's offset.
    // 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(V))
        return 0;
    return int(std::clamp(std::nearbyint(V), -1e9, 1e9));
}

int TruncInt(double V)
{
    // The same protection as in RoundEven, but cut towards zero: 2.7 gives 2 and -2.7 gives -2.
    if (!std::isfinite(V))
        return 0;
    return int(std::clamp(std::trunc(V), -1e9, 1e9));
}

// The scale of an axis whose ends coincide. It puts ordinary values on the origin's pixel and
// keeps PixelToValue from dividing by zero.
constexpr double TinyScale = 1e-99;

// Outline (and fill with the brush) the rectangle from (L, T) to (R, B), the right and
// bottom edges exclusive: the columns L..R-1 and the rows T..B-1.
void DrawRectangle(QPainter &Canvas, int L, int T, int R, int B)
{
    // Corners may come in any order, which bars with negative values rely on.
    if (R < L)
        std::swap(L, R);
    if (B < T)
        std::swap(T, B);
    if (R - L < 1 || B - T < 1)
        return;
    // A one-pixel outline covers one column and one row more than the QRect's size: L = 10 and R =
    // 14 give a width of 3 and paint columns 10 to 13.
    Canvas.drawRect(QRect(L, T, R - L - 1, B - T - 1));
}
} // namespace

// ---------------------------------------------------------------- TAxisParams

void TAxisParams::FixLogRange()
{
    if (!FLog)
        return;
    // A logarithm needs a positive limit, so an end at or below 0 is replaced by 1. The former
    // value is not kept: switching Log off again does not bring it back.
    if (FMin <= 0)
        FMin = 1;
    if (FMax <= 0)
        FMax = 1;
}

void TAxisParams::SetLog(bool V)
{
    if (FLog == V)
        return;
    FLog = V;
    FixLogRange();
    Changed();
}

void TAxisParams::SetMin(double V)
{
    if (FMin == V)
        return;
    FMin = V;
    FixLogRange();
    Changed();
}

void TAxisParams::SetMax(double V)
{
    if (FMax == V)
        return;
    FMax = V;
    FixLogRange();
    Changed();
}

void TAxisParams::SetLabelModulo(int V)
{
    // The axis loops compute i % LabelModulo, so 0 must not get in; smaller values are ignored
    // without notice.
    if (V >= 1)
        Set(FLabelModulo, V);
}

double TAxisParams::LabelValue(double V) const
{
    double l = (V + FOffset) * FMultiplier;
    if (FCycle != 0) {
        // Keeps the remainder of l by the cycle, with the sign of l: with a cycle of 360, 370
        // becomes 10, 360 becomes 0 and -10 stays -10.
        const double q = l / FCycle;
        l = FCycle * (q - std::trunc(q));
    }
    return l;
}

QString TAxisParams::LabelText(double V, int Decimals) const
{
    return QString::fromStdString(FloatToFixed(LabelValue(V), Decimals)) + FUnits;
}

// ---------------------------------------------------------------- TCustomGraph

TCustomGraph::TCustomGraph(QWidget *Parent) : QFrame(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void TCustomGraph::Repaint()
{
    if (!FLocked)
        update();
}

void TCustomGraph::SetGridColor(TColor C)
{
    FGridColor = C;
    Repaint();
}
void TCustomGraph::SetGraphBorder(int V)
{
    FGraphBorder = V;
    Repaint();
}
void TCustomGraph::SetDecimals1(int V)
{
    FDecimals1 = V;
    Repaint();
}
void TCustomGraph::SetDecimals2(int V)
{
    FDecimals2 = V;
    Repaint();
}
void TCustomGraph::SetLocked(bool V)
{
    // Stored before the call to Repaint, so that locking paints nothing while unlocking shows
    // everything changed in between.
    FLocked = V;
    Repaint();
}
void TCustomGraph::SetColor(TColor C)
{
    FColor = C;
    Repaint();
}

void TCustomGraph::AddDataPoint(int Series, TColor Color, double X, double Y, double Size)
{
    // Checked before anything is stored, so a refused point leaves the counts and the list in
    // step. Series -20..20 map to the indexes 0..40.
    if (Series < -20 || Series > 20)
        throw std::out_of_range("Graph series must lie in -20..20");
    ++FSeriesCounts[Series + 20];
    FPoints.push_back({X, Y, Size, Color, Series});
    Repaint();
}

void TCustomGraph::ClearData()
{
    // The counts must be cleared together with the points, since DrawData uses them to skip empty
    // series and to thin out long ones.
    for (int &c : FSeriesCounts)
        c = 0;
    FPoints.clear();
    Repaint();
}

int TCustomGraph::SeriesCount(int Series) const
{
    return Series < -20 || Series > 20 ? 0 : FSeriesCounts[Series + 20];
}

// ---------------------------------------------------------------- TGraphBox

TGraphBox::TGraphBox(QWidget *Parent) : TCustomGraph(Parent)
{
    // Changes to the axes and the title go through Repaint too, so the lock holds for them as
    // well.
    FXAxis.OnChange = [this] { Repaint(); };
    FYAxis.OnChange = [this] { Repaint(); };
    FTitle.OnChange = [this] { Repaint(); };
    resize(90, 90);
    SetDefaultData(true);
}

void TGraphBox::SetGraphType(TGraphType T)
{
    FGraphType = T;
    Repaint();
}

void TGraphBox::SetDefaultData(bool V)
{
    // Switching off clears all points, including those added by the caller, but only if the
    // default data was on. Switching on adds the samples to what is already there.
    if (V == FDefaultData)
        return;
    FDefaultData = V;
    if (!V) {
        ClearData();
        return;
    }
    AddDataPoint(0, clRed, 10, 10, 5);
    AddDataPoint(0, clGreen, 15, 25, 5);
    AddDataPoint(0, clBlue, 50, 50, 5);
    AddDataPoint(0, 0xC0C0C0, 128, 100, 5); // silver
}

void TGraphBox::SetXAxis(int Lines, double Min, double Max)
{
    FXAxis.SetLines(Lines);
    FXAxis.SetMin(Min);
    FXAxis.SetMax(Max);
    Repaint();
}

void TGraphBox::SetYAxis(int Lines, double Min, double Max)
{
    FYAxis.SetLines(Lines);
    FYAxis.SetMin(Min);
    FYAxis.SetMax(Max);
    Repaint();
}

QPoint TGraphBox::ValueToPixel(double X, double Y) const
{
    // On a logarithmic axis the origin is a logarithm too. A value of 0 or less then gives a
    // non-finite result, which RoundEven turns into 0, so the point lands on the left or bottom
    // edge.
    if (FXAxis.Log())
        X = std::log10(X);
    if (FYAxis.Log())
        Y = std::log10(Y);
    // Y is subtracted because pixel rows grow downwards. With Min 0, Max 100 and a plot 200 wide
    // the scale is 2, and X = 30 lies 60 pixels right of FPlotLeft.
    return QPoint(RoundEven((X - FXOrigin) * FXScale) + FPlotLeft,
                  FPlotBottom - RoundEven((Y - FYOrigin) * FYScale));
}

QPoint TGraphBox::ValueToPixelTrunc(double X, double Y) const
{
    if (FXAxis.Log())
        X = std::log10(X);
    if (FYAxis.Log())
        Y = std::log10(Y);
    // Lines cut fractions off where markers and bars round, so the same value can differ by a
    // pixel: 2.7 becomes 2 here and 3 in ValueToPixel.
    return QPoint(TruncInt((X - FXOrigin) * FXScale) + FPlotLeft,
                  FPlotBottom - TruncInt((Y - FYOrigin) * FYScale));
}

void TGraphBox::PixelToValue(int PX, int PY, double &X, double &Y) const
{
    // Uses the bounds and scales left by the last paint, so it needs one to have taken place since
    // the axes or the size changed.
    X = (PX - FPlotLeft) / FXScale + FXOrigin;
    Y = (FPlotBottom - PY) / FYScale + FYOrigin;
    if (FXAxis.Log())
        X = std::pow(10.0, X);
    if (FYAxis.Log())
        Y = std::pow(10.0, Y);
}

void TGraphBox::PlotMarker(double X, double Y, int Size, TColor PenColor, TColor BrushColor)
{
    if (!FCanvas)
        return;
    const QPoint p = ValueToPixel(X, Y);
    // Saved and restored because DrawData and an OnPaint handler go on using the painter's pen and
    // brush.
    FCanvas->save();
    FCanvas->setRenderHint(QPainter::Antialiasing, false);
    FCanvas->setPen(QPen(ColorToQColor(PenColor), 1));
    FCanvas->setBrush(ColorToQColor(BrushColor));
    // With the one-pixel outline this covers 2 * Size pixels each way: Size 5 reaches from p - 5
    // to p + 4.
    FCanvas->drawEllipse(QRect(p.x() - Size, p.y() - Size, 2 * Size - 1, 2 * Size - 1));
    FCanvas->restore();
}

void TGraphBox::MoveToValue(double X, double Y)
{
    FPenPos = ValueToPixelTrunc(X, Y);
}

void TGraphBox::LineToValue(double X, double Y, TColor Color)
{
    QPoint to = ValueToPixelTrunc(X, Y);
    if (FCanvas) {
        // Only the colour changes; the width stays as set for the series' first point.
        QPen pen = FCanvas->pen();
        pen.setColor(ColorToQColor(Color));
        FCanvas->setPen(pen);
        QPoint end = to;
        // A line stops short of its end point unless the last pixel is asked for.
        if (FDrawLastPixel) {
            int x2 = end.x(), y2 = end.y();
            ExtendLineEnd(FPenPos.x(), FPenPos.y(), x2, y2);
            end = QPoint(x2, y2);
        }
        if (end != FPenPos) {
            // QPainter draws both ends; step back one pixel along the line's major axis.
            const int dx = end.x() - FPenPos.x(), dy = end.y() - FPenPos.y();
            // At least 1, because the two points differ. From (0, 0) to (10, 4) n is 10 and the
            // line is drawn to (9, 3.6), leaving the shared vertex to the next segment.
            const int n = std::max(std::abs(dx), std::abs(dy));
            const QPointF last(end.x() - double(dx) / n, end.y() - double(dy) / n);
            FCanvas->drawLine(QPointF(FPenPos), last);
        }
    }
    // Moves on even when nothing was drawn, so the next segment starts at the right place.
    FPenPos = to;
}

QString TGraphBox::AxisLabel(const TAxisParams &Axis, double V, int Decimals) const
{
    // The exponent is cut towards zero: 500 gives 10^2. Values of 0 or less have no logarithm and
    // are shown as 10^0.
    if (Axis.ExponentLabels())
        return QStringLiteral("10^") + QString::number(V > 0 ? qlonglong(std::trunc(std::log10(V))) : 0);
    return Axis.LabelText(V, Decimals);
}

int TGraphBox::YLabelWidth(QPainter &Canvas) const
{
    // A result of 0 tells DrawPlotFrame to leave no extra room on the left.
    if (!FYAxis.ShowLabels())
        return 0;
    const QFontMetrics fm(Canvas.font());
    return std::max(fm.horizontalAdvance(AxisLabel(FYAxis, FYAxis.Min(), FDecimals1)),
                    fm.horizontalAdvance(AxisLabel(FYAxis, FYAxis.Max(), FDecimals1)));
}

void TGraphBox::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    const QRect inner = contentsRect();
    p.fillRect(rect(), ColorToQColor(FColor));
    // QFrame opens its own painter on this widget, and only one may be active at a time, so this
    // one ends here and begins afresh afterwards.
    p.end();
    QFrame::paintEvent(Event); // the bevel
    p.begin(this);
    if (ColorToRGB(FColor) == clWhite) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
    p.setBrush(Qt::NoBrush);
    p.setBackgroundMode(Qt::TransparentMode);
    // Points to a local painter, so it has to be reset even when the drawing throws; that is why
    // the exception is caught and kept.
    FCanvas = &p;
    std::exception_ptr failure;
    try {
        DrawGraph(p);
    } catch (...) {
        failure = std::current_exception();
    }
    FCanvas = nullptr;
    if (!failure) {
        FPaintFailing = false;
        return;
    }
    // The failure cannot pass through the event loop, and a message box opened inside a
    // paint would paint again; it is reported once the paint is over. A box that fails
    // on every paint reports once, until a paint succeeds again.
    if (FPaintFailing)
        return;
    FPaintFailing = true;
    // With this as the context object Qt drops the call if the box is destroyed first. The
    // captured pointer keeps the exception alive until then.
    QTimer::singleShot(0, this, [failure] { ReportFailure(failure); });
}

void TGraphBox::ReportFailure(const std::exception_ptr &Failure)
{
    try {
        std::rethrow_exception(Failure);
    } catch (const std::exception &e) {
        HandleControlException(e);
    } catch (...) {
        HandleControlException(std::runtime_error("The graph's drawing failed"));
    }
}

void TGraphBox::DrawGraph(QPainter &Canvas)
{
    Canvas.setPen(QPen(ColorToQColor(FGridColor), 0));
    DrawPlotFrame(Canvas);
    DrawTitle(Canvas);
    if (FXAxis.Log())
        DrawLogAxis(Canvas, true);
    else
        DrawLinearX(Canvas);
    if (FYAxis.Log())
        DrawLogAxis(Canvas, false);
    else
        DrawLinearY(Canvas);
    Canvas.save();
    // Keeps data outside the axis ranges off the labels and the border. Both corner points are
    // inclusive, so the bottom row belongs to the area.
    Canvas.setClipRect(QRect(QPoint(FPlotLeft, FPlotTop), QPoint(FPlotRight - 1, FPlotBottom)));
    DrawData(Canvas);
    Canvas.restore();
    // Fired after the clip is lifted and while FCanvas is still set, so a handler can draw over
    // the data with PlotMarker and LineToValue, also beyond the plot.
    FireNotify(OnPaint, this);
}

void TGraphBox::DrawPlotFrame(QPainter &Canvas)
{
    const int w = YLabelWidth(Canvas);
    const int b = FGraphBorder;
    if (w > 0) {
        // The labels take their room on the left, and the plot moves right by a third of the
        // border. With b = 30, w = 25, a frame of 1 and a control 200 wide it runs from 36 to 180.
        FPlotLeft = w + frameWidth() + b / 3;
        FPlotRight = width() + b / 3 - b;
    } else {
        FPlotLeft = b;
        FPlotRight = width() - b;
    }
    FPlotTop = b;
    FPlotBottom = height() - b;
    // Stays positive even when the border takes more than half of the control and the edges change
    // places.
    FPlotWidth = std::abs(FPlotRight - FPlotLeft);
    FPlotHeight = std::abs(FPlotBottom - FPlotTop);
    Canvas.setPen(QPen(ColorToQColor(FGridColor), 0, Qt::SolidLine));
    Canvas.setBrush(Qt::NoBrush);
    // Bottom-left, right, up, left and down: every edge pixel of the plot rectangle.
    DrawRectangle(Canvas, FPlotLeft, FPlotTop, FPlotRight + 1, FPlotBottom + 1);
}

void TGraphBox::DrawTitle(QPainter &Canvas)
{
    if (!FTitle.ShowCaption())
        return;
    const QFontMetrics fm(Canvas.font());
    const QString text = FTitle.Caption();
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    // A centred title is centred on the whole control, while the other two positions are measured
    // from the plot's edges.
    int left = (width() - tw) / 2;
    if (FTitle.Position() == tpLeft)
        left = FPlotLeft + 2;
    else if (FTitle.Position() == tpRight)
        left = FPlotRight - tw - 2;
    const int top = (FPlotTop - th) / 2;
    const QRect box(left, top, tw + 1, th);
    Canvas.save();
    Canvas.setPen(Qt::black);
    Canvas.setClipRect(box);
    // Drawing at a point takes the text's baseline, so the ascent is added to the top.
    Canvas.drawText(left, top + fm.ascent(), text);
    Canvas.restore();
    if (FTitle.Boxed()) {
        Canvas.save();
        Canvas.setPen(QPen(Qt::black, 0));
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(box.adjusted(-2, -2, 1, 1));
        Canvas.restore();
    }
}

void TGraphBox::DrawLinearX(QPainter &Canvas)
{
    const double lo = FXAxis.Min(), hi = FXAxis.Max();
    // A Max below Min gives a negative scale and a mirrored axis. Scale and origin are set before
    // the return below, because the data needs them even without grid lines.
    FXScale = hi == lo ? TinyScale : FPlotWidth / (hi - lo);
    FXOrigin = lo;
    const int n = FXAxis.Lines();
    if (n < 1)
        return;
    const double s = double(FPlotWidth) / n;
    Canvas.setPen(QPen(ColorToQColor(FGridColor), 0));
    for (int i = 1; i <= n; ++i) {
        // Each position is rounded from the exact product, so errors do not add up: a width of 100
        // in 3 parts gives 33, 67 and 100.
        const int x = FPlotLeft + RoundEven(s * i);
        Canvas.drawLine(x, FPlotBottom, x, FPlotBottom - FPlotHeight);
    }
    if (!FXAxis.ShowLabels())
        return;
    const QFontMetrics fm(Canvas.font());
    Canvas.setPen(Qt::black);
    double v = lo;
    const double step = (hi - lo) / n;
    // Starts at 0, unlike the grid loop, because the left edge needs a label though the frame
    // already drew its line. With 10 lines and a modulo of 5 the marks 0, 5 and 10 are labelled.
    for (int i = 0; i <= n; ++i, v += step) {
        if (i % FXAxis.LabelModulo() != 0)
            continue;
        const QString label = AxisLabel(FXAxis, v, FDecimals2);
        const int left = RoundEven(i * s + FPlotLeft) - RoundEven(fm.horizontalAdvance(label) * 0.65);
        DrawSuperscriptText(Canvas, label, left, FPlotBottom + 1);
    }
}

void TGraphBox::DrawLinearY(QPainter &Canvas)
{
    const double lo = FYAxis.Min(), hi = FYAxis.Max();
    FYScale = hi == lo ? TinyScale : FPlotHeight / (hi - lo);
    FYOrigin = lo;
    const int n = FYAxis.Lines();
    if (n < 1)
        return;
    const QFontMetrics fm(Canvas.font());
    double v = lo;
    const double step = (hi - lo) / n;
    for (int i = 0; i <= n; ++i, v += step) {
        const double o = i * (double(FPlotHeight) / n);
        const int y = FPlotBottom - RoundEven(o);
        Canvas.setPen(QPen(ColorToQColor(FGridColor), 0));
        Canvas.drawLine(FPlotLeft, y, FPlotLeft + FPlotWidth, y);
        if (FYAxis.ShowLabels() && i % FYAxis.LabelModulo() == 0) {
            const QString label = AxisLabel(FYAxis, v, FDecimals1);
            QString shown = label;
            // The '^' only marks the exponent and is left out of the width, so that the label ends
            // close to the axis.
            shown.remove(QLatin1Char('^'));
            const int left = FPlotLeft - 2 - fm.horizontalAdvance(shown);
            Canvas.setPen(Qt::black);
            // Taking off the ascent puts the text's baseline on the grid line.
            DrawSuperscriptText(Canvas, label, left, RoundEven(FPlotBottom - o) - fm.ascent());
        }
    }
}

void TGraphBox::DrawLogAxis(QPainter &Canvas, bool IsX)
{
    const TAxisParams &axis = IsX ? FXAxis : FYAxis;
    const double lo = axis.Min() > 0 ? axis.Min() : 1;
    const double hi = axis.Max() > 0 ? axis.Max() : 1;
    const double span = std::log10(hi) - std::log10(lo);
    const int size = IsX ? FPlotWidth : FPlotHeight;
    const double scale = span == 0 ? TinyScale : size / span;
    const double origin = std::log10(lo);
    if (IsX) {
        FXScale = scale;
        FXOrigin = origin;
    } else {
        FYScale = scale;
        FYOrigin = origin;
    }
    const QFontMetrics fm(Canvas.font());
    const int decimals = IsX ? FDecimals2 : FDecimals1;
    // Splits the lower end into decade e and leading digit d: 25 gives e = 1 and d = 2. The
    // advance before the loop makes 30 the first mark, and after 90 comes 100.
    int e = int(std::floor(std::log10(lo)));
    int d = int(std::trunc(lo / std::pow(10.0, e)));
    const auto advance = [&] {
        if (++d > 9) {
            d = 1;
            ++e;
        }
    };
    advance();
    // A step count cap keeps absurd ranges from looping for ever.
    for (int guard = 0; guard < 10000; ++guard) {
        const double stepValue = d * std::pow(10.0, e);
        const bool decade = d == 1;
        // From 1 to 1000 over 300 pixels the scale is 100, so the mark for 20 lies 130 pixels from
        // the origin. It is cut off just as in ValueToPixelTrunc.
        const int offset = TruncInt((std::log10(stepValue) - origin) * scale);
        if (decade || axis.MinorLines()) {
            Canvas.setPen(QPen(ColorToQColor(FGridColor), 0, decade ? Qt::SolidLine : Qt::DotLine));
            if (IsX)
                Canvas.drawLine(FPlotLeft + offset, FPlotBottom, FPlotLeft + offset,
                                FPlotBottom - FPlotHeight);
            else
                Canvas.drawLine(FPlotLeft, FPlotBottom - offset, FPlotLeft + FPlotWidth,
                                FPlotBottom - offset);
        }
        if (axis.ShowLabels() && (decade || axis.MinorLabels())) {
            QString label;
            // Between decades the label is the bare digit, so the mark at 30 shows 3.
            if (!decade)
                label = QString::number(d);
            else if (axis.ExponentLabels())
                label = QStringLiteral("10^") + QString::number(e);
            else
                label = axis.LabelText(stepValue, decimals);
            QString shown = label;
            shown.remove(QLatin1Char('^'));
            const int tw = fm.horizontalAdvance(shown);
            Canvas.setPen(Qt::black);
            if (IsX) {
                int left = FPlotLeft + offset;
                int top = FPlotBottom + 1;
                // Moved down to make room for the raised exponent.
                if (decade && axis.ExponentLabels())
                    top += RoundEven(fm.height() * 0.4);
                if (!decade)
                    left -= RoundEven(tw * 0.65);
                DrawSuperscriptText(Canvas, label, left, top);
            } else {
                int baseline = FPlotBottom - offset;
                // Lowered by half a capital's height, which centres the digit on its line.
                if (!decade)
                    baseline += fm.boundingRect(QStringLiteral("H")).height() / 2;
                DrawSuperscriptText(Canvas, label, FPlotLeft - 2 - tw, baseline - fm.ascent());
            }
        }
        advance();
        // Tested after stepping, so a mark that falls on the upper end is not drawn: from 1 to 100
        // the last one is 90.
        if (d * std::pow(10.0, e) >= hi)
            break;
    }
}

void TGraphBox::DrawData(QPainter &Canvas)
{
    switch (FGraphType) {
    case gtLine: {
        Canvas.setPen(QPen(Qt::red, 0));
        for (int series = -20; series <= 20; ++series) {
            const int count = SeriesCount(series);
            if (count == 0)
                continue;
            // Thins out series with 50 or more points per pixel of width: 20000 points on a width
            // of 100 give k = 200, and every fifth is drawn. Shorter series are drawn in full.
            const int k = width() > 0 ? count / width() : 0;
            const int every = k / 50 + 1;
            int index = 0;
            bool first = true;
            for (const TGraphPoint &pt : FPoints) {
                if (pt.Series != series)
                    continue;
                // The index counts this series' points only, so its first point is always kept and
                // sets the pen width and start.
                if (index++ % every != 0)
                    continue;
                // Negative series appear as separate markers, the others as connected lines. Since
                // they come first, lines are drawn over markers.
                if (series < 0) {
                    PlotMarker(pt.X, pt.Y, TruncInt(pt.Size), clBlack, pt.Color);
                    continue;
                }
                if (first) {
                    QPen pen = Canvas.pen();
                    pen.setWidth(TruncInt(pt.Size));
                    Canvas.setPen(pen);
                    MoveToValue(pt.X, pt.Y);
                    first = false;
                } else
                    LineToValue(pt.X, pt.Y, pt.Color);
            }
        }
        break;
    }
    case gtHorzBar:
    case gtVertBar:
        for (const TGraphPoint &pt : FPoints) {
            // Size is the bar's thickness in axis units: X = 10 and Size = 4 make a vertical bar
            // from 8 to 12. Bars start at value 0, which on a logarithmic axis falls on the plot's
            // edge.
            const QPoint a = FGraphType == gtHorzBar ? ValueToPixel(0, pt.Y - pt.Size / 2)
                                                     : ValueToPixel(pt.X - pt.Size / 2, pt.Y);
            const QPoint b = FGraphType == gtHorzBar ? ValueToPixel(pt.X, pt.Y + pt.Size / 2)
                                                     : ValueToPixel(pt.X + pt.Size / 2, 0);
            Canvas.setPen(QPen(ColorToQColor(FGridColor), 0));
            Canvas.setBrush(ColorToQColor(pt.Color));
            DrawRectangle(Canvas, a.x(), a.y(), b.x(), b.y());
        }
        // Keeps the last bar's colour from filling what an OnPaint handler draws next.
        Canvas.setBrush(Qt::NoBrush);
        break;
    }
}
