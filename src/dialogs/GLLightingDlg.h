#pragma once
// The lighting dialog: a modeless window, kept above the main window, that edits the
// eight lights of a view and its global ambient level in place. Every control writes
// straight into the light it shows and repaints the view; there is no OK or Cancel.
#include "Vectors.h"

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TCompass;
class TGLLightSource;
class TGLViewer;
class TGraphBox;
class TRealSpin;
class TTrackBarExt;

// V with its X component negated; its own inverse. Turns a compass vector into a light
// direction and back.
T3DVector FlipX(const T3DVector &V);

class TLightingDlg : public QDialog {
  public:
    // Builds the dialog ("Lighting", the "Individual" page first) without showing it.
    explicit TLightingDlg(QWidget *Parent = nullptr);
    ~TLightingDlg() override;

    // Edits View's lights from now on: selects Light-0, sets the check marks from the
    // lights, fills every control from Light-0 and the view, and shows the dialog
    // without blocking (a dialog already shown is refilled and raised).
    void ShowFor(TGLViewer &View);
    // The view being edited; null before the first show or once the view is gone.
    TGLViewer *View() const { return FView.data(); }
    // LightList's item index: the light the controls show and edit.
    int SelectedLightIndex() const;

    // Check mark i := light i's enabled state, firing no handler.
    void LoadLightChecks();
    // Light i's enabled state := check mark i.
    void StoreLightChecks();
    // Sets every control from the selected light and the view's ambient. The spins,
    // the type and the ambient bar are set with their events, so each of the light's
    // values ends as the value its control displays (a position of 0.126 becomes 0.13);
    // the compasses are turned without events.
    void FillLightControls();

    // The handlers the controls are bound to (each writes the selected light and
    // repaints the view).
    void LightListClick();
    void LightListClickCheck();
    void TypeRadioClick();
    void SpotCompassChanging();
    void DirCompassChanging();
    void SpotCutoffSpinChange();
    void LightXSpinChange();
    void DiffRedSpinChange();
    void AmbRedSpinChange();
    void SpecRedSpinChange();
    void ConstAttenSpinChange();
    // A drag on a position graph: the point in graph units goes to the position spins.
    void PositionGraphXYMouseMove(int X, int Y);
    void PositionGraphXZMouseMove(int X, int Y);
    void PositionGraphXYPaint();
    void PositionGraphXZPaint();
    void AmbTrackChange();
    void ResetAmbientBtnClick();
    void ResetPointLightBtnClick();
    void CancelBtnClick();

    QTabWidget *PageControl1;
    QTabWidget *PageControl2;
    QListWidget *LightList;
    QGroupBox *TypeRadio;
    QButtonGroup *TypeButtons;
    TCompass *SpotCompass;
    TCompass *DirCompass;
    TRealSpin *SpotCutoffSpin;
    TGraphBox *PositionGraphXY;
    TGraphBox *PositionGraphXZ;
    TRealSpin *LightXSpin, *LightYSpin, *LightZSpin;
    TRealSpin *DiffRedSpin, *DiffGreenSpin, *DiffBlueSpin, *DiffAlphaSpin;
    TRealSpin *AmbRedSpin, *AmbGreenSpin, *AmbBlueSpin, *AmbAlphaSpin;
    TRealSpin *SpecRedSpin, *SpecGreenSpin, *SpecBlueSpin, *SpecAlphaSpin;
    TRealSpin *ConstAttenSpin, *LinearAttenSpin, *QuadAttenSpin;
    QLineEdit *AmbEdit;
    TTrackBarExt *AmbTrack;
    QPushButton *ResetAmbientBtn;
    QPushButton *ResetPointLightBtn;
    QPushButton *CancelBtn;

  protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

  private:
    QWidget *BuildIndividualPage();
    QWidget *BuildTypePage();
    QWidget *BuildPositionPage();
    QWidget *BuildColorPage();
    QWidget *BuildAmbientPage();
    void BindHandlers();
    // The light the controls edit, or null without a view.
    TGLLightSource *SelectedLight() const;
    void RepaintGraphs();
    void Repaint();
    void MarkPosition(TGraphBox *Graph, bool Above);

    QPointer<TGLViewer> FView;
    QMetaObject::Connection FViewGone;
};

// Shows the one lighting dialog for View without blocking (the main window keeps taking
// input) and returns it. The dialog is made on the first call, as a window of View's
// top-level window that lives as long as that window (on its own when the view is a
// window by itself); later calls select Light-0, fill it from View and raise it. When
// the view goes, the dialog hides and edits nothing until it is shown for a view again.
TLightingDlg &ShowLightingDialog(TGLViewer &View);
// The dialog made by ShowLightingDialog, or null before the first call.
TLightingDlg *LightingDlg();
