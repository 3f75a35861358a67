#pragma once
// A label that opens a web address when clicked.
#include <QLabel>

// The program's own page on the web: what the about box's link shows and opens.
extern const char *const KestruneWebAddress;

class TWebLinkLabel : public QLabel {
  public:
    // Blue, underlined, with the hand cursor; caption and hint (the tool tip) are both
    // KestruneWebAddress until the owner sets its own.
    explicit TWebLinkLabel(QWidget *Parent = nullptr);

    // The address a click opens: the hint, not the caption.
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &Address) { setToolTip(Address); }

    // What a click does: OpenDocument of the hint. Raises its EShellError.
    void Click();

  protected:
    // A left click released over the label runs Click; a failure is shown as a control
    // event's failure (HandleControlException) and leaves the label as it was.
    void mouseReleaseEvent(QMouseEvent *Event) override;
};
