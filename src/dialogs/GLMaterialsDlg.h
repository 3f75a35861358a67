#pragma once
// The materials dialog: a modeless window, kept above the main window, that edits the
// material of a view's scene objects in place: emission, specular level, shininess,
// colour, transparency and blending. The selected object supplies the values shown;
// every change goes to all checked objects that are renderers, and repaints the view.
#include "Vectors.h"

#include <GL/gl.h>
#include <QDialog>
#include <QPointer>
#include <array>
#include <vector>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TCheckBoxExt;
class TCheckedGroup;
class TGLRenderer;
class TGLViewer;
class TRealSpin;
class TTrackBarExt;

// Base^Fraction - 1 (0 at 0, Base - 1 at 1).
double TrackToLevel(double Base, double Fraction);
// The inverse: log2(Level + 1) / log2(Base).
double LevelToTrack(double Base, double Level);

// The blend factors offered, by item index: caption and OpenGL factor.
struct TBlendChoice {
    const char *Caption;
    GLenum Factor;
};
extern const std::array<TBlendChoice, 9> SourceBlendChoices;
extern const std::array<TBlendChoice, 8> DestBlendChoices;

class TMaterialsDlg : public QDialog {
  public:
    // Builds the dialog ("Materials", the "Object Properties" page first) without
    // showing it.
    explicit TMaterialsDlg(QWidget *Parent = nullptr);
    ~TMaterialsDlg() override;

    // Edits View's objects from now on: lists them (checked as their FSelected says),
    // selects the first, fills the controls from it and shows the dialog without
    // blocking.
    void ShowFor(TGLViewer &View);
    TGLViewer *View() const { return FView.data(); }

    // ObjectList := the view's scene objects in order, by name; item 0 selected (none
    // when there are no objects). Check marks belong to the dialog afterwards: they
    // never change an object's FSelected.
    void FillObjectList();
    // The selected object when it is a renderer, else null.
    TGLRenderer *SelectedRenderer() const;
    // The renderers whose items are checked, in list order.
    std::vector<TGLRenderer *> CheckedRenderers() const;
    // Sets the controls from the selected renderer without firing their events, the
    // shininess and specular readouts included (its levels with one decimal); nothing
    // when no renderer is selected. The user-blend box and the blend factor choices
    // keep what they show (a renderer's are written, never read).
    void FillMaterialControls();
    // Every checked renderer: transparency, blending switches and blend factors.
    void ApplyTransparency(int Position, bool Transparent, bool BlendBackground, bool DepthCheck);
    void ApplyBlendFactors(TGLRenderer &R);
    // Every checked renderer back to the default material; repaints.
    void ResetCheckedMaterials();
    // What "Change" does once a colour is chosen: the sample and every checked
    // renderer take Color; repaints.
    void ApplyColor(TColor Color);
    // The colour the sample shows.
    TColor DisplayedColor() const { return FDisColor; }

    // The handlers the controls are bound to.
    void ObjectListClick();
    void EmisXSpinChange();
    void ShineTrackChange();
    void SpecTrackChange();
    void ColorBtnClick();
    void TransparentChkCheckClick();
    void ResetBtnClick();
    void CancelBtnClick();

    QTabWidget *PageControl1;
    QListWidget *ObjectList;
    TRealSpin *EmisXSpin, *EmisYSpin, *EmisZSpin;
    QFrame *ColorDis;
    QPushButton *ColorBtn;
    QLineEdit *ShineEdit;
    TTrackBarExt *ShineTrack;
    QLineEdit *SpecEdit;
    TTrackBarExt *SpecTrack;
    TCheckedGroup *TransparentChk;
    TTrackBarExt *TransparentTrack;
    TCheckBoxExt *InternalReflectChk;
    TCheckBoxExt *DepthCheckChk;
    TCheckBoxExt *UserBlendChk;
    QGroupBox *SourceRadio;
    QButtonGroup *SourceButtons;
    QGroupBox *DestRadio;
    QButtonGroup *DestButtons;
    QPushButton *ResetBtn;
    QPushButton *CancelBtn;

  private:
    QWidget *BuildPropertiesPage();
    QWidget *BuildTransparencyPage();
    void BindHandlers();
    void SetDisplayedColor(TColor Color);
    void Repaint();

    QPointer<TGLViewer> FView;
    QMetaObject::Connection FViewGone;
    TColor FDisColor = clWhite;
};

// Shows the one materials dialog for View without blocking (the main window keeps taking
// input) and returns it. The dialog is made on the first call, as a window of View's
// top-level window that lives as long as that window (on its own when the view is a
// window by itself); later calls rebuild its list, fill it from View and raise it. When
// the view goes, the dialog hides and edits nothing until it is shown for a view again.
TMaterialsDlg &ShowMaterialsDialog(TGLViewer &View);
// The dialog made by ShowMaterialsDialog, or null before the first call.
TMaterialsDlg *MaterialsDlg();
