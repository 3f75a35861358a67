/*
 * Fills the widget with its parent's window brush, then ends that painter so QComboBox can open
 * its own.
 */
#include "Fxcombo.h"

#include <QPainter>

TFXCombo::TFXCombo(QWidget *Parent) : QComboBox(Parent)
{
    setCurrentIndex(-1);
}

void TFXCombo::paintEvent(QPaintEvent *Event)
{
    {
        QPainter p(this);
        const QWidget *parent = parentWidget();
        p.fillRect(rect(), (parent ? parent : this)->palette().brush(QPalette::Window));
    }
    QComboBox::paintEvent(Event);
}
