#pragma once
// The export dialog's triangle budget: "Reduce to at most [N] triangles", off until
// checked; the count is editable only while it is on.
#include <QCheckBox>
#include <QFileDialog>
#include <QSpinBox>
#include <QWidget>

#include <cstdint>

class TExportBudgetBox : public QWidget {
  public:
    explicit TExportBudgetBox(QWidget *Parent = nullptr);

    void SetBudget(bool On, int Triangles);
    bool On() const { return FOn->isChecked(); }
    int Triangles() const { return FTriangles->value(); }

    QCheckBox *OnBox() const { return FOn; }
    QSpinBox *TrianglesBox() const { return FTriangles; }

  private:
    QCheckBox *FOn;
    QSpinBox *FTriangles;
};

// Puts Extra below the fields of Dialog, which is made a dialog of Qt's own widgets
// for it (a desktop's file dialog takes no widgets of ours).
void AddBelowFileFields(QFileDialog &Dialog, QWidget *Extra);
