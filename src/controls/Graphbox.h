#pragma once
// A panel that draws a framed plot area with a grid, axis labels in linear or
// logarithmic scale and an optional title, and plots data points as lines, markers or
// bars. It converts between graph values and pixels, so that its owner can draw on it
// (in OnPaint) and read mouse positions in graph units.
#include "NotifyEvent.h"
#include "Vectors.h"

#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

// One axis: range, grid intervals, labels. Every setter stores a differing value and
// then reports the change (the owning box repaints).
class TAxisParams {
  public:
    std::function<void()> OnChange;

    bool ExponentLabels() const { return FExponentLabels; }
    void SetExponentLabels(bool V) { Set(FExponentLabels, V); }
    // Logarithmic scale; while it is on, a Min or Max of 0 or less becomes 1.
    bool Log() const { return FLog; }
    void SetLog(bool V);
    bool MinorLabels() const { return FMinorLabels; }
    void SetMinorLabels(bool V) { Set(FMinorLabels, V); }
    bool MinorLines() const { return FMinorLines; }
    void SetMinorLines(bool V) { Set(FMinorLines, V); }
    bool ShowLabels() const { return FShowLabels; }
    void SetShowLabels(bool V) { Set(FShowLabels, V); }
    double Min() const { return FMin; }
    void SetMin(double V);
    double Max() const { return FMax; }
    void SetMax(double V);
    double Multiplier() const { return FMultiplier; }
    void SetMultiplier(double V) { Set(FMultiplier, V); }
    double Offset() const { return FOffset; }
    void SetOffset(double V) { Set(FOffset, V); }
    double Cycle() const { return FCycle; }
    void SetCycle(double V) { Set(FCycle, V); }
    // Number of grid intervals.
    int Lines() const { return FLines; }
    void SetLines(int V) { Set(FLines, V); }
    QString Units() const { return FUnits; }
    void SetUnits(const QString &V) { Set(FUnits, V); }
    // Label every n-th grid line (1 or more; smaller values are ignored).
    int LabelModulo() const { return FLabelModulo; }
    void SetLabelModulo(int V);

    // The number a grid value is labelled with: (V + Offset) * Multiplier, then, when
    // Cycle is not 0, its signed remainder within Cycle.
    double LabelValue(double V) const;
    // That number in fixed notation with Decimals decimals, followed by Units.
    QString LabelText(double V, int Decimals) const;

  private:
    template <class T> void Set(T &Field, const T &V)
    {
        if (Field == V)
            return;
        Field = V;
        Changed();
    }
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
    void FixLogRange();

    bool FExponentLabels = false, FLog = false, FMinorLabels = false, FMinorLines = false;
    bool FShowLabels = true;
    double FMin = 0, FMax = 75, FMultiplier = 1, FOffset = 0, FCycle = 0;
    int FLines = 3;
    QString FUnits;
    int FLabelModulo = 1;
};

enum TTitlePosition { tpCenter, tpLeft, tpRight };

class TGraphTitle {
  public:
    std::function<void()> OnChange;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &V) { Set(FCaption, V); }
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool V) { Set(FShowCaption, V); }
    bool Boxed() const { return FBoxed; }
    void SetBoxed(bool V) { Set(FBoxed, V); }
    TTitlePosition Position() const { return FPosition; }
    void SetPosition(TTitlePosition V) { Set(FPosition, V); }

  private:
    template <class T> void Set(T &Field, const T &V)
    {
        if (Field == V)
            return;
        Field = V;
        if (OnChange)
            OnChange();
    }
    QString FCaption;
    bool FShowCaption = false, FBoxed = false;
    TTitlePosition FPosition = tpCenter;
};

// Size is the pen width of a line series, the radius of a marker (negative series) or
// the thickness of a bar.
struct TGraphPoint {
    double X, Y, Size;
    TColor Color;
    int Series; // -20..20
};

class TCustomGraph : public QFrame {
  public:
    explicit TCustomGraph(QWidget *Parent = nullptr);

    TColor GridColor() const { return FGridColor; }
    void SetGridColor(TColor C);
    // Pixels between the panel's edge and the plot area.
    int GraphBorder() const { return FGraphBorder; }
    void SetGraphBorder(int V);
    // Decimals of the Y labels and of the X labels.
    int Decimals1() const { return FDecimals1; }
    void SetDecimals1(int V);
    int Decimals2() const { return FDecimals2; }
    void SetDecimals2(int V);
    bool DrawLastPixel() const { return FDrawLastPixel; }
    void SetDrawLastPixel(bool V) { FDrawLastPixel = V; }
    bool DefaultData() const { return FDefaultData; }
    virtual void SetDefaultData(bool V) = 0;
    // While locked, changes do not repaint.
    bool Locked() const { return FLocked; }
    void SetLocked(bool V);
    // The panel's background colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor C);

    // Throws std::out_of_range for a series outside -20..20.
    void AddDataPoint(int Series, TColor Color, double X, double Y, double Size);
    void ClearData();
    const std::vector<TGraphPoint> &Points() const { return FPoints; }
    int SeriesCount(int Series) const;

  protected:
    virtual void DrawGraph(QPainter &Canvas) = 0;
    void Repaint();

    TColor FGridColor = clBlack;
    int FGraphBorder = 20;
    int FDecimals1 = 0, FDecimals2 = 0;
    bool FDrawLastPixel = false;
    bool FDefaultData = false;
    bool FLocked = false;
    TColor FColor = clWhite;
    std::vector<TGraphPoint> FPoints;
    int FSeriesCounts[41] = {};
};

enum TGraphType { gtLine, gtHorzBar, gtVertBar };

class TGraphBox : public TCustomGraph {
  public:
    explicit TGraphBox(QWidget *Parent = nullptr);

    TAxisParams &XAxis() { return FXAxis; }
    TAxisParams &YAxis() { return FYAxis; }
    TGraphTitle &Title() { return FTitle; }
    TGraphType GraphType() const { return FGraphType; }
    void SetGraphType(TGraphType T);

    // After the box has drawn itself; Canvas() is the painter for the owner's drawing.
    // A failure it raises goes to HandleControlException after the paint.
    TNotifyEvent OnPaint;
    // The painter of the paint in progress, or nullptr outside a paint.
    QPainter *Canvas() const { return FCanvas; }

    // Off removes every point; on adds four sample points in series 0.
    void SetDefaultData(bool V) override;
    void SetXAxis(int Lines, double Min, double Max);
    void SetYAxis(int Lines, double Min, double Max);

    // Conversions with the plot rectangle, scales and origins of the last paint.
    QPoint ValueToPixel(double X, double Y) const;
    void PixelToValue(int PX, int PY, double &X, double &Y) const;

    // Drawing for the owner, only while a paint is in progress (in OnPaint).
    void PlotMarker(double X, double Y, int Size, TColor PenColor, TColor BrushColor);
    void MoveToValue(double X, double Y);
    void LineToValue(double X, double Y, TColor Color);

    int PlotLeft() const { return FPlotLeft; }
    int PlotRight() const { return FPlotRight; }
    int PlotTop() const { return FPlotTop; }
    int PlotBottom() const { return FPlotBottom; }
    int PlotWidth() const { return FPlotWidth; }
    int PlotHeight() const { return FPlotHeight; }
    double XScale() const { return FXScale; }
    double YScale() const { return FYScale; }
    double XOrigin() const { return FXOrigin; }
    double YOrigin() const { return FYOrigin; }

    QSize sizeHint() const override { return QSize(90, 90); }

  protected:
    void paintEvent(QPaintEvent *Event) override;
    void DrawGraph(QPainter &Canvas) override;

  private:
    QString AxisLabel(const TAxisParams &Axis, double V, int Decimals) const;
    int YLabelWidth(QPainter &Canvas) const;
    void DrawPlotFrame(QPainter &Canvas);
    void DrawTitle(QPainter &Canvas);
    void DrawLinearX(QPainter &Canvas);
    void DrawLinearY(QPainter &Canvas);
    void DrawLogAxis(QPainter &Canvas, bool IsX);
    void DrawData(QPainter &Canvas);
    QPoint ValueToPixelTrunc(double X, double Y) const;
    static void ReportFailure(const std::exception_ptr &Failure);

    TAxisParams FXAxis, FYAxis;
    TGraphTitle FTitle;
    TGraphType FGraphType = gtHorzBar;
    QPainter *FCanvas = nullptr;
    bool FPaintFailing = false; // the last paint failed and was reported
    QPoint FPenPos;
    int FPlotLeft = 0, FPlotRight = 0, FPlotTop = 0, FPlotBottom = 0;
    int FPlotWidth = 0, FPlotHeight = 0;
    double FXScale = 1, FYScale = 1, FXOrigin = 0, FYOrigin = 0;
};
