/*
 * Draws a label as a link and turns a left click on it into either the owner's callback or opening
 * the address in its tooltip.
 */
#include "LinkLabel.h"

#include "DialogKit.h"
#include "NetLib.h"

#include <QMouseEvent>

TWebLinkLabel::TWebLinkLabel(QWidget *Parent) : QLabel(Parent)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
}

void TWebLinkLabel::Click()
{
    if (OnClick)
        OnClick();
    else
        OpenDocument(Hint());
}

void TWebLinkLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    QLabel::mouseReleaseEvent(Event);
    // Releasing the button outside the label cancels the click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        Guarded([this] { Click(); });
}
