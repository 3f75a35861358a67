#pragma once
// A label that opens an address, or does what its owner says, when clicked.
#include <QLabel>
#include <functional>

class TWebLinkLabel : public QLabel {
  public:
    // Blue, underlined, with the hand cursor; no caption and no hint until the owner
    // sets them.
    explicit TWebLinkLabel(QWidget *Parent = nullptr);

    // The address a click opens: the hint, not the caption.
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &Address) { setToolTip(Address); }

    // What a click does instead of opening the hint, when set.
    std::function<void()> OnClick;

    // What a click does: OnClick when set, else OpenDocument of the hint (raising its
    // EShellError).
    void Click();

  protected:
    // A left click released over the label runs Click; a failure is shown as a control
    // event's failure (HandleControlException) and leaves the label as it was.
    void mouseReleaseEvent(QMouseEvent *Event) override;
};
