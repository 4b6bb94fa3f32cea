/*
 * Holds the program's look: its fonts, the colours of the chosen scheme, the palette and style
 * sheet built from them, and the tinted symbols. The colour functions read one shared scheme at
 * the moment they are called, so setScheme() has to come before palette(), styleSheet() and
 * dress(). Fonts are searched for beside the program and registered once, then given substitutes.
 * Symbols pass through two stores: a locked one of images that any thread may fill, and an
 * unlocked one of pixmaps for the main thread. The site helpers stand apart and turn an address
 * into a host and its icon.
 */
#include "views/look/Brand.h"

#include "views/look/SiteIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QMenu>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

// A colour's plain name() leaves its alpha out, so see-through colours are written this way. The
// alpha is a fraction from 0 to 1: 0.85 lets a little of the ground through.
QString rgba(const QColor &color, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace

// The size is in pixels, not points, so it doesn't follow the screen's dots per inch. It has to be
// above zero, or Qt refuses it.
QFont Brand::font(int pixels, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(kFontFamily));
    // The shipped family is named here too: a font that names its families finds them in
    // order, before any substitute of the first.
    QStringList families{QString::fromLatin1(kFontFamily), QString::fromLatin1(kShippedFamily)};
    for (const char *family : kFallbackFamilies)
        families << QString::fromLatin1(family);
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Gives the folders to search, whether or not they exist. When the installed folder is there it
// ends the search, so a source tree around the program is not looked at.
QStringList Brand::fontFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    // The path is tidied as text: a program in /opt/app/bin gives
    // /opt/app/share/mirvo-media/fonts.
    QStringList folders{QDir::cleanPath(program + QStringLiteral("/../share/mirvo-media/fonts")),
                        program + QStringLiteral("/fonts")};
    if (QFileInfo(folders.first()).isDir())
        return folders;
    // A build folder sits in the source tree; the install step fills third_party/fonts there.
    QDir dir(program);
    // Climbs at most four levels and stops at the nearest match. From /work/build/bin it tries
    // /work/build, then /work, then the root, where cdUp() fails and ends the loop.
    for (int up = 0; up < 4 && dir.cdUp(); ++up) {
        const QString tree = dir.filePath(QStringLiteral("third_party/fonts"));
        if (QFileInfo(tree).isDir()) {
            folders << tree;
            break;
        }
    }
    return folders;
}

// Needs the application object to exist, since both the program's folder and the font database
// depend on it. The flag is plain, without a lock, so calls belong on the main thread.
void Brand::registerFonts()
{
    // The entry and the launch both ask; the faces are added once.
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a launch that found no fonts doesn't search the folders again at the
    // next call.
    done = true;
    for (const QString &folder : fontFolders())
        registerFonts(folder);
    nameFaces();
}

// Substitutes are names alone, so this works whether or not a font file was loaded. It has a flag
// of its own because it can be called apart from registerFonts().
void Brand::nameFaces()
{
    static bool named = false;
    if (named)
        return;
    named = true;
    const QString family = QString::fromLatin1(kShippedFamily);
    QStringList standIns;
    for (const char *each : kFallbackFamilies)
        standIns << QString::fromLatin1(each);
    // Qt tries substitutes in the order given, so the shipped family comes before the fallbacks.
    QFont::insertSubstitutions(QString::fromLatin1(kFontFamily), QStringList{family} + standIns);
    // The semibold file also names its face as a family of its own, the way older programs
    // that know only regular and bold find it.
    QFont::insertSubstitutions(QString::fromLatin1(kSemiBoldFace), QStringList{family + QStringLiteral(" SemiBold")} + standIns);
}

// Returns how many files were added, not how many families they hold. A folder that doesn't exist
// lists no files and gives 0, which is why fontFolders() may name missing ones. Subfolders are not
// entered.
int Brand::registerFonts(const QString &folder)
{
    const QDir dir(folder);
    int added = 0;
    for (const QString &name : dir.entryList(QDir::Files)) {
        // The suffix is compared in lower case, so a file ending in .OTF counts too. Qt answers -1
        // for a file it can't load, and that file is passed over.
        if (QFileInfo(name).suffix().toLower() == u"otf" && QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0)
            ++added;
    }
    return added;
}

// Takes a full address or a bare host. A bare host parses as a valid URL whose host is empty,
// since it has no scheme, and then the text itself is used.
QString Brand::siteHost(const QString &text)
{
    static const QRegularExpression leading(QStringLiteral("^(www|m|accounts|identity|passport|login)\\."));
    const QUrl url(text);
    QString host = url.isValid() && !url.host().isEmpty() ? url.host() : text;
    return host.remove(leading);
}

// Only builds the address; nothing is fetched here. The host is percent-encoded so that a
// character such as & becomes %26 and stays inside the domain value instead of starting another
// one.
QUrl Brand::faviconAddress(const QString &host)
{
    QUrl address(QStringLiteral("https://www.google.com/s2/favicons"));
    address.setQuery(QStringLiteral("sz=64&domain=") + QString::fromLatin1(QUrl::toPercentEncoding(host)));
    return address;
}

// The text is reduced first, so the www and m forms of one site ask for the same icon.
QWidget *Brand::siteIcon(const QString &text, int size, QWidget *parent)
{
    return new SiteIcon(siteHost(text), size, parent);
}

namespace {
// Written once by main before anything else runs, read by every window after.
Brand::Scheme chosenScheme = Brand::Scheme::dark;

// Takes the two functions rather than two colours, so just the chosen scheme's function is called,
// and a later change of scheme shows at the next call.
template<typename Dark, typename Light>
QColor chosen(Dark dark, Light light)
{
    return chosenScheme == Brand::Scheme::light ? light() : dark();
}
} // namespace

// Changes what later calls return and nothing else: a window already dressed keeps its palette and
// sheet until dress() is called on it again. There is no lock, so it must not run while another
// thread reads the scheme.
void Brand::setScheme(Scheme scheme)
{
    chosenScheme = scheme;
}

Brand::Scheme Brand::scheme()
{
    return chosenScheme;
}

QColor Brand::Look::ink() { return chosen(&Dark::ink, &Light::ink); }
QColor Brand::Look::surface() { return chosen(&Dark::surface, &Light::surface); }
QColor Brand::Look::raised() { return chosen(&Dark::raised, &Light::raised); }
QColor Brand::Look::line() { return chosen(&Dark::line, &Light::line); }
QColor Brand::Look::text() { return chosen(&Dark::text, &Light::text); }
QColor Brand::Look::secondary() { return chosen(&Dark::secondary, &Light::secondary); }
QColor Brand::Look::green() { return chosen(&Dark::green, &Light::green); }
QColor Brand::Look::orange() { return chosen(&Dark::orange, &Light::orange); }
QColor Brand::Look::mark() { return chosen(&Dark::mark, &Light::mark); }

// Built afresh at each call from the scheme in force at that moment.
QPalette Brand::palette()
{
    QPalette palette;
    const QColor faded = Look::secondary().darker(150);
    palette.setColor(QPalette::Window, Look::ink());
    palette.setColor(QPalette::WindowText, Look::text());
    palette.setColor(QPalette::Base, Look::surface());
    palette.setColor(QPalette::AlternateBase, Look::raised());
    palette.setColor(QPalette::Text, Look::text());
    palette.setColor(QPalette::Button, Look::surface());
    palette.setColor(QPalette::ButtonText, Look::text());
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, Look::raised());
    palette.setColor(QPalette::Midlight, Look::raised());
    palette.setColor(QPalette::Mid, Look::line());
    palette.setColor(QPalette::Dark, Look::ink());
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, red());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, red());
    palette.setColor(QPalette::PlaceholderText, Look::secondary());
    palette.setColor(QPalette::ToolTipBase, Look::raised());
    palette.setColor(QPalette::ToolTipText, Look::text());
    // Setting a role without a group sets it for all groups, the disabled one included. These
    // three lines therefore have to come after the general ones, which would otherwise overwrite
    // them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    palette.setColor(QPalette::Disabled, QPalette::Text, faded);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
    return palette;
}

namespace {
QString controlsSheet()
{
    // Boxes, rings and knobs are edged in the look's secondary ink, which stands out on both
    // looks' grounds: the hairline colour fades into them, and a white knob into the light one.
    const QString surface = Brand::Look::surface().name();
    const QString secondary = Brand::Look::secondary().name();
    const QString accent = Brand::red().name();
    const QString knob = Brand::scheme() == Brand::Scheme::light ? QStringLiteral("#ffffff") : QStringLiteral("#f4f4f6");
    // Sizes here depend on each other. A radio ring is 12 wide plus two borders of 2, so 16, and
    // its radius of 8 makes it a circle. The slider's knob is 14 plus two borders of 1, again 16
    // with radius 8. Its margins of -6 let it overhang the 4 pixel groove on both sides: 6 + 4 + 6
    // = 16. Change one number and the others must follow.
    return QStringLiteral(
               "QCheckBox, QRadioButton { spacing: 7px; }"
               "QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px; background: %1;"
               " border: 2px solid %2; }"
               "QCheckBox::indicator { border-radius: 4px; }"
               "QRadioButton::indicator { border-radius: 8px; }"
               "QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: %3; }"
               "QCheckBox::indicator:checked { background: %3; border-color: %3;"
               " image: url(:/brand/icons/checkmark.svg); }"
               "QRadioButton::indicator:checked { border-color: %3; background: qradialgradient(cx: 0.5, cy: 0.5,"
               " radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 #ffffff, stop: 0.45 #ffffff, stop: 0.55 %3, stop: 1 %3); }"
               "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %5; }"
               "QSlider::groove:horizontal { height: 4px; background: %6; border-radius: 2px; }"
               "QSlider::sub-page:horizontal { background: %3; border-radius: 2px; }"
               "QSlider::handle:horizontal { background: %4; border: 1px solid %2; width: 14px; height: 14px;"
               " margin: -6px 0; border-radius: 8px; }"
               // The arrow of a button with a menu sits beside its words, halfway up.
               "QPushButton::menu-indicator { subcontrol-origin: content; subcontrol-position: right center;"
               " width: 9px; height: 9px; }")
        .arg(surface, secondary, accent, knob, Brand::Look::line().name(), rgba(Brand::Look::secondary(), 0.45));
}
} // namespace

// The sheet is text with the colours already written in, so it has to be built again after a
// change of scheme. The controls' part is joined on after this part's places are filled, because
// it numbers its own from %1 again: %3 is the raised colour here and the accent there.
QString Brand::styleSheet()
{
    const QString ink = Look::ink().name();
    const QString surface = Look::surface().name();
    const QString raised = Look::raised().name();
    const QString line = Look::line().name();
    const QString text = Look::text().name();
    const QString secondary = Look::secondary().name();
    // Colours go in the sheet, not only in the palette: a widget the sheet polishes takes a
    // palette of its own and no longer inherits its window's.
    return QStringLiteral(
               "QMainWindow { background: %1; }"
               "QLabel { color: %5; background: transparent; }"
               "QToolTip { background: %3; color: %5; border: 1px solid %4; border-radius: 6px; padding: 4px 8px; }"
               "QMenuBar { background: %1; color: %5; border-bottom: 1px solid %4; }"
               "QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 5px; }"
               "QMenuBar::item:selected { background: %3; }"
               "QMenuBar::item:disabled { color: %6; }"
               // A menu taller than the screen scrolls rather than spreading into columns.
               "QMenu { background: %2; color: %5; border: 1px solid %4; border-radius: 9px; padding: 5px;"
               " menu-scrollable: 1; }"
               "QMenu::item { padding: 5px 22px 5px 12px; border-radius: 5px; background: transparent; }"
               "QMenu::item:selected { background: %7; color: white; }"
               "QMenu::item:disabled { color: %6; }"
               "QMenu::separator { height: 1px; background: %4; margin: 5px 8px; }"
               "QMenu::indicator { width: 14px; height: 14px; left: 4px; }"
               "QMenu::right-arrow { width: 10px; height: 10px; right: 8px; image: url(:/brand/icons/chevron-right.svg); }"
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
               "QScrollBar::handle:vertical { background: %4; border-radius: 3px; min-height: 32px; }"
               "QScrollBar::handle:vertical:hover { background: %6; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
               "QScrollBar::handle:horizontal { background: %4; border-radius: 3px; min-width: 32px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
               "QPushButton { background: %3; color: %5; border: 1px solid %4; border-radius: 6px; padding: 3px 12px; }"
               "QPushButton:hover { border-color: %6; }"
               "QPushButton:pressed { background: %1; }"
               "QPushButton:disabled { color: %6; }"
               "QLineEdit { background: %2; color: %5; border: 1px solid %4; border-radius: 6px; padding: 2px 6px;"
               " selection-background-color: %8; selection-color: white; }"
               "QScrollArea { background: transparent; border: none; }")
        .arg(ink, surface, raised, line, text, secondary, rgba(red(), 0.85), red().name())
        + controlsSheet();
}

// Replaces any palette and sheet the window had. The sheet reaches the window's children as well,
// so they need no call of their own.
void Brand::dress(QWidget *window)
{
    window->setPalette(palette());
    window->setStyleSheet(styleSheet());
}

// The sheet rounds a menu's corners, but its window is a rectangle. The see-through background
// keeps the corners from being filled in, and without frame and shadow the system draws no square
// edge around them. Call it before the menu is shown: changing window flags hides a visible
// widget.
void Brand::dressMenu(QMenu *menu)
{
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setFont(font(13));
}

// Outside any namespace: the resource's own start-up function is declared where this is.
static void loadSymbols()
{
    // Matters when the resource is linked from a static library, where it isn't registered unless
    // it is asked for by name.
    Q_INIT_RESOURCE(brand);
}

namespace {
// The colour is written with its alpha, so two strengths of one colour stay apart. Size and ratio
// are separate parts too: 16 at ratio 2 and 32 at ratio 1 are both 32 pixels wide but display at
// different sizes.
QString symbolKey(const QString &name, const QColor &color, int pixels, qreal ratio)
{
    return name + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(pixels) + u'|' + QString::number(ratio);
}

// Symbols drawn so far, as pictures: any thread may draw one.
struct DrawnSymbols
{
    // Guards the pictures, and is held for a lookup or an insert but not while drawing. Nothing
    // here removes an entry, so the store grows with each new mix of name, colour, size and ratio.
    QMutex lock;
    QHash<QString, QImage> pictures;
};

// Made at the first call; the language makes that first call sound even when several threads
// arrive together.
DrawnSymbols &drawnSymbols()
{
    static DrawnSymbols drawn;
    return drawn;
}

// Returns the stored picture or draws and stores it. A name without a readable SVG gives a null
// image, which is not stored, so the next call tries the file again.
QImage symbolPicture(const QString &name, const QColor &color, int pixels, qreal ratio)
{
    // A static's initializer runs once, and other threads wait for it, so the resource is
    // registered before the first file is opened below.
    static const bool loaded = [] {
        loadSymbols();
        return true;
    }();
    Q_UNUSED(loaded);
    const QString key = symbolKey(name, color, pixels, ratio);
    DrawnSymbols &drawn = drawnSymbols();
    {
        // Released before drawing, so a slow symbol doesn't hold up other threads. Two threads may
        // then draw the same symbol at once; the later insert replaces the picture with an equal
        // one.
        const QMutexLocker locked(&drawn.lock);
        if (const auto found = drawn.pictures.constFind(key); found != drawn.pictures.constEnd())
            return *found;
    }
    QSvgRenderer renderer(QStringLiteral(":/brand/icons/%1.svg").arg(name));
    if (!renderer.isValid())
        return {};
    // Real pixels: 16 at ratio 1.5 gives 24, and 13 at 1.25 gives 16.25, rounded to 16.
    const int side = qRound(pixels * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // The symbols are drawn white; the colour replaces it, keeping the edges' coverage.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // A pixel the symbol half covers gets the colour at half strength, and an empty one stays
    // clear.
    painter.fillRect(image.rect(), color);
    painter.end();
    // Set after the drawing, which works in real pixels. Set earlier, a ratio of 2 would scale the
    // painter as well, and the symbol would be drawn at twice the image's size and cut off.
    image.setDevicePixelRatio(ratio);
    const QMutexLocker locked(&drawn.lock);
    drawn.pictures.insert(key, image);
    return image;
}
} // namespace

// For the main thread: pixmaps belong to it, and this store has no lock. A symbol not yet here is
// taken from the image store, so one drawn ahead needs just the conversion. A failed symbol gives
// a null pixmap and isn't kept.
QPixmap Brand::symbol(const QString &name, const QColor &color, int pixels, qreal ratio)
{
    static QHash<QString, QPixmap> shown;
    const QString key = symbolKey(name, color, pixels, ratio);
    if (const auto found = shown.constFind(key); found != shown.constEnd())
        return *found;
    const QImage picture = symbolPicture(name, color, pixels, ratio);
    if (picture.isNull())
        return {};
    const QPixmap pixmap = QPixmap::fromImage(picture);
    shown.insert(key, pixmap);
    return pixmap;
}

QPixmap Brand::symbol(const Symbol &symbol, qreal ratio)
{
    return Brand::symbol(symbol.name, symbol.color, symbol.pixels, ratio);
}

// Fills the image store and drops the results. It makes no pixmaps, so it can run on a worker
// thread. The ratio is part of the key, so it has to be the one symbol() will be asked for:
// pictures drawn at 1 are of no use to a window at 2.
void Brand::drawAhead(const QList<Symbol> &symbols, qreal ratio)
{
    for (const Symbol &each : symbols)
        symbolPicture(each.name, each.color, each.pixels, ratio);
}
