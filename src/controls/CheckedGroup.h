#pragma once
// A group box whose caption is a check box. With EnableChildren on, the controls in the
// group are enabled only while the box is checked; nested groups follow the state of
// every group around them.
#include "CheckBoxExt.h"
#include "NotifyEvent.h"

#include <QGroupBox>

class TCheckedGroup : public QGroupBox {
  public:
    explicit TCheckedGroup(QWidget *Parent = nullptr);
    explicit TCheckedGroup(const QString &Title, QWidget *Parent = nullptr);

    // The box was clicked by the user or checked through SetChecked.
    TNotifyEvent OnCheckClick;

    bool EnableChildren() const { return FEnableChildren; }
    void SetEnableChildren(bool V);
    bool Checked() const { return FCheckBox->isChecked(); }
    // Fires the box's click and so OnCheckClick when the state changes.
    void SetChecked(bool V) { FCheckBox->SetChecked(V); }
    bool NoEventChecked() const { return FCheckBox->isChecked(); }
    // Sets the state and updates the children, without OnCheckClick.
    void SetNoEventChecked(bool V);
    // Sets the group's and its check box's enabled state; the children are not touched.
    void SetEnabled(bool V);

    TCheckBoxExt *CheckBox() const { return FCheckBox; }

  protected:
    void childEvent(QChildEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void changeEvent(QEvent *Event) override;

  private:
    void CheckClick();
    void PlaceCheckBox();

    TCheckBoxExt *FCheckBox = nullptr;
    bool FEnableChildren = false;
};

// Sets the enabled state of every child of C (in child order, skipping a checked
// group's own check box), recursing into children that hold controls; a nested checked
// group passes on its own checked state when E is true.
void EnableControls(QWidget *C, bool E);
