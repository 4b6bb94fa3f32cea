/*
 * Keeps the state behind the fonts page, sorts this machine's fonts into kinds, and makes the
 * bounded web requests that the font code shares. Starting up lists the local families, classifies
 * them from their font tables, gathers duplicate listings into one face, publishes the result and
 * then sets off the catalogue load. Setters store the new value before they signal, so a listener
 * reads the current state; the filtered list is worked out on demand and not stored. A request
 * passes from address check to bounded read, with cancellation looked at before and after the
 * wait; failures travel as exceptions.
 */
#include "fonts/FontLibrary.h"

#include "platform/Paths.h"
#include "platform/UserFonts.h"
#include "runtime/Bounded.h"
#include "runtime/Net.h"
#include "runtime/Settings.h"
#include "runtime/Text.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainterPath>
#include <QPointer>
#include <QRawFont>
#include <QUrl>

#include <memory>

namespace {
const QString kSampleKey = QStringLiteral("fontSample");
const QString kSizeKey = QStringLiteral("fontSize");
const QByteArray kAccept = "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8";
// The OS/2 table's sFamilyClass: the class in its high byte, at offset 30.
constexpr int kFamilyClassOffset = 30;
constexpr int kSansSerifClass = 8;
// PANOSE in the OS/2 table: the family kind, then the serif style; for Latin text, styles 2 to
// 10 are serifs of some cut, 11 and above sans and the like, 0 and 1 say nothing.
constexpr int kPanoseOffset = 32;
constexpr int kPanoseLatinText = 2;
constexpr int kPanoseFirstSerif = 2;
constexpr int kPanoseLastSerif = 10;

struct ReplyDeleter {
    // The coroutine may resume from inside one of the reply's own signals, where a plain delete
    // would destroy the object that is still emitting; deleteLater() waits for the event loop.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
} // namespace

FontLibrary::FontLibrary(QString dir, QObject *parent)
    : QObject(parent)
    , m_dir(std::move(dir))
{
    m_sample = Settings::value(kSampleKey).toString();
    const QVariant size = Settings::value(kSizeKey);
    // A missing or non-numeric setting falls back to the default size. The source and kind filters
    // aren't read from the settings, so they start empty, which lets all faces through.
    m_size = Settings::isNumber(size) ? size.toDouble() : kDefaultSize;
}

FontLibrary::~FontLibrary() = default;

FontLibrary &FontLibrary::shared()
{
    // Allocated and not deleted, so no static destructor tears down a QObject at exit, when the
    // application object may already be gone.
    static FontLibrary *library = new FontLibrary(QDir(Paths::caches()).filePath(QStringLiteral("fonts")));
    return *library;
}

void FontLibrary::publish(void (FontLibrary::*signal)())
{
    // The particular signal goes out first, then the general one. Callers must have stored the new
    // value already, as slots connected directly run inside these emits.
    emit(this->*signal)();
    emit changed();
}

void FontLibrary::setSample(const QString &sample)
{
    Settings::setValue(kSampleKey, sample);
    if (sample == m_sample)
        return;
    m_sample = sample;
    publish(&FontLibrary::sampleChanged);
}

void FontLibrary::setSize(double size)
{
    // Saved before the comparison: with nothing stored yet, choosing the default 34 changes no
    // member and sends no signal, but the choice is still recorded.
    Settings::setValue(kSizeKey, size);
    if (size == m_size)
        return;
    m_size = size;
    publish(&FontLibrary::sizeChanged);
}

void FontLibrary::setSource(const QString &source)
{
    if (source == m_source)
        return;
    m_source = source;
    publish(&FontLibrary::sourceChanged);
}

void FontLibrary::setCategory(const QString &category)
{
    if (category == m_category)
        return;
    m_category = category;
    publish(&FontLibrary::categoryChanged);
}

void FontLibrary::setFaces(QList<Face> faces)
{
    // No comparison with the old list, so listeners are told even when an equal list is set.
    m_faces = std::move(faces);
    publish(&FontLibrary::facesChanged);
}

void FontLibrary::setLoadingGoogle(bool loading)
{
    if (loading == m_loadingGoogle)
        return;
    m_loadingGoogle = loading;
    publish(&FontLibrary::loadingGoogleChanged);
}

void FontLibrary::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    publish(&FontLibrary::problemChanged);
}

void FontLibrary::addInstalled(const QString &family)
{
    // Lower-cased like the names start() collects, since drawName() looks families up in lower
    // case.
    m_installed.insert(family.toLower());
    publish(&FontLibrary::installedChanged);
}

void FontLibrary::start()
{
    if (m_started)
        return;
    m_started = true;
    QDir().mkpath(m_dir);
    // A running session's fontconfig reads the user's font folder itself; the one inside a
    // test home only this process knows of.
    if (Paths::home())
        UserFonts::addFolder(UserFonts::folder());
    QList<Face> mac = macFaces();
    QSet<QString> names;
    for (const Face &face : mac)
        names.insert(face.family.toLower());
    // The installed names are set before the faces, so a view redrawing on facesChanged already
    // finds them in step. They are collected above because the list is moved away below.
    m_installed = names;
    publish(&FontLibrary::installedChanged);
    setFaces(std::move(mac));
    // The returned task isn't awaited: a QCoro task starts running at the call and goes on after
    // its handle is dropped.
    loadGoogle();
}

QString FontLibrary::category(const QString &family, bool fixedPitch, int familyClass, bool serifShapes)
{
    // The tests run from strongest to weakest: pitch, table class, name, letter shapes. A
    // fixed-pitch font is "Monospace" even when its class says serif.
    if (fixedPitch)
        return QStringLiteral("Monospace");
    switch (familyClass) {
    case 9: // ornamentals
    case 12: // symbolic
        return QStringLiteral("Display");
    case 10: // scripts
        return QStringLiteral("Handwriting");
    case 1: case 2: case 3: case 4: case 5: case 7: // the serif classes
        return QStringLiteral("Serif");
    default:
        break;
    }
    // Reached with class 0, 8 or another one not listed above. The name outranks class 8, so a
    // "Serif" in it still decides, but "sans" blocks that: "Noto Sans Serif" ends as "Sans Serif".
    const QString name = family.toLower();
    if (name.contains(u"serif") && !name.contains(u"sans"))
        return QStringLiteral("Serif");
    // Many free families leave their class unset (C059, DejaVu Math TeX Gyre): their shapes
    // tell, unless they call themselves sans.
    if (familyClass != kSansSerifClass && serifShapes && !name.contains(u"sans"))
        return QStringLiteral("Serif");
    return QStringLiteral("Sans Serif");
}

bool FontLibrary::serifShapes(const QRawFont &raw)
{
    const QByteArray os2 = raw.fontTable("OS/2");
    // The size test covers both bytes read here, offsets 32 and 33. A style of 0 or 1, or another
    // family kind, falls through to measuring the letter.
    if (os2.size() > kPanoseOffset + 1 && quint8(os2.at(kPanoseOffset)) == kPanoseLatinText) {
        const int serif = quint8(os2.at(kPanoseOffset + 1));
        if (serif >= kPanoseFirstSerif && serif <= kPanoseLastSerif)
            return true;
        if (serif > kPanoseLastSerif)
            return false;
    }
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("I"));
    // Glyph 0 is the font's "missing character" box, whose shape says nothing about its letters.
    if (glyphs.isEmpty() || glyphs.first() == 0)
        return false;
    const QPainterPath glyph = raw.pathForGlyph(glyphs.first());
    const QRectF box = glyph.boundingRect();
    if (box.isEmpty())
        return false;
    // The ink's width in a thin band across the glyph at a height (0 at the top, 1 at the foot).
    const auto widthAt = [&glyph, &box](double at) {
        // The band reaches one unit past the glyph on both sides, so only its height cuts the ink.
        // At 0.5 it covers 50 to 52 percent of the way down, at 0.96 it covers 96 to 98 percent,
        // just above the foot.
        QPainterPath band;
        band.addRect(QRectF(box.left() - 1, box.top() + box.height() * at, box.width() + 2, box.height() * 0.02));
        return glyph.intersected(band).boundingRect().width();
    };
    const double stem = widthAt(0.5);
    // With a stem 2 units wide the foot must be wider than 3.2 to count as serifs; a plain bar
    // measures the same at both heights. The test for 0 rules out a glyph with no ink at its
    // middle.
    return stem > 0 && widthAt(0.96) > 1.6 * stem;
}

QString FontLibrary::familyName(const QString &listed)
{
    // Qt names the foundry last, in brackets; the foundry itself may end in a blank ("URW ").
    if (!listed.endsWith(u']'))
        return listed;
    const qsizetype open = listed.lastIndexOf(QStringLiteral(" ["));
    // Without a " [" or with nothing before it, the bracket isn't a foundry suffix and the name
    // stays whole.
    if (open <= 0)
        return listed;
    const QString family = listed.left(open).trimmed();
    return family.isEmpty() ? listed : family;
}

QList<FontLibrary::Face> FontLibrary::gathered(const QList<Listed> &listed)
{
    QList<Face> faces;
    // Family name to index in `faces`; `told` holds the indexes whose kind came from a font table.
    // Indexes stay valid while the list grows, where pointers into it might not.
    QHash<QString, qsizetype> at;
    QSet<qsizetype> told;
    for (const Listed &each : listed) {
        const QString family = familyName(each.face.family);
        const auto found = at.constFind(family);
        if (found == at.constEnd()) {
            at.insert(family, faces.size());
            if (each.toldClass)
                told.insert(faces.size());
            Face face = each.face;
            face.family = family;
            face.styles.removeDuplicates();
            faces << face;
            continue;
        }
        Face &face = faces[*found];
        for (const QString &style : each.face.styles) {
            if (!face.styles.contains(style))
                face.styles << style;
        }
        face.arabic = face.arabic || each.face.arabic;
        // A Type 1 copy carries no class; the OpenType copy of the same family does.
        if (each.toldClass && !told.contains(*found)) {
            told.insert(*found);
            face.category = each.face.category;
        }
    }
    return faces;
}

QList<FontLibrary::Face> FontLibrary::macFaces()
{
    QList<Listed> listed;
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        // On macOS a leading dot marks the system's private families, which aren't meant to be
        // picked by name.
        if (family.startsWith(u'.'))
            continue;
        Listed entry;
        Face &face = entry.face;
        face.family = family;
        face.source = QStringLiteral("mac");
        face.styles = QFontDatabase::styles(family);
        // Stands when no raw font can be had, and such an entry keeps toldClass false, so another
        // listing of the family can still correct it.
        face.category = QStringLiteral("Sans Serif");
        QFont font(family);
        font.setPointSize(12);
        const QRawFont raw = face.styles.isEmpty() ? QRawFont() : QRawFont::fromFont(font);
        if (raw.isValid()) {
            const QByteArray os2 = raw.fontTable("OS/2");
            entry.toldClass = os2.size() > kFamilyClassOffset;
            // Only the high byte is read, which holds the class; the subclass in the byte after it
            // isn't needed. 0 means that no class was told.
            const int familyClass = entry.toldClass ? quint8(os2.at(kFamilyClassOffset)) : 0;
            // The kind is judged by the bare name, so a foundry's name can't sway the "serif" and
            // "sans" tests, while the font database is asked with the name it listed.
            face.category = category(familyName(family), QFontDatabase::isFixedPitch(family), familyClass, serifShapes(raw));
            // The letters alef and beh; a font must have both to count as Arabic.
            face.arabic = raw.supportsCharacter(char32_t(0x0627)) && raw.supportsCharacter(char32_t(0x0628));
        }
        listed << entry;
    }
    return gathered(listed);
}

QList<FontLibrary::Face> FontLibrary::shown(const QString &words) const
{
    const QString wanted = Text::trimSpacesTabs(words).toLower();
    const bool arabic = m_category == u"Arabic";
    QList<Face> result;
    for (const Face &face : m_faces) {
        if (!m_source.isEmpty() && m_source != face.source)
            continue;
        // "Arabic" is a flag beside the kind, not a kind: a "Serif" face with the flag set is
        // shown under both "Serif" and "Arabic".
        if (!m_category.isEmpty() && (arabic ? !face.arabic : m_category != face.category))
            continue;
        if (!wanted.isEmpty() && !face.family.toLower().contains(wanted) && !face.designers.toLower().contains(wanted))
            continue;
        result << face;
    }
    return result;
}

std::optional<QString> FontLibrary::drawName(const Face &face) const
{
    // Local and installed families are drawn under their own name; any other has to wait for
    // registerPreview() to store one.
    if (face.source == u"mac" || m_installed.contains(face.family.toLower()))
        return face.family;
    const auto found = m_ready.constFind(face.family);
    if (found == m_ready.constEnd())
        return std::nullopt;
    return *found;
}

QCoro::Task<std::pair<int, QByteArray>> FontLibrary::fetchBounded(QNetworkAccessManager *via, QNetworkRequest request,
                                                                  qint64 maxBytes, CancelToken cancel)
{
    // A token that is already raised ends the call before any request is sent.
    cancel.check();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(via->get(request));
    QNetworkReply *raw = reply.get();
    // Aborting finishes the reply, which is what wakes the read below.
    cancel.whenRaised(raw, [raw] { raw->abort(); });
    // A font file may take as long as a full picture; the catalogue is bounded the same way.
    auto reading = Bounded::read(raw, Bounded::Limit{maxBytes, Bounded::kPicture.deadline, false});
    Bounded::Body body = co_await reading;
    // Comes before the body is judged, because an aborted read would otherwise be reported as a
    // transport failure instead of a cancellation.
    cancel.check();
    if (body.cut)
        throw Net::Error(Net::Error::Kind::transport,
                         QStringLiteral("the answer was larger than %1 MB").arg(maxBytes / (1024 * 1024.0), 0, 'g', 3));
    if (body.late)
        throw Net::Error(Net::Error::Kind::transport, QStringLiteral("the answer took too long"),
                         QNetworkReply::OperationCanceledError);
    // Only an HTTP answer carries a status. Without one, the reply's own error explains why, if it
    // has one. Error statuses such as 404 are returned like the rest, and the caller decides what
    // they mean.
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (raw->error() != QNetworkReply::NoError)
            throw Net::Error(Net::Error::Kind::transport, Net::transportText(raw->error(), raw->errorString()), raw->error());
        throw Net::Error(Net::Error::Kind::badServerResponse, QStringLiteral("the server's answer was not HTTP"));
    }
    co_return std::pair<int, QByteArray>(status.toInt(), std::move(body.bytes));
}

std::optional<QNetworkRequest> FontLibrary::request(const QString &address, int timeoutMs)
{
    const QString text = Net::prepared(address);
    const QUrl url(text);
    if (!url.isValid() || !url.scheme().startsWith(QStringLiteral("http")))
        return std::nullopt;
    QNetworkRequest request(url);
    // Limits how long the transfer may stall without progress, not its whole length;
    // fetchBounded() sets the overall deadline.
    request.setTransferTimeout(timeoutMs);
    return request;
}

QCoro::Task<QByteArray> FontLibrary::download(QString address, qint64 maxBytes, CancelToken cancel)
{
    std::optional<QNetworkRequest> get = request(address, kDownloadTimeoutMs);
    if (!get)
        throw Net::Error(Net::Error::Kind::badAddress, QStringLiteral("bad address: %1").arg(address));
    get->setRawHeader("Accept", kAccept);
    auto [status, body] = co_await fetchBounded(Net::session(), *get, maxBytes, cancel);
    // Unlike files(), this rejects a status outside 200 to 299, so an error page's body isn't
    // handed on as a font.
    if (status < 200 || status > 299)
        throw Net::Failure(status);
    co_return body;
}

QString FontLibrary::catalogueAddress()
{
    return Settings::value(QString::fromLatin1(kCatalogueKey), QStringLiteral("https://fonts.google.com/metadata/fonts")).toString();
}

QString FontLibrary::stylesEndpoint()
{
    return Settings::value(QString::fromLatin1(kStylesKey), QStringLiteral("https://fonts.googleapis.com/css2")).toString();
}

QString FontLibrary::siteAddress()
{
    return Settings::value(QString::fromLatin1(kSiteKey), QStringLiteral("https://fonts.google.com")).toString();
}

QStringList FontLibrary::catalogueHosts()
{
    QStringList hosts;
    for (const QString &address : {catalogueAddress(), stylesEndpoint(), siteAddress()}) {
        const QUrl url(address);
        // An address set to plain http adds no host, as filePairs() follows https only. Lower case
        // matches the comparison made there.
        if (url.scheme() == u"https" && !url.host().isEmpty())
            hosts << url.host().toLower();
    }
    // This setting is a bare host name and not an address, so it isn't parsed. With the fallbacks
    // the catalogue and the site share a host, and the four entries come down to three.
    hosts << Settings::value(QString::fromLatin1(kFilesHostKey), QStringLiteral("fonts.gstatic.com")).toString().toLower();
    hosts.removeDuplicates();
    return hosts;
}

QString FontLibrary::cacheFile() const
{
    return QDir(m_dir).filePath(QStringLiteral("google-fonts.json"));
}
