/*
 * Lays a check box over a group box's caption and, while EnableChildren is on, ties the enabled
 * state of the contained controls to it. A click runs CheckClick, which updates the children
 * through EnableControls before OnCheckClick fires; SetNoEventChecked makes the same update
 * silently. Children added later take the current state in childEvent. EnableControls knows the
 * check box by its object name and passes over it, so that unchecking the box does not disable the
 * box itself.
 */
#include "CheckedGroup.h"

#include <QChildEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace {
const char *const InternalName = "InternalCheckBox";
}

TCheckedGroup::TCheckedGroup(QWidget *Parent) : TCheckedGroup(QString(), Parent) {}

TCheckedGroup::TCheckedGroup(const QString &Title, QWidget *Parent) : QGroupBox(Title, Parent)
{
    FCheckBox = new TCheckBoxExt(this);
    FCheckBox->setObjectName(QLatin1String(InternalName));
    // The check box covers the group's caption, so it paints its own background.
    FCheckBox->setAutoFillBackground(true);
    FCheckBox->OnClick = [this](QObject *) { CheckClick(); };
    PlaceCheckBox();
}

void TCheckedGroup::SetEnableChildren(bool V)
{
    FEnableChildren = V;
}

void TCheckedGroup::SetNoEventChecked(bool V)
{
    if (FCheckBox->isChecked() != V)
        FCheckBox->SetNoEventChecked(V);
    if (FEnableChildren)
        EnableControls(this, FCheckBox->isChecked());
}

void TCheckedGroup::CheckClick()
{
    if (FEnableChildren)
        EnableControls(this, FCheckBox->isChecked());
    FireNotify(OnCheckClick, this);
}

void TCheckedGroup::SetEnabled(bool V)
{
    setEnabled(V);
    FCheckBox->setEnabled(V);
}

void TCheckedGroup::childEvent(QChildEvent *Event)
{
    QGroupBox::childEvent(Event);
    // The check box's own ChildAdded event arrives while its constructor is still running, when
    // FCheckBox is null.
    if (Event->type() == QEvent::ChildAdded && FEnableChildren && FCheckBox && Event->child() != FCheckBox &&
        Event->child()->isWidgetType())
        static_cast<QWidget *>(Event->child())->setEnabled(FCheckBox->isChecked());
}

void TCheckedGroup::PlaceCheckBox()
{
    if (!FCheckBox)
        return;
    // Over the caption: the check box carries the caption's text and is as wide as
    // that text plus room for its indicator.
    FCheckBox->setText(title());
    FCheckBox->setFont(font());
    QStyleOptionGroupBox opt;
    initStyleOption(&opt);
    const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this);
    const QSize hint = FCheckBox->sizeHint();
    const int w = fontMetrics().horizontalAdvance(title()) + 22;
    const int x = label.isValid() && !title().isEmpty() ? label.x() : 8;
    const int h = std::max(hint.height(), label.height());
    // Kept off negative positions: a label centred at 8 with h = 20 gives -2, which becomes 0.
    const int y = label.isValid() ? std::max(0, label.center().y() - h / 2) : 0;
    FCheckBox->setGeometry(x, y, std::max(w, hint.width()), h);
}

void TCheckedGroup::paintEvent(QPaintEvent *Event)
{
    // QGroupBox's title setter is not virtual, so a changed caption is noticed here, before the
    // frame is drawn.
    if (FCheckBox->text() != title())
        PlaceCheckBox();
    QGroupBox::paintEvent(Event);
}

void TCheckedGroup::resizeEvent(QResizeEvent *Event)
{
    QGroupBox::resizeEvent(Event);
    PlaceCheckBox();
}

void TCheckedGroup::changeEvent(QEvent *Event)
{
    QGroupBox::changeEvent(Event);
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
        PlaceCheckBox();
}

void EnableControls(QWidget *C, bool E)
{
    const QObjectList children = C->children();
    for (QObject *o : children) {
        if (!o->isWidgetType() || o->objectName() == QLatin1String(InternalName))
            continue;
        auto *child = static_cast<QWidget *>(o);
        if (child->isWindow())
            continue;
        bool e = E;
        // Inside a checked outer group, an unchecked inner group has its children disabled but is
        // itself enabled, so its box can still be clicked. With E false everything below is
        // disabled.
        if (auto *group = dynamic_cast<TCheckedGroup *>(child); group && E)
            e = group->Checked();
        EnableControls(child, e);
        child->setEnabled(E);
    }
}
