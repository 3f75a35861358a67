/*
 * Builds a modal dialog whose controls are themselves the settings of a movie capture, and owns
 * the session that reads them. The constructor hands the session two callbacks: one collects the
 * control values on demand, the other shows the session's messages in a box. Both callbacks reach
 * back into the dialog, so the destructor ends the session before the controls go. Changes of
 * either frame spin run through one handler that rewrites the playing time.
 */
#include "KestruneCapture.h"

#include "DialogKit.h"
#include "Realspin.h"
#include "intspin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

QString CaptureTimeText(std::int64_t Frames, std::int64_t Rate)
{
    // The rate is the divisor below, so zero and negative rates have to leave here.
    if (Rate < 1)
        return QStringLiteral("-:--");
    // Integer division drops the part second: 180 frames at 18 per second give 10 seconds, shown
    // as 0:10, and 1500 frames give 83 seconds, shown as 1:23.
    const std::int64_t seconds = Frames / Rate;
    const std::int64_t s = seconds % 60;
    return QString::number(seconds / 60) + ":" + (s >= 0 && s < 10 ? "0" : "") + QString::number(s);
}

TCaptureDlg::TCaptureDlg(QWidget *Parent) : QDialog(Parent), FCapture(std::make_unique<TCaptureSession>())
{
    setWindowTitle(QStringLiteral("AVI Capture Options"));
    setModal(true);

    auto *label1 = new QLabel(QStringLiteral("Frames Per Sec."));
    // No range is set on this spin here, so its readers cope with odd values themselves:
    // CaptureTimeText tests for a rate below 1 and Settings clamps to the range of an int.
    FPSSpin = new TIntegerSpin;
    FPSSpin->SetIncrement(1);
    FPSSpin->SetValue(18);

    auto *label3 = new QLabel(QStringLiteral("Compression"));
    CompressSpin = new TRealSpin;
    CompressSpin->SetIncrement(1);
    CompressSpin->SetUnitsString(QStringLiteral("%"));
    CompressSpin->SetMaxValue(100);
    CompressSpin->SetUseLimit(false);
    CompressSpin->SetValue(35);

    // The frame around the rate and compression.
    auto *bevel1 = new QFrame;
    bevel1->setObjectName(QStringLiteral("Bevel1"));
    bevel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *top = new QGridLayout(bevel1);
    top->addWidget(label1, 0, 0);
    top->addWidget(FPSSpin, 0, 1);
    top->addWidget(label3, 1, 0);
    top->addWidget(CompressSpin, 1, 1);

    GroupBox1 = new QGroupBox(QStringLiteral("Movie Size Limit"));
    LimitChk = new QCheckBox(QStringLiteral("Limit Movie Size"));
    LimitChk->setChecked(true);
    auto *label2 = new QLabel(QStringLiteral("Max Frames"));
    MaxFramesSpin = new TIntegerSpin;
    MaxFramesSpin->SetIncrement(10);
    // Settings clamps to the same 1 to 100000, so a change of this range has to be made there too.
    MaxFramesSpin->SetMinValue(1);
    MaxFramesSpin->SetMaxValue(100000);
    MaxFramesSpin->SetUseLimit(true);
    MaxFramesSpin->SetValue(180);
    auto *panel1 = new QFrame;
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *timeCaption = new QLabel(QStringLiteral(" Time:"));
    // Only a starting text: UpdateCaptureTime replaces it before the constructor ends.
    DisTime = new QLabel(QStringLiteral("1:23"));
    DisTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *panelRow = new QHBoxLayout(panel1);
    panelRow->setContentsMargins(2, 1, 4, 1);
    panelRow->addWidget(timeCaption);
    panelRow->addWidget(DisTime, 1);
    auto *limit = new QGridLayout(GroupBox1);
    limit->addWidget(LimitChk, 0, 0, 1, 2);
    limit->addWidget(label2, 1, 0);
    limit->addWidget(MaxFramesSpin, 1, 1);
    limit->addWidget(panel1, 2, 0, 1, 2);

    // Neither button is a default button: Enter in a spin closes nothing; Escape closes.
    CancelBtn = DialogButton(QStringLiteral("Close"));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    BitBtn1 = DialogButton(QStringLiteral("&Help"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { ShowHelp(); }); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(BitBtn1);

    auto *all = new QVBoxLayout(this);
    all->addWidget(bevel1);
    all->addWidget(GroupBox1);
    all->addLayout(buttons);
    // The layout holds the dialog at its own preferred size, so the user cannot resize it.
    all->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumSize(226, 201);

    // The handlers are set after the starting values, so the SetValue calls above do not reach
    // them while DisTime is not yet made. The explicit update then fills the label once.
    FPSSpin->OnChange = [this](QObject *) { MaxFramesSpinChange(); };
    MaxFramesSpin->OnChange = [this](QObject *) { MaxFramesSpinChange(); };
    UpdateCaptureTime();

    // The controls are read at each call, so the session gets the values of that moment, including
    // changes made since the last call.
    FCapture->Settings = [this] { return Settings(); };
    FCapture->OnMessage = [this](const QString &Text, const QString &Detail) {
        // The box belongs to this dialog's parent, because the dialog itself may be closed while a
        // movie records.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Kestrune"), Text, QMessageBox::Ok,
                        parentWidget());
        if (!Detail.isEmpty())
            box.setInformativeText(Detail);
        box.exec();
    };
}

// FCapture is reset by hand because members are otherwise destroyed only after this body has run,
// which would be after the controls were detached.
TCaptureDlg::~TCaptureDlg()
{
    // The movie is finished while the settings it was started with still exist; then
    // the controls are cut loose, so tearing them down fires nothing here.
    FCapture.reset();
    DetachControlEvents(this);
}

void TCaptureDlg::ShowCaptureSettings()
{
    UpdateCaptureTime();
    // The result is dropped: Close and Escape both reject, and there is nothing to apply or undo.
    exec();
}

void TCaptureDlg::UpdateCaptureTime()
{
    DisTime->setText(CaptureTimeText(MaxFramesSpin->Value(), FPSSpin->Value()));
}

void TCaptureDlg::MaxFramesSpinChange()
{
    UpdateCaptureTime();
}

TCaptureSettings TCaptureDlg::Settings()
{
    TCaptureSettings s;
    // The clamp below only keeps the narrowing to int from changing the number into another one:
    // 3000000000 becomes 2147483647, while 0 or -5 pass unchanged.
    const std::int64_t fps = FPSSpin->Value();
    // Out-of-range rates reach the writer, which refuses them with its message.
    s.FramesPerSecond =
        int(std::clamp<std::int64_t>(fps, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    s.Compression = CompressSpin->Value();
    s.LimitMovieSize = LimitChk->isChecked();
    // Filled in even when the limit box is unticked; LimitMovieSize alone tells whether the limit
    // counts. A value of 0 would come out as 1.
    s.MaxFrames = int(std::clamp<std::int64_t>(MaxFramesSpin->Value(), 1, 100000));
    return s;
}

// The text describes the limits and behaviour of the controls and the capture in words, so a
// change to either needs a matching change here.
QString TCaptureDlg::HelpText()
{
    return QStringLiteral(
        "<h3>Recording a movie</h3>"
        "<p>Choose the file with <b>Edit, Arm Capture...</b>, then press the capture button on the "
        "tool bar. From then on every change of the view (turning, moving, lighting, a running "
        "animation) adds one frame, at most one per frame interval. Release the button to close "
        "the movie. A file ending in .avi holds Microsoft Video 1; one ending in .mp4 holds "
        "H.264.</p>"
        "<p><b>Frames Per Sec.</b>: the movie's frame rate, 1 to 1000. At most this many frames are "
        "taken per second of recording; each plays for 1/rate seconds, so a view that changes "
        "slowly plays back faster than it was recorded.</p>"
        "<p><b>Compression</b>: 0 % keeps the best picture, 100 % makes the smallest file. Video 1 "
        "has one fixed quality of its own; H.264 follows the setting.</p>"
        "<p><b>Limit Movie Size</b>: the movie closes by itself after <b>Max Frames</b> frames; "
        "<b>Time</b> shows how long that plays.</p>"
        "<p>The frames have the view's size, made smaller by up to 3 pixels where the codec needs "
        "sides that are multiples of 4 (AVI) or 2 (MP4). If the file cannot be written, or the view "
        "is made larger or smaller, the movie is closed with the frames written so far.</p>"
        "<p>While a movie records, the status line shows its frames and how long they play.</p>");
}

void TCaptureDlg::ShowHelp()
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("AVI Capture Options Help"), HelpText(),
                    QMessageBox::Ok, this);
    // Set explicitly so that the markup is shown as formatted text without Qt having to detect the
    // format.
    box.setTextFormat(Qt::RichText);
    box.exec();
}
