#pragma once
// The common part of the program's spin edits: a single-line edit with a pair of small
// up/down arrow buttons at its right edge and an optional units label between the text
// and the buttons, plus the limit and wrap rules and the change-event suppression.
#include "Autobttn.h"
#include "NotifyEvent.h"

#include <QLabel>
#include <QLineEdit>
#include <cstdint>
#include <functional>

// The system beep of the spin edits (refused characters, steps on a read-only spin).
// Tests replace the hook to count beeps; by default it is QApplication::beep.
std::function<void()> &SpinBeepHook();
void SpinBeep();

// An edit whose alignment can be set and that reports losing the focus.
class TCustomEditEx : public QLineEdit {
  public:
    explicit TCustomEditEx(QWidget *Parent = nullptr);
    Qt::Alignment Alignment() const { return alignment(); }
    void SetAlignment(Qt::Alignment A) { setAlignment(A); }
    // After the edit has lost the focus.
    TNotifyEvent OnKillFocus;

  protected:
    void focusOutEvent(QFocusEvent *Event) override;
};

// One half of the up/down pair: a repeating tool button with a small black triangle.
class TArrowButton : public TAutoButton {
  public:
    explicit TArrowButton(QWidget *Parent = nullptr);
    bool UpArrow() const { return FUpArrow; }
    void SetUpArrow(bool V);
    bool FocusMark() const { return FFocusMark; }
    void SetFocusMark(bool V);

  protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;

  private:
    bool FUpArrow = false;
    bool FFocusMark = false;
};

// The up and down arrows stacked in one narrow control.
class TUpDownButton : public QWidget {
  public:
    explicit TUpDownButton(QWidget *Parent = nullptr);

    // The control that takes the focus when an arrow is pressed (the spin's edit).
    QWidget *FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget *W) { FFocusControl = W; }
    // Either arrow is held down.
    bool Pressed() const;
    // Tab stop: the control itself takes the focus and answers Space, Up and Down.
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool V);
    TArrowButton *UpButton() const { return FUpButton; }
    TArrowButton *DownButton() const { return FDownButton; }
    TArrowButton *FocusedButton() const { return FFocusedButton; }

    TNotifyEvent OnUpClick;
    TNotifyEvent OnDownClick;

    // Called by an arrow when the left button goes down on it.
    void ArrowPressed(TArrowButton *Button);

  protected:
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

  private:
    void AdjustButtons();
    void SetFocusBtn(TArrowButton *Button);

    TArrowButton *FUpButton;
    TArrowButton *FDownButton;
    TArrowButton *FFocusedButton;
    QWidget *FFocusControl = nullptr;
};

// The units label: a small raised panel.
class TDisPanel : public QLabel {
  public:
    explicit TDisPanel(QWidget *Parent = nullptr);
};

enum TWrapMode { wmOverMax = 0, wmUnderMin = 1 };
using TWrapEvent = std::function<void(QObject *Sender, TWrapMode Mode)>;

// Limits and wrap of a spin value. Without UseLimit the value passes unchanged. At or
// above MaxValue it becomes MaxValue, or with Wrap (and distinct limits) wraps round to
// MinValue plus the excess; below MinValue it becomes MinValue, or wraps back from
// MaxValue. A value more than one span (MaxValue - MinValue) beyond a limit wraps
// round as often as needed, so it always lands inside. OnWrap is told of every wrap.
struct TSpinLimits {
    bool UseLimit = false;
    bool Wrap = false;
};
std::int64_t CheckSpinValue(std::int64_t V, std::int64_t MinValue, std::int64_t MaxValue, TSpinLimits L,
                            const std::function<void(TWrapMode)> &DoWrap);
double CheckSpinValue(double V, double MinValue, double MaxValue, TSpinLimits L,
                      const std::function<void(TWrapMode)> &DoWrap);

class TCustomSpin : public TCustomEditEx {
  public:
    explicit TCustomSpin(QWidget *Parent = nullptr);

    // False: typing is refused (only the arrows and the keys Up and Down change the
    // value); cut, paste, drops, input-method text and the editing keys (Backspace,
    // Delete, their Ctrl forms, Ctrl+K, undo and redo) are refused too.
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool V) { FEditorEnabled = V; }
    bool UseLimit() const { return FLimits.UseLimit; }
    void SetUseLimit(bool V) { FLimits.UseLimit = V; }
    bool Wrap() const { return FLimits.Wrap; }
    void SetWrap(bool V) { FLimits.Wrap = V; }
    QString UnitsString() const;
    void SetUnitsString(const QString &S);
    // 0: as wide as the units text plus 6 pixels.
    int PanelWidth() const { return FPanelWidth; }
    void SetPanelWidth(int W);
    // While True, text changes do not fire OnChange.
    bool BlockChangeEvent() const { return FBlockChangeEvent; }
    void SetBlockChangeEvent(bool V) { FBlockChangeEvent = V; }
    // Select all text when the focus comes by keyboard.
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool V) { FAutoSelect = V; }

    TUpDownButton *Button() const { return FButton; }
    TDisPanel *UnitsPanel() const { return FUnitsPanel; }

    TNotifyEvent OnChange;
    TWrapEvent OnWrap;

    void DoWrap(TWrapMode Mode);
    // The least height that shows the text: font height, the frame and two pixels.
    int GetMinHeight() const;

    virtual void UpClick() = 0;
    virtual void DownClick() = 0;
    virtual bool IsValidChar(char32_t C) const = 0;

  protected:
    // Leaving the field: the text is normalised (an empty text restores the last value).
    virtual void NormaliseOnExit() = 0;
    // Every text change, typed or set from code.
    virtual void TextChanged();
    // Applies the EditorEnabled rule to a character that IsValidChar accepted.
    bool EditorAccepts(char32_t C) const;
    static bool CtrlHeld();
    TSpinLimits Limits() const { return FLimits; }

    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void inputMethodEvent(QInputMethodEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

    // Sets the text only when it differs, so that an equal text raises no change.
    void SetTextIfChanged(const QString &S);

  private:
    void AdjustUnitsPanel();
    void LayoutChildren();
    bool CanEdit() const { return FEditorEnabled && !isReadOnly(); }
    // A text that comes in whole (pasted, dropped, committed by an input method) passes
    // only when the editor is on and IsValidChar accepts every character of it as a
    // typed one; control characters never pass.
    bool AcceptsText(const QString &S) const;

    TUpDownButton *FButton;
    TDisPanel *FUnitsPanel;
    bool FEditorEnabled = true;
    TSpinLimits FLimits;
    int FPanelWidth = 0;
    bool FBlockChangeEvent = false;
    bool FAutoSelect = true;
};
