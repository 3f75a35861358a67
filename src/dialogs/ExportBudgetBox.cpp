/*
 * A check box and a spin box that together hold an optional triangle limit, and a helper that fits
 * such a widget into a file dialog. The check box's toggled signal enables the count.
 */
#include "ExportBudgetBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

TExportBudgetBox::TExportBudgetBox(QWidget *Parent) : QWidget(Parent)
{
    FOn = new QCheckBox(QStringLiteral("&Reduce to at most"));
    FOn->setObjectName(QStringLiteral("ReduceCheck"));
    FOn->setToolTip(
        QStringLiteral("Collapse edges until the file has at most so many triangles: the vertices "
                       "kept stay in place, a closed surface stays closed"));
    FTriangles = new QSpinBox;
    FTriangles->setObjectName(QStringLiteral("ReduceTriangles"));
    FTriangles->setRange(1, 2000000000);
    FTriangles->setGroupSeparatorShown(true);
    FTriangles->setSingleStep(100000);
    FTriangles->setValue(1000000);
    FTriangles->setEnabled(false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(FOn);
    row->addWidget(FTriangles);
    row->addWidget(new QLabel(QStringLiteral("triangles")));
    row->addStretch(1);
    connect(FOn, &QCheckBox::toggled, FTriangles, &QWidget::setEnabled);
}

void TExportBudgetBox::SetBudget(bool On, int Triangles)
{
    // The spin box pins the count to its range, so 0 becomes 1.
    FTriangles->setValue(Triangles);
    FOn->setChecked(On);
    // Set directly as well, because setChecked emits toggled only when the state really changes.
    FTriangles->setEnabled(On);
}

void AddBelowFileFields(QFileDialog &Dialog, QWidget *Extra)
{
    // Must come first: only Qt's own dialog has a layout that can take Extra.
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (auto *grid = qobject_cast<QGridLayout *>(Dialog.layout()))
        grid->addWidget(Extra, grid->rowCount(), 0, 1, grid->columnCount());
    else if (Dialog.layout())
        Dialog.layout()->addWidget(Extra);
}
