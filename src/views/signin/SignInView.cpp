/*
 * Builds the page of sign-in tiles and keeps it in step with two sources: the sign-in states in
 * SignIn and the user's own sites in SignInSites. rebuild() makes the whole set of tiles anew and
 * is used at the start and after each edit, always with m_mine freshly loaded. A change of state
 * alone takes the lighter path through showStates(), which only updates the marks. The two paths
 * meet in the tiles' object names, which carry the key that showStates() looks up.
 */
#include "views/signin/SignInView.h"

#include "runtime/EngineInfo.h"
#include "runtime/SignIn.h"
#include "views/look/Brand.h"
#include "views/look/BrowserLink.h"
#include "views/look/SignInTiles.h"
#include "views/signin/SignInSiteDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kPadding = 20;
constexpr int kSpacing = 12;
constexpr int kMinimum = 520;

QLabel *secondaryLabel(const QString &text, int pixels, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(Brand::font(pixels));
    // A sheet of its own, which the window's sheet doesn't override.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    return label;
}
} // namespace

SignInView::SignInView(QWidget *parent)
    : QWidget(parent)
    , m_mine(SignInSites::load())
    , m_grid(new TileGrid)
{
    // The view shows its window's ground: dark in the application, light or dark when drawn
    // alone. (A window with a style sheet passes no palette down, so a ground of its own would
    // take the application's light one.)
    setAutoFillBackground(false);
    setFont(Brand::font(13));
    setMinimumSize(kMinimum, kMinimum);

    auto *heading = new QLabel(QStringLiteral("Sign in"), this);
    heading->setFont(Brand::font(22, QFont::DemiBold));

    auto *explanation = secondaryLabel(
        QStringLiteral("Opens the site's own sign-in page in Mirvo Media's browser; the engines then search with your "
                       "account. You type your password on the site's page; Mirvo Media never sees or keeps it."),
        13, this);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_grid);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which switches the widget's background filling on; set
    // earlier, it would be undone and the grid would cover the window's ground.
    m_grid->setAutoFillBackground(false);

    m_footnote = secondaryLabel(QStringLiteral("Right-click one of your own to rename or remove it."), 11, this);

    auto *note = secondaryLabel(
        QStringLiteral("Google may refuse to sign in inside other apps; its picture search works without signing in."), 11,
        this);
    m_checkAgain = new QPushButton(QStringLiteral("Check Again"), this);
    connect(m_checkAgain, &QPushButton::clicked, this, [] { SignIn::shared().refresh(); });

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(kSpacing);
    bottom->addWidget(note, 1);
    bottom->addWidget(m_checkAgain, 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    layout->addWidget(heading);
    layout->addWidget(explanation);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_footnote);
    layout->addLayout(bottom);

    // The tiles that rebuild() makes read the current state themselves, so the signal is needed
    // only for later changes.
    connect(&SignIn::shared(), &SignIn::changed, this, &SignInView::showStates);
    rebuild();
}

QList<SignInTile *> SignInView::tiles() const
{
    return m_grid->tiles();
}

QList<SiteTile *> SignInView::siteTiles() const
{
    QList<SiteTile *> sites;
    for (SignInTile *tile : m_grid->tiles()) {
        // The cast gives null for a tile of another kind, such as the one that adds a site, and
        // leaves it out.
        if (auto *site = qobject_cast<SiteTile *>(tile))
            sites.append(site);
    }
    return sites;
}

void SignInView::open(const QString &address)
{
    // Strict parsing refuses malformed text instead of repairing it. The scheme is checked
    // separately because "example.com/login" is a valid relative URL: it parses as a bare path,
    // has no scheme and so opens nothing.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    BrowserLink::open(url, false);
}

void SignInView::rebuild()
{
    const QHash<QString, bool> &state = SignIn::shared().state();
    QList<SignInTile *> tiles;
    for (const EngineInfo &site : SignIn::sites()) {
        auto *tile = new SiteTile(site.name, site.signIn, state.value(site.key, false));
        // showStates() gets the key back by cutting off these five characters, so the prefix and
        // the number there have to change together.
        tile->setObjectName(QStringLiteral("site:") + site.key);
        const QString address = site.signIn;
        connect(tile, &QAbstractButton::clicked, this, [address] { open(address); });
        tiles.append(tile);
    }

    auto *youTube = new SiteTile(QString::fromLatin1(kYouTubeName), QString::fromLatin1(kYouTubeAddress), false);
    youTube->setObjectName(QStringLiteral("site:youtube"));
    connect(youTube, &QAbstractButton::clicked, this, [] { open(QString::fromLatin1(kYouTubeAddress)); });
    tiles.append(youTube);

    // as_const keeps the loop from detaching the list, which would copy it if it is shared.
    for (const SignInSites::Site &site : std::as_const(m_mine)) {
        const QString url = site.value(SignInSites::kUrl);
        auto *tile = new MineTile(site.value(SignInSites::kName), url);
        tile->setObjectName(QStringLiteral("mine:") + url);
        connect(tile, &QAbstractButton::clicked, this, [url] { open(url); });
        // The site is captured by value because change() assigns m_mine anew; a reference to this
        // loop's element would be left dangling by then.
        connect(tile, &MineTile::changeRequested, this, [this, site] { change(site); });
        connect(tile, &MineTile::removeRequested, this, [this, url] { remove(url); });
        tiles.append(tile);
    }

    auto *add = new AddTile;
    add->setObjectName(QStringLiteral("add"));
    connect(add, &QAbstractButton::clicked, this, &SignInView::add);
    tiles.append(add);

    m_grid->setTiles(tiles);
    // The hint about right-clicking makes sense only when there is a site of the user's own to
    // click.
    m_footnote->setVisible(!m_mine.isEmpty());
}

void SignInView::showStates()
{
    const QHash<QString, bool> &state = SignIn::shared().state();
    for (SiteTile *tile : siteTiles()) {
        // YouTube has no engine sign-in and never carries the mark.
        if (tile->objectName() == u"site:youtube")
            continue;
        // "site:" is five characters long, so "site:abc" looks up "abc". A key without a state
        // counts as signed out, which also takes away a mark set before.
        tile->setSignedIn(state.value(tile->objectName().mid(5), false));
    }
}

void SignInView::add()
{
    // A cancelled or refused edit returns here, so the existing tiles stay as they are.
    if (!SignInSiteDialog::edit(std::nullopt, window()))
        return;
    m_mine = SignInSites::load();
    rebuild();
}

void SignInView::change(const SignInSites::Site &site)
{
    if (!SignInSiteDialog::edit(site, window()))
        return;
    // The list is read back from the store instead of being patched, so the tiles show what was
    // really saved. The site passed in is not used after this, because rebuild() replaces the tile
    // whose handler holds it.
    m_mine = SignInSites::load();
    rebuild();
}

void SignInView::remove(const QString &address)
{
    // The address is what identifies a site here, and it is used before rebuild() replaces the
    // tile whose handler holds it.
    SignInSites::remove(address);
    m_mine = SignInSites::load();
    rebuild();
}
