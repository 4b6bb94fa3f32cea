/*
 * Ties the top row to the search model in both directions. Clicks and typing call the model or
 * MainUI, and their change signals come back to the show methods, which read the state afresh and
 * set the widgets from it. The tabs therefore follow the model's mode, not the last click. The
 * search-by-picture panel works the same way: the camera button flips a flag in MainUI, and the
 * flag's signal sets the button and opens or closes the panel.
 */
#include "views/bars/TopBar.h"

#include "model/SearchModel.h"
#include "runtime/Keys.h"
#include "runtime/SignIn.h"
#include "views/bars/PillTabs.h"
#include "views/bars/RoundButton.h"
#include "views/bars/SearchField.h"
#include "views/bars/UploadPanel.h"
#include "views/look/BrowserLink.h"
#include "views/look/MainUI.h"
#include "views/look/Slot.h"
#include "views/signin/SignInWindow.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace {
// These mode values are given to the tabs and also compared with the model's mode, so both uses
// share one spelling.
const QString kFonts = QStringLiteral("fonts");
const QString kLocal = QStringLiteral("local");
constexpr const char *kBackSymbol = "chevron-left";
constexpr const char *kForwardSymbol = "chevron-right";
constexpr const char *kHomeSymbol = "house";
constexpr const char *kAgainSymbol = "arrow-clockwise";
constexpr const char *kBrowserSymbol = "safari";
constexpr const char *kSignInSymbol = "person-fill";
} // namespace

// The field gives three symbols and each of the six round buttons two, live and disabled, which
// makes 15. A button added to the row needs its symbol in this list too.
QList<Brand::Symbol> TopBar::symbolsShown()
{
    QList<Brand::Symbol> symbols = SearchField::symbolsShown();
    for (const char *each : {kBackSymbol, kForwardSymbol, kHomeSymbol, kAgainSymbol, kBrowserSymbol, kSignInSymbol})
        symbols << RoundButton::symbolsShown(QString::fromLatin1(each));
    return symbols;
}

TopBar::TopBar(SearchModel &model, MainUI &ui, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_ui(ui)
    , m_back(new RoundButton(QString::fromLatin1(kBackSymbol), QStringLiteral("Back to the search before (%1)").arg(Keys::text(Keys::back)), this))
    , m_forward(new RoundButton(QString::fromLatin1(kForwardSymbol), QStringLiteral("Forward (%1)").arg(Keys::text(Keys::forward)), this))
    , m_home(new RoundButton(QString::fromLatin1(kHomeSymbol),
                             QStringLiteral("Home: the newest pictures and videos on this computer and on the web, "
                                            "bookmarks, recent searches (%1)")
                                 .arg(Keys::text(Keys::home)),
                             this))
    , m_again(new RoundButton(QString::fromLatin1(kAgainSymbol), QStringLiteral("Search again (%1)").arg(Keys::text(Keys::refresh)), this))
    , m_field(new SearchField(this))
    , m_tabs(new PillTabs({{QStringLiteral("photos"), QStringLiteral("Photos")},
                           {QStringLiteral("logos"), QStringLiteral("Logos")},
                           {QStringLiteral("videos"), QStringLiteral("Videos")},
                           {kLocal, QStringLiteral("This Computer")},
                           {kFonts, QStringLiteral("Fonts")}},
                          this))
    , m_bookmarksSlot(new Slot(Qt::Horizontal, this))
    , m_enginesSlot(new Slot(Qt::Horizontal, this))
    , m_browser(new RoundButton(QString::fromLatin1(kBrowserSymbol), QStringLiteral("Open the Browser (%1)").arg(Keys::text(Keys::newBrowserTab)), this))
    , m_signIn(new RoundButton(QString::fromLatin1(kSignInSymbol), QStringLiteral("Sign in to sites (a green dot: signed in)"), this))
{
    m_tabs->setToolTip(QStringLiteral("What is searched: the web's photos, logos (transparent, vector, the brand's own) or "
                                      "videos, the pictures and videos on this computer, or fonts (this computer's and Google's)"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kSpacing);
    for (QWidget *each : {static_cast<QWidget *>(m_back), static_cast<QWidget *>(m_forward),
                          static_cast<QWidget *>(m_home), static_cast<QWidget *>(m_again)})
        row->addWidget(each, 0, Qt::AlignVCenter);
    // The only stretch in the row, so the field takes the spare width and the buttons keep their
    // size.
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    // A braced list needs one element type, hence the casts; the two slots are already held as
    // QWidget pointers.
    for (QWidget *each : {static_cast<QWidget *>(m_tabs), m_bookmarksSlot, m_enginesSlot,
                          static_cast<QWidget *>(m_browser), static_cast<QWidget *>(m_signIn)})
        row->addWidget(each, 0, Qt::AlignVCenter);

    connect(m_back, &QAbstractButton::clicked, this, [this] { m_model.back(); });
    connect(m_forward, &QAbstractButton::clicked, this, [this] { m_model.forward(); });
    connect(m_home, &QAbstractButton::clicked, this, &TopBar::goHome);
    connect(m_again, &QAbstractButton::clicked, this, &TopBar::searchAgain);
    connect(m_browser, &QAbstractButton::clicked, this, [] { BrowserLink::open(QUrl()); });
    connect(m_signIn, &QAbstractButton::clicked, this, [] { SignInWindow::showWindow(); });
    // The click only changes the model; the highlight moves when modeChanged leads to showModel.
    connect(m_tabs, &PillTabs::chosen, this, [this](const QString &mode) { m_model.setMode(mode); });

    QLineEdit *edit = m_field->edit();
    // textEdited comes from the user's typing alone, so the setText in showModel doesn't send the
    // model's own text back to it.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setText(text); });
    connect(edit, &QLineEdit::returnPressed, this, &TopBar::submit);
    // Empties the model's text, not the field's; the field follows through showModel.
    connect(m_field->clearButton(), &QToolButton::clicked, this, [this] { m_model.setText(QString()); });
    connect(m_field->cameraButton(), &QToolButton::clicked, this, [this] { m_ui.setShowUpload(!m_ui.showUpload()); });
    // A checkable button flips its own check on a click. Setting it from the flag keeps the two in
    // step, also when the panel was closed by other means than the button.
    connect(&m_ui, &MainUI::showUploadChanged, this, [this] {
        m_field->cameraButton()->setChecked(m_ui.showUpload());
        showUploadPanel(m_ui.showUpload());
    });

    // One loop can connect them all because these signals have the same type, which the braced
    // list requires.
    for (auto signal : {&SearchModel::textChanged, &SearchModel::modeChanged, &SearchModel::startedChanged,
                        &SearchModel::canBackChanged, &SearchModel::canForwardChanged})
        connect(&m_model, signal, this, &TopBar::showModel);
    // The placeholder depends on whether there is a picture, so showModel has to run as well as
    // showPhoto.
    connect(&m_model, &SearchModel::photoChanged, this, [this] {
        showPhoto();
        showModel();
    });
    // The fonts page hides the picture, so entering or leaving it changes the thumbnail even when
    // the photo itself stays the same.
    connect(&m_model, &SearchModel::modeChanged, this, &TopBar::showPhoto);
    // The signals tell only of later changes, so the starting state is shown by hand, here and at
    // the end of the constructor.
    showPhoto();
    connect(&SignIn::shared(), &SignIn::changed, this, &TopBar::showSignIn);
    showModel();
    showSignIn();
}

// The fonts hint is the same with or without a picture. Modes other than fonts and local share the
// last pair: "logos" with a picture gives "Type words to search them instead".
QString TopBar::placeholder(const QString &mode, bool withPhoto)
{
    if (mode == kFonts)
        return QStringLiteral("Search fonts by name, or type the words to preview below");
    if (mode == kLocal)
        return withPhoto ? QStringLiteral("Type words to search this computer instead")
                         : QStringLiteral("Find pictures on this computer: words (what's in them, text, names), or paste "
                                          "a picture (%1)")
                               .arg(Keys::text(Keys::paste));
    return withPhoto ? QStringLiteral("Type words to search them instead")
                     : QStringLiteral("Search pictures by words, a link, or paste a picture (%1)").arg(Keys::text(Keys::paste));
}

void TopBar::goHome()
{
    // The home feed is where Home goes, from whatever the fonts page was opened over: the switch
    // to Photos starts nothing of its own that the feed would replace.
    if (m_model.mode() == kFonts)
        m_model.setModeQuietly(QStringLiteral("photos"));
    m_model.showHome();
}

// The button is disabled before a first search, but this can also be called without a click, so it
// checks for itself and does nothing then.
void TopBar::searchAgain()
{
    // The current query once more, with no new history entry.
    if (m_model.started())
        m_model.begin(m_model.query(), false);
}

void TopBar::submit()
{
    // The fonts page filters while the words are typed; Return has nothing more to do there.
    if (m_model.mode() == kFonts)
        return;
    // Takes the words from the model, which textEdited keeps up with the typing.
    m_model.searchWords(m_model.text());
}

// Sets every part that depends on the model, whichever signal came, so it can be called at any
// time and as often as needed.
void TopBar::showModel()
{
    m_back->setEnabled(m_model.canBack());
    m_forward->setEnabled(m_model.canForward());
    m_again->setEnabled(m_model.started());
    m_tabs->setMode(m_model.mode());
    QLineEdit *edit = m_field->edit();
    // QLineEdit::setText moves the cursor to the end and clears the undo history, even for the
    // same text. Without this check, a letter typed in the middle of a word would throw the cursor
    // to the end.
    if (edit->text() != m_model.text())
        edit->setText(m_model.text());
    edit->setPlaceholderText(placeholder(m_model.mode(), !m_model.photo().isNull()));
}

void TopBar::showPhoto()
{
    // The fonts page's words are its own: the picture of the search it was opened over stays
    // out of its field, and shows again once that search does.
    m_field->setPhoto(m_model.mode() == kFonts ? QImage() : m_model.photo());
}

void TopBar::showSignIn()
{
    const QHash<QString, bool> &state = SignIn::shared().state();
    // One signed-in site is enough: false and true together show the dot, while all false, or no
    // entries at all, hide it.
    m_signIn->setDot(std::any_of(state.begin(), state.end(), [](bool signedIn) { return signedIn; }));
}

// The pointer is a QPointer, so it turns null by itself once the panel, which deletes itself after
// closing, is gone.
UploadPanel *TopBar::uploadPanel() const
{
    return m_upload;
}

// Runs when MainUI's flag has changed. Asking for an open panel again, or closing when there is
// none, does nothing.
void TopBar::showUploadPanel(bool shown)
{
    if (shown && !m_upload) {
        // A new panel for each opening, which reads the clipboard in popUp. The bar is its parent
        // and owns it until it closes.
        m_upload = new UploadPanel(m_model, m_ui, this);
        m_upload->popUp(m_field->cameraButton());
    } else if (!shown && m_upload) {
        m_upload->close();
    }
}
