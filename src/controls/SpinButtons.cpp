/*
 * Builds a line edit with two arrow buttons and a units panel inside its frame, and holds the
 * limit arithmetic for spin values. An arrow click travels from the button through the pair to the
 * spin's virtual UpClick or DownClick, which the Up and Down keys call directly. Text can enter by
 * key, clipboard, middle button, input method or drag, and each route is tested against
 * IsValidChar and the editor state before the line edit sees it. Each change of text then reaches
 * the virtual TextChanged, where a derived spin updates its value before OnChange fires. Losing
 * the focus normalises the text first and notifies the owner afterwards.
 */
#include "SpinButtons.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <cmath>

// Returns a reference to one shared function, so a caller can replace the beep for all spins or
// assign an empty function to silence it.
std::function<void()> &SpinBeepHook()
{
    static std::function<void()> hook = [] { QApplication::beep(); };
    return hook;
}

void SpinBeep()
{
    if (SpinBeepHook())
        SpinBeepHook()();
}

// ---------------------------------------------------------------- TCustomEditEx

TCustomEditEx::TCustomEditEx(QWidget *Parent) : QLineEdit(Parent) {}

void TCustomEditEx::focusOutEvent(QFocusEvent *Event)
{
    // The line edit finishes its own focus handling before the owner's handler runs.
    QLineEdit::focusOutEvent(Event);
    FireNotify(OnKillFocus, this);
}

// ---------------------------------------------------------------- TArrowButton

TArrowButton::TArrowButton(QWidget *Parent) : TAutoButton(Parent)
{
    // An arrow does not take the focus itself; ArrowPressed in the pair decides where it goes.
    setFocusPolicy(Qt::NoFocus);
    SetDoRepeat(true);
}

void TArrowButton::SetUpArrow(bool V)
{
    FUpArrow = V;
    update();
}

void TArrowButton::SetFocusMark(bool V)
{
    if (FFocusMark == V)
        return;
    FFocusMark = V;
    update();
}

void TArrowButton::mousePressEvent(QMouseEvent *Event)
{
    // The pair moves the focus before the button handles the press. An arrow whose parent is not a
    // TUpDownButton skips this step.
    if (Event->button() == Qt::LeftButton)
        if (auto *pair = dynamic_cast<TUpDownButton *>(parentWidget()))
            pair->ArrowPressed(this);
    TAutoButton::mousePressEvent(Event);
}

void TArrowButton::paintEvent(QPaintEvent *Event)
{
    TAutoButton::paintEvent(Event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor c = isEnabled() ? QColor(Qt::black) : QColor(Qt::gray);
    p.setPen(c);
    p.setBrush(c);
    // Centres a triangle 7 pixels wide: in a button 15 wide x0 is 4, which puts the tip at x = 7,
    // the middle column. The up arrow has its base at y0 + 2 and its tip three rows above; the
    // down arrow runs from y0 to y0 + 3.
    const int x0 = (width() - 7) / 2, y0 = (height() - 3) / 2;
    QPolygon tri;
    if (FUpArrow)
        tri << QPoint(x0, y0 + 2) << QPoint(x0 + 6, y0 + 2) << QPoint(x0 + 3, y0 - 1);
    else
        tri << QPoint(x0, y0) << QPoint(x0 + 6, y0) << QPoint(x0 + 3, y0 + 3);
    p.drawPolygon(tri);
    if (FFocusMark) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = rect().adjusted(3, 3, -3, -3);
        // The focus mark shifts by one pixel while the button is down.
        if (isDown())
            opt.rect.translate(1, 1);
        opt.backgroundColor = Qt::white;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    }
}

// ---------------------------------------------------------------- TUpDownButton

TUpDownButton::TUpDownButton(QWidget *Parent) : QWidget(Parent)
{
    FUpButton = new TArrowButton(this);
    FUpButton->SetUpArrow(true);
    FDownButton = new TArrowButton(this);
    // Set from the start, because the key and focus handlers use it without a null test.
    FFocusedButton = FUpButton;
    // Handlers get the pair as Sender, not the inner arrow.
    FUpButton->OnClick = [this](QObject *) { FireNotify(OnUpClick, this); };
    FDownButton->OnClick = [this](QObject *) { FireNotify(OnDownClick, this); };
    setFocusPolicy(Qt::NoFocus);
    resize(17, 23);
}

bool TUpDownButton::Pressed() const
{
    return FUpButton->isDown() || FDownButton->isDown();
}

void TUpDownButton::SetTabStop(bool V)
{
    // The tab stop is expressed as the focus policy; ArrowPressed and SetFocusBtn depend on it.
    setFocusPolicy(V ? Qt::StrongFocus : Qt::NoFocus);
}

void TUpDownButton::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    AdjustButtons();
}

void TUpDownButton::AdjustButtons()
{
    // The buttons overlap by one pixel so that they share a border line.
    const int w = width() < 15 ? 15 : width();
    const int h = height();
    const int upHeight = h / 2;
    // At the initial 17 x 23 the upper button covers rows 0 to 10 and the lower one, 13 high, rows
    // 10 to 22, with row 10 shared.
    FUpButton->setGeometry(0, 0, w, upHeight);
    FDownButton->setGeometry(0, upHeight - 1, w, h - upHeight + 1);
    // Widening to 15 brings another resize event, whose pass finds the width sufficient and stops
    // there.
    if (w != width())
        resize(w, h);
}

// The linked control gets the focus if Tab can reach it and it is enabled, visible and not yet
// focused. Failing that, the pair takes the focus itself, but only as a tab stop. In a spin the
// pair keeps its NoFocus policy, so pressing an arrow focuses the edit.
void TUpDownButton::ArrowPressed(TArrowButton *Button)
{
    SetFocusBtn(Button);
    if (FFocusControl && (FFocusControl->focusPolicy() & Qt::TabFocus) && FFocusControl->isEnabled() &&
        FFocusControl->isVisible() && !FFocusControl->hasFocus())
        FFocusControl->setFocus(Qt::MouseFocusReason);
    else if (TabStop() && !hasFocus() && isEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
}

void TUpDownButton::SetFocusBtn(TArrowButton *Button)
{
    if (!TabStop() || !isEnabled() || Button == FFocusedButton)
        return;
    // The mark is cleared on the old button before the pointer moves on, otherwise both arrows
    // could show it.
    FFocusedButton->SetFocusMark(false);
    FFocusedButton = Button;
    if (hasFocus())
        FFocusedButton->SetFocusMark(true);
}

void TUpDownButton::keyPressEvent(QKeyEvent *Event)
{
    // Space clicks the arrow that was used last; Up and Down first make their own arrow the
    // current one, so a following Space repeats the same direction.
    switch (Event->key()) {
    case Qt::Key_Space:
        FFocusedButton->Click();
        return;
    case Qt::Key_Up:
        SetFocusBtn(FUpButton);
        FUpButton->Click();
        return;
    case Qt::Key_Down:
        SetFocusBtn(FDownButton);
        FDownButton->Click();
        return;
    default:
        QWidget::keyPressEvent(Event);
    }
}

void TUpDownButton::focusInEvent(QFocusEvent *Event)
{
    QWidget::focusInEvent(Event);
    FFocusedButton->SetFocusMark(true);
}

void TUpDownButton::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    FFocusedButton->SetFocusMark(false);
}

// ---------------------------------------------------------------- TDisPanel

TDisPanel::TDisPanel(QWidget *Parent) : QLabel(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    // The panel is laid over the edit, so it paints its own background.
    setAutoFillBackground(true);
}

// ---------------------------------------------------------------- limits

namespace {
// 128-bit sums cannot overflow for any pair of 64-bit limits and values.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;
// Non-negative remainder of A by a positive B, without overflow.
UInt128 Remainder(Int128 A, Int128 B)
{
    // The % operator takes the sign of A, so the result is non-negative only because both callers
    // pass a difference that is not negative: v - hi once v >= hi, and lo - v once v < lo.
    return (UInt128)(A % B);
}
} // namespace

// Without wrapping, V is clamped to the limits. With it, MaxValue stands for MinValue, so the
// range excludes its upper end: for limits 0 and 10, 10 gives 0, 23 gives 0 + 13 % 10 = 3 and -1
// gives 10 - 1 = 9. DoWrap is told which limit was passed.
std::int64_t CheckSpinValue(std::int64_t V, std::int64_t MinValue, std::int64_t MaxValue, TSpinLimits L,
                            const std::function<void(TWrapMode)> &DoWrap)
{
    if (!L.UseLimit)
        return V;
    const Int128 v = V, lo = MinValue, hi = MaxValue;
    // Equal limits leave a span of 0, which cannot be a divisor, so they clamp instead.
    const bool wrap = L.Wrap && MinValue != MaxValue;
    Int128 r = v;
    if (v >= hi) {
        if (wrap) {
            // One span or more beyond the limit wraps round as often as needed; with
            // crossed limits the single step is kept.
            r = hi > lo ? lo + (Int128)Remainder(v - hi, hi - lo) : lo + (v - hi);
            if (DoWrap)
                DoWrap(wmOverMax);
        } else
            r = hi;
    }
    // With limits in order, v cannot be both at or above hi and below lo, so only one branch runs
    // and DoWrap fires at most once.
    if (v < lo) {
        if (wrap) {
            if (hi > lo) {
                const Int128 d = (Int128)Remainder(lo - v, hi - lo);
                // A whole number of spans below lands on lo, since hi is not a value of the
                // wrapped range: -10 in 0..10 gives 0, not 10.
                r = d == 0 ? lo : hi - d;
            } else
                r = hi - (lo - v);
            if (DoWrap)
                DoWrap(wmUnderMin);
        } else
            r = lo;
    }
    // Crossed limits can step outside the 64-bit range; keep the nearest end.
    if (r > INT64_MAX)
        r = INT64_MAX;
    if (r < INT64_MIN)
        r = INT64_MIN;
    return std::int64_t(r);
}

// Follows the rules of the integer version, with fmod for the remainder: for limits 0 and 360, 370
// gives 10 and -30 gives 330. NaN fails both comparisons and comes back unchanged.
double CheckSpinValue(double V, double MinValue, double MaxValue, TSpinLimits L,
                      const std::function<void(TWrapMode)> &DoWrap)
{
    if (!L.UseLimit)
        return V;
    const bool wrap = L.Wrap && MinValue != MaxValue;
    double r = V;
    if (V >= MaxValue) {
        if (wrap) {
            const double span = MaxValue - MinValue;
            r = span > 0 ? MinValue + std::fmod(V - MaxValue, span) : MinValue + (V - MaxValue);
            if (DoWrap)
                DoWrap(wmOverMax);
        } else
            r = MaxValue;
    }
    if (V < MinValue) {
        if (wrap) {
            const double span = MaxValue - MinValue;
            if (span > 0) {
                const double d = std::fmod(MinValue - V, span);
                r = d == 0 ? MinValue : MaxValue - d;
            } else
                r = MaxValue - (MinValue - V);
            if (DoWrap)
                DoWrap(wmUnderMin);
        } else
            r = MinValue;
    }
    return r;
}

// ---------------------------------------------------------------- TCustomSpin

TCustomSpin::TCustomSpin(QWidget *Parent) : TCustomEditEx(Parent)
{
    FButton = new TUpDownButton(this);
    FButton->resize(15, 17);
    FButton->SetFocusControl(this);
    FUnitsPanel = new TDisPanel(this);
    FUnitsPanel->resize(0, 17);
    FUnitsPanel->hide();
    // Set before the signal is connected, so TextChanged does not run while the derived part of
    // the spin is still unbuilt. A derived constructor reads its starting value from this text.
    setText("0");
    setMinimumHeight(GetMinHeight());
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    // The virtual calls are made at click time, so they reach the derived spin's overrides.
    FButton->OnUpClick = [this](QObject *) { UpClick(); };
    FButton->OnDownClick = [this](QObject *) { DownClick(); };
}

QString TCustomSpin::UnitsString() const
{
    return FUnitsPanel->text();
}

void TCustomSpin::SetUnitsString(const QString &S)
{
    FUnitsPanel->setText(S);
    // Visibility must be settled before the layout, which gives a hidden panel no width.
    FUnitsPanel->setVisible(!S.isEmpty());
    AdjustUnitsPanel();
}

void TCustomSpin::SetPanelWidth(int W)
{
    if (W == FPanelWidth)
        return;
    FPanelWidth = W;
    AdjustUnitsPanel();
}

void TCustomSpin::AdjustUnitsPanel()
{
    const QString caption = FUnitsPanel->text();
    int w = 0;
    // A panel width of 0 means fit to the caption, with 6 pixels added; an empty caption takes no
    // room even when a width is set.
    if (!caption.isEmpty())
        w = FPanelWidth != 0 ? FPanelWidth : FUnitsPanel->fontMetrics().horizontalAdvance(caption) + 6;
    FUnitsPanel->resize(w, FUnitsPanel->height());
    LayoutChildren();
}

void TCustomSpin::DoWrap(TWrapMode Mode)
{
    if (OnWrap)
        OnWrap(this, Mode);
}

int TCustomSpin::GetMinHeight() const
{
    // Room for one line of text, the frame above and below, and 2 spare pixels.
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return fontMetrics().height() + 2 * border + 2;
}

void TCustomSpin::resizeEvent(QResizeEvent *Event)
{
    TCustomEditEx::resizeEvent(Event);
    LayoutChildren();
}

void TCustomSpin::LayoutChildren()
{
    // The arrows sit inside the edit's frame at the right; the units panel directly
    // left of them; the text stops short of both.
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    const int bw = FButton->width();
    const int top = frame > 0 ? frame : 1;
    const int h = height() - 2 * top;
    FButton->setGeometry(width() - bw - (frame > 0 ? frame : 1), top, bw, h);
    // isVisibleTo counts the panel even while the spin itself is not yet shown. For a spin 100
    // wide with a frame of 2, arrows of 15 and a panel of 20, the arrows start at 83, the panel at
    // 63, and the text keeps a right margin of 37.
    const int pw = FUnitsPanel->isVisibleTo(this) ? FUnitsPanel->width() : 0;
    FUnitsPanel->setGeometry(FButton->x() - pw, top, pw, h);
    setTextMargins(0, 0, bw + 2 + pw, 0);
}

bool TCustomSpin::EditorAccepts(char32_t C) const
{
    if (FEditorEnabled)
        return true;
    // With the editor off, control characters still pass, except Backspace (8), which would change
    // the text.
    return C < 32 && C != 8;
}

bool TCustomSpin::CtrlHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
}

void TCustomSpin::TextChanged()
{
    // Derived spins override this to store the value and then call it, so OnChange comes last.
    if (!FBlockChangeEvent)
        FireNotify(OnChange, this);
}

void TCustomSpin::SetTextIfChanged(const QString &S)
{
    // setText clears the selection and the undo history and moves the cursor, so equal text is
    // left alone.
    if (text() != S)
        setText(S);
}

// Judges a whole piece of text: one bad character refuses all of it. Only characters are tested,
// not whether the result is a number, so TRealSpin would accept 1-2 here. Control characters are
// refused even though IsValidChar may allow them for keys.
bool TCustomSpin::AcceptsText(const QString &S) const
{
    if (!CanEdit())
        return false;
    for (const char32_t c : S.toUcs4())
        if (c < 32 || c == 127 || !IsValidChar(c))
            return false;
    return true;
}

namespace {
// Keys that change the text without typing a character: Backspace and Delete with any
// modifier, the word and line deletions (Ctrl+Backspace, Ctrl+Delete, Ctrl+K, ...),
// undo and redo.
bool IsEditingKey(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Backspace || Event->key() == Qt::Key_Delete)
        return true;
    for (const QKeySequence::StandardKey k :
         {QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine,
          QKeySequence::DeleteCompleteLine, QKeySequence::Undo, QKeySequence::Redo})
        if (Event->matches(k))
            return true;
    return false;
}
} // namespace

void TCustomSpin::keyPressEvent(QKeyEvent *Event)
{
    // The arrow keys step the value and are used up here, even with the editor off.
    if (Event->key() == Qt::Key_Up) {
        UpClick();
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_Down) {
        DownClick();
        Event->accept();
        return;
    }
    // Cut and paste are refused silently when editing is not possible; the next test beeps for
    // clipboard text with characters that do not fit.
    if ((Event->matches(QKeySequence::Cut) || Event->matches(QKeySequence::Paste)) && !CanEdit()) {
        Event->accept();
        return;
    }
    if (Event->matches(QKeySequence::Paste) && !AcceptsText(QGuiApplication::clipboard()->text())) {
        SpinBeep();
        Event->accept();
        return;
    }
    // The editing keys edit like typed characters: refused when the editor is off
    // (Backspace beeps, as its character #8 would).
    if (!FEditorEnabled && IsEditingKey(Event)) {
        if (Event->key() == Qt::Key_Backspace)
            SpinBeep();
        Event->accept();
        return;
    }
    // Ctrl with a key is a command (copy, select all, ...), which typing rules leave
    // alone; the keyboard sends it as a control character.
    const bool command =
        (Event->modifiers() & Qt::ControlModifier) && !(Event->modifiers() & Qt::AltModifier);
    const QString t = Event->text();
    // Ctrl with Alt is not treated as a command, because some keyboards send AltGr that way to
    // type characters. Delete is left out because its event can carry character 127, which would
    // be judged like a typed one.
    if (!command && !t.isEmpty() && Event->key() != Qt::Key_Delete) {
        const char32_t c = t.toUcs4().value(0);
        if (!(IsValidChar(c) && EditorAccepts(c))) {
            SpinBeep();
            Event->accept();
            return;
        }
    }
    TCustomEditEx::keyPressEvent(Event);
}

void TCustomSpin::focusInEvent(QFocusEvent *Event)
{
    TCustomEditEx::focusInEvent(Event);
    // With the left button down the focus came from a click, which places the cursor itself.
    if (FAutoSelect && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
}

void TCustomSpin::focusOutEvent(QFocusEvent *Event)
{
    // A context menu taking the focus is not leaving the field.
    if (Event->reason() != Qt::PopupFocusReason)
        NormaliseOnExit();
    // Comes after the normalising, so an OnKillFocus handler sees the final text and value.
    TCustomEditEx::focusOutEvent(Event);
}

void TCustomSpin::contextMenuEvent(QContextMenuEvent *Event)
{
    QMenu *menu = createStandardContextMenu();
    for (QAction *a : menu->actions()) {
        const QString name = a->objectName();
        // The line edit's own verdict is kept and narrowed by the spin's test, so Paste is offered
        // only for text that would be accepted.
        if (name == QLatin1String("edit-paste"))
            a->setEnabled(a->isEnabled() && AcceptsText(QGuiApplication::clipboard()->text()));
        else if (!FEditorEnabled &&
                 (name == QLatin1String("edit-cut") || name == QLatin1String("edit-delete") ||
                  name == QLatin1String("edit-undo") || name == QLatin1String("edit-redo")))
            a->setEnabled(false);
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(Event->globalPos());
}

void TCustomSpin::mousePressEvent(QMouseEvent *Event)
{
    // The middle button pastes the selection on X11.
    if (Event->button() == Qt::MiddleButton && !CanEdit()) {
        Event->accept();
        return;
    }
    TCustomEditEx::mousePressEvent(Event);
}

void TCustomSpin::mouseReleaseEvent(QMouseEvent *Event)
{
    // The middle button's release pastes the selection on X11: the text must pass.
    if (Event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        !AcceptsText(QGuiApplication::clipboard()->text(QClipboard::Selection))) {
        // Beeps only for unsuitable text; a spin that cannot be edited stays silent, as it does
        // for the press.
        if (CanEdit())
            SpinBeep();
        Event->accept();
        return;
    }
    TCustomEditEx::mouseReleaseEvent(Event);
}

void TCustomSpin::inputMethodEvent(QInputMethodEvent *Event)
{
    // An input method's committed text is typing too. With the editor off nothing of it
    // reaches the edit, not even the composition (which would replace the selection).
    if (!FEditorEnabled) {
        if (!Event->commitString().isEmpty())
            SpinBeep();
        Event->accept();
        return;
    }
    // An empty commit string means the composition is still going on, so it passes without a test.
    if (Event->commitString().isEmpty() || AcceptsText(Event->commitString())) {
        TCustomEditEx::inputMethodEvent(Event);
        return;
    }
    // A refused commit is dropped whole; the composition goes on.
    SpinBeep();
    // The copy carries the composition but no commit string, so the line edit inserts nothing. The
    // original event is accepted afterwards, because only the copy went to the base.
    QInputMethodEvent kept(Event->preeditString(), Event->attributes());
    TCustomEditEx::inputMethodEvent(&kept);
    Event->accept();
}

void TCustomSpin::dragEnterEvent(QDragEnterEvent *Event)
{
    // Ignoring the event tells the drag source that the text cannot be dropped here. The same test
    // is repeated on each move and at the drop, so a spin that becomes uneditable during the drag
    // still refuses.
    if (!Event->mimeData()->hasText() || !AcceptsText(Event->mimeData()->text())) {
        Event->ignore();
        return;
    }
    TCustomEditEx::dragEnterEvent(Event);
}

void TCustomSpin::dragMoveEvent(QDragMoveEvent *Event)
{
    if (!Event->mimeData()->hasText() || !AcceptsText(Event->mimeData()->text())) {
        Event->ignore();
        return;
    }
    TCustomEditEx::dragMoveEvent(Event);
}

void TCustomSpin::dropEvent(QDropEvent *Event)
{
    // The last test before the text would be inserted.
    if (!Event->mimeData()->hasText() || !AcceptsText(Event->mimeData()->text())) {
        Event->ignore();
        return;
    }
    TCustomEditEx::dropEvent(Event);
}

void TCustomSpin::changeEvent(QEvent *Event)
{
    TCustomEditEx::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange) {
        // The units text gets its enabled or disabled colour set by hand in the panel's palette.
        QPalette pal = FUnitsPanel->palette();
        pal.setColor(QPalette::WindowText, isEnabled() ? QColor(Qt::black) : QColor(Qt::gray));
        FUnitsPanel->setPalette(pal);
    } else if (Event->type() == QEvent::FontChange) {
        // The minimum height and the width of a fitted units panel both come from font metrics, so
        // they are worked out again.
        setMinimumHeight(GetMinHeight());
        AdjustUnitsPanel();
    }
}
