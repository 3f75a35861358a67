#include "LinkLabel.h"

#include "DialogKit.h"
#include "NetLib.h"

#include <QMouseEvent>

const char *const KestruneWebAddress = "https://kestrune.org/";

TWebLinkLabel::TWebLinkLabel(QWidget *Parent) : QLabel(Parent)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setText(QString::fromLatin1(KestruneWebAddress));
    SetHint(QString::fromLatin1(KestruneWebAddress));
}

void TWebLinkLabel::Click()
{
    OpenDocument(Hint());
}

void TWebLinkLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    QLabel::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        Guarded([this] { Click(); });
}
