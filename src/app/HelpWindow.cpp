/*
 * Finds the help's first page and shows it in a window that belongs to the caller's top-level
 * window. ShowHelp looks for the page first, then reuses the window HelpWindowOf finds or makes
 * one, and hands the page to ShowPage. The first ShowPage also places the window: HelpWindowPlace
 * works on plain rectangles, once with an estimated frame and again with the real one after
 * showing. Closing only hides the window, so its history and position last until the owner is
 * destroyed.
 */
#include "HelpWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

// The list is built on the first call, which needs the application object for its folder, and is
// returned by reference so that changes to it last.
QStringList &HelpPageCandidates()
{
    static QStringList places = [] {
        const QString dir = QCoreApplication::applicationDirPath();
        // cleanPath folds the "..": a program in /opt/k/bin gives
        // /opt/k/share/kestrune/help/index.html.
        QStringList list{QDir::cleanPath(dir + QStringLiteral("/help/index.html")),
                         QDir::cleanPath(dir + QStringLiteral("/../share/kestrune/help/index.html"))};
        const QString built = QDir::cleanPath(QStringLiteral(KESTRUNE_INSTALLED_HELP "/index.html"));
        // Both paths are cleaned, so a program running from its built prefix matches here and the
        // place is not listed twice.
        if (!list.contains(built))
            list << built;
        return list;
    }();
    return places;
}

QString FindHelpPage()
{
    // isFile is false for a folder as well as for a missing path, so neither is taken for the
    // page.
    for (const QString &place : HelpPageCandidates())
        if (QFileInfo(place).isFile())
            return place;
    return QString();
}

QRect HelpWindowPlace(const QRect &Avail, const QRect &Owner, QSize Preferred, int FrameRoom)
{
    // An area of 1024 x 600 with FrameRoom 48 holds 760 x 640 to 760 x 552. The lower bound of 1 x
    // 1 keeps the size valid when the area is smaller than the frame room.
    const QSize size = Preferred.boundedTo(QSize(Avail.width() - FrameRoom, Avail.height() - FrameRoom))
                           .expandedTo(QSize(1, 1));
    // The result is a frame rectangle, so the room taken off above is added back.
    QRect place(QPoint(0, 0), size + QSize(FrameRoom, FrameRoom));
    place.moveCenter(Owner.isNull() ? Avail.center() : Owner.center());
    // Within the area; where it cannot fit, its top left corner stays in sight.
    place.moveLeft(std::max(Avail.left(), std::min(place.left(), Avail.right() + 1 - place.width())));
    // QRect's bottom() is the last row inside, hence the + 1: in an area of rows 0 to 599 a frame
    // 600 high gets top 0. The max comes last, so the top edge wins when the frame is too high.
    place.moveTop(std::max(Avail.top(), std::min(place.top(), Avail.bottom() + 1 - place.height())));
    return place;
}

// Qt::Window makes this a separate window although it has a parent; the parent still deletes it.
THelpWindow::THelpWindow(QWidget *Parent) : QWidget(Parent, Qt::Window)
{
    // HelpWindowOf searches by this name, so the two must stay the same.
    setObjectName(QStringLiteral("KestruneHelp"));
    setWindowTitle(QStringLiteral("Kestrune Help"));
    resize(PreferredSize);

    const auto button = [this](const QString &Text, const QString &Hint) {
        auto *b = new QToolButton(this);
        b->setText(Text);
        b->setToolTip(Hint);
        return b;
    };
    BackBtn = button(QStringLiteral("< Back"), QStringLiteral("The page shown before"));
    ForwardBtn = button(QStringLiteral("Forward >"), QStringLiteral("The page shown after"));
    HomeBtn = button(QStringLiteral("Contents"), QStringLiteral("The help's first page"));
    // There is no history yet; the browser's signals connected below switch the two buttons from
    // then on.
    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);

    Browser = new QTextBrowser(this);
    // Pages of the help (and places in them) open here; other addresses go to the desktop.
    Browser->setOpenLinks(false);
    connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &Url) {
        // Links are relative to the page shown: "view.html#zoom" resolves to a file beside it and
        // stays here, while a mailto link keeps its scheme and goes to the desktop.
        const QUrl target = Browser->source().resolved(Url);
        if (target.isLocalFile() || target.scheme().isEmpty())
            Browser->setSource(target);
        else
            QDesktopServices::openUrl(target);
    });
    connect(Browser, &QTextBrowser::backwardAvailable, BackBtn, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardBtn, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = Browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Kestrune Help") : title);
    });
    connect(BackBtn, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardBtn, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(HomeBtn, &QToolButton::clicked, this, [this] {
        // FHome is empty until the first ShowPage, so Contents does nothing before that.
        if (!FHome.isEmpty())
            Browser->setSource(QUrl::fromLocalFile(FHome));
    });

    auto *row = new QHBoxLayout;
    row->addWidget(BackBtn);
    row->addWidget(ForwardBtn);
    row->addWidget(HomeBtn);
    row->addStretch(1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addLayout(row);
    column->addWidget(Browser, 1);
}

namespace {
// Room for the frame and title bar a desktop puts around a window, before the window
// has been shown and its frame can be measured.
constexpr int FrameRoom = 48;
} // namespace

void THelpWindow::PlaceOnScreen()
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // Without a screen the window keeps the constructor's size, and ShowPage still shows it.
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    // A hidden owner is passed as a null rectangle, which centres the help in the area instead.
    const QRect place = HelpWindowPlace(avail, owner && owner->isVisible() ? owner->frameGeometry() : QRect(),
                                        PreferredSize, FrameRoom);
    // resize takes the size without the frame, while move takes the frame's corner, so only the
    // size has the room taken off.
    resize(place.size() - QSize(FrameRoom, FrameRoom));
    move(place.topLeft());
    show();
    // Shown, the frame is known: still outside the area, the window moves in.
    const QRect frame = frameGeometry();
    // The room is 0 because the measured frame already includes it. The frame serves as its own
    // owner, so it stays centred where it is unless it has to move in; only the position is
    // corrected.
    const QRect fitted = HelpWindowPlace(avail, frame, frame.size(), 0);
    if (fitted.topLeft() != frame.topLeft())
        move(fitted.topLeft());
}

void THelpWindow::ShowPage(const QString &FileName)
{
    // Made absolute so that Contents still finds the page if the working directory changes.
    FHome = QFileInfo(FileName).absoluteFilePath();
    Browser->setSource(QUrl::fromLocalFile(FHome));
    // Only the first call places the window; later ones leave it where the user put it.
    if (!FPlaced) {
        FPlaced = true;
        PlaceOnScreen();
    }
    show();
    raise();
    activateWindow();
}

THelpWindow *HelpWindowOf(QWidget *Owner)
{
    QWidget *window = Owner ? Owner->window() : nullptr;
    // Without an owner there are no children to search.
    if (!window)
        return nullptr;
    // The class has no meta-object of its own: found by name, checked by type.
    for (QWidget *w :
         window->findChildren<QWidget *>(QStringLiteral("KestruneHelp"), Qt::FindDirectChildrenOnly))
        if (auto *help = dynamic_cast<THelpWindow *>(w))
            return help;
    return nullptr;
}

THelpWindow *ShowHelp(QWidget *Owner)
{
    const QString page = FindHelpPage();
    // Tested before a window is made, so a failed search leaves no empty help window behind.
    if (page.isEmpty()) {
        QString message = QStringLiteral("The help was not found. It was looked for in:");
        for (const QString &place : HelpPageCandidates())
            message += QStringLiteral("\n") + QDir::toNativeSeparators(place);
        throw std::runtime_error(message.toStdString());
    }
    THelpWindow *help = HelpWindowOf(Owner);
    // The parent must be the top-level window, not Owner itself: HelpWindowOf looks only among
    // that window's direct children.
    if (!help)
        help = new THelpWindow(Owner ? Owner->window() : nullptr);
    help->ShowPage(page);
    return help;
}
