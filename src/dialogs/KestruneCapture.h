#pragma once
// "AVI Capture Options": the movie's frame rate, compression and frame limit. The
// dialog is made once at start and its controls are the settings: the capture reads
// them when a movie starts (and the limit box at every frame). It owns the capture
// of the one movie being recorded, which the main window drives.
#include "CaptureSession.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TIntegerSpin;
class TRealSpin;

class TCaptureDlg : public QDialog {
  public:
    explicit TCaptureDlg(QWidget *Parent = nullptr);
    ~TCaptureDlg() override;

    // Updates the movie length and shows the dialog modally. Nothing is applied on
    // closing: the values stay in the controls.
    void ShowCaptureSettings();
    // The movie length at the limit, "minutes:seconds" of MaxFrames / FramesPerSec
    // (whole seconds); "-:--" while the frame rate is below 1.
    void UpdateCaptureTime();
    // The values of the controls.
    TCaptureSettings Settings();
    // The capture the main window arms, starts, stops and feeds with view changes.
    TCaptureSession &Capture() { return *FCapture; }
    // The text the help button shows.
    static QString HelpText();

    TIntegerSpin *FPSSpin;
    TRealSpin *CompressSpin;
    QGroupBox *GroupBox1;
    QCheckBox *LimitChk;
    TIntegerSpin *MaxFramesSpin;
    QLabel *DisTime;
    QPushButton *CancelBtn;
    QPushButton *BitBtn1;

  private:
    void MaxFramesSpinChange();
    void ShowHelp();
    std::unique_ptr<TCaptureSession> FCapture;
};

// "minutes:seconds" for Frames at Rate frames per second (whole seconds, the seconds
// with two digits); "-:--" for a rate below 1.
QString CaptureTimeText(std::int64_t Frames, std::int64_t Rate);
