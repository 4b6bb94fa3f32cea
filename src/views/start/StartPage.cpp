/*
 * Builds a centred column of a symbol, texts and three large buttons, and sends each button's
 * click elsewhere. Choosing a picture goes up as a signal of the MainUI, signing in opens its own
 * window, and the clipboard is read here and handed to the search model. The model and the MainUI
 * are used by reference after the constructor returns, so both must outlive the page.
 */
#include "views/start/StartPage.h"

#include "model/Clipboard.h"
#include "model/SearchModel.h"
#include "views/look/MainUI.h"
#include "views/signin/SignInWindow.h"
#include "views/start/StartLook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

const QString StartPage::kHint =
    QStringLiteral("Type words, paste a picture (Ctrl+V), drop one here, or paste a picture's link.");
// Written out, not made from the engine table: it names the engines people know first.
const QString StartPage::kEngines = QStringLiteral(
    "Pictures: Google Lens, Yandex, TinEye, SauceNAO, Sogou, 360, Baidu, Copyseeker.  Words: Google, Yandex, "
    "DuckDuckGo, Brave, X, Pinterest, Reddit, Instagram, Facebook, Flickr, Tumblr, Naver, Daum, 360, Sogou, Wikimedia "
    "Commons, Unsplash, Pexels, Pixabay, Imgur, 500px and 13 more.  Videos: YouTube, TikTok, Dailymotion, Vimeo and "
    "28 more.");
const QString StartPage::kServices =
    QStringLiteral("Right-click a picture in the file manager (Open With) or in the Browser: Search with Mirvo Media.");

StartPage::StartPage(SearchModel &model, MainUI &ui, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_symbol(StartLook::symbol(QStringLiteral("photo-on-rectangle-angled"), kSymbolSize, this))
    , m_choose(StartLook::largeButton(QStringLiteral("Choose a Picture…"), this))
    , m_clipboard(StartLook::largeButton(QStringLiteral("Search the Clipboard Picture"), this))
    , m_signIn(StartLook::largeButton(QStringLiteral("Sign In to Sites…"), this))
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(kSpacing);
    // This stretch and the equal one added last share the spare height, so the column stays in the
    // middle however tall the page is.
    column->addStretch(1);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addWidget(StartLook::text(QStringLiteral("Mirvo Media"), StartLook::kLargeTitle, QFont::Bold, false, this));
    column->addWidget(StartLook::text(kHint, StartLook::kTitle3, QFont::Normal, true, this));
    QBoxLayout *buttons = StartLook::buttonRow(column, this);
    for (QPushButton *button : {m_choose, m_clipboard, m_signIn})
        buttons->addWidget(button);
    QLabel *engines = StartLook::text(kEngines, StartLook::kCallout, QFont::Normal, true, this);
    // Unwrapped, the engine list would be one very long line and would push the page's minimum
    // width out with it. The width cap then keeps the wrapped lines short enough to read.
    engines->setWordWrap(true);
    engines->setMaximumWidth(kEnginesWidth);
    column->addWidget(engines, 0, Qt::AlignHCenter);
    column->addWidget(StartLook::text(kServices, StartLook::kCallout, QFont::Normal, true, this));
    column->addStretch(1);

    // The open panel is the application's: the window's state carries the wish up to it.
    connect(m_choose, &QPushButton::clicked, this, [&ui] { emit ui.pictureFileWanted(); });
    connect(m_clipboard, &QPushButton::clicked, this, &StartPage::searchClipboard);
    connect(m_signIn, &QPushButton::clicked, this, [] { SignInWindow::showWindow(); });
}

void StartPage::searchClipboard()
{
    // Words off: plain text never becomes a word search here, only a picture or its link.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The clipboard may give no data object at all. An empty Thing goes to the model then, so the
    // click still reaches it and is answered in the same place as a clipboard without a picture.
    if (data)
        m_model.take(Clipboard::read(*data, false));
    else
        m_model.take(Clipboard::Thing{});
}
