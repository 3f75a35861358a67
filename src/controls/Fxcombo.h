#pragma once
// A combo box that paints the area around its frame in its parent's background colour.
#include <QComboBox>

class TFXCombo : public QComboBox {
  public:
    explicit TFXCombo(QWidget *Parent = nullptr);
    // -1: nothing selected.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int I) { setCurrentIndex(I); }

  protected:
    void paintEvent(QPaintEvent *Event) override;
};
