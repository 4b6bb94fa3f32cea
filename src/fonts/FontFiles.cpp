// Catalogue font files: which files serve a family (the catalogue's style sheet), one of them
// fetched and registered for a preview, and all of them installed into the user's font folder.
#include "fonts/FontLibrary.h"

#include "platform/UserFonts.h"
#include "runtime/Net.h"
#include "runtime/Notices.h"
#include "runtime/Web.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <string>

namespace {
// Google's style service chooses the font format by the User-Agent. An agent it doesn't take for a
// modern browser gets plain TrueType files, which the .ttf names used below count on.
const QByteArray kStylesAgent = "Mirvo Media/1.5 (Mac font preview)";

struct StylePair {
    int italic = 0;
    int weight = 400;
};

// The digits are gathered from anywhere in the key and a closing "i" means italic: "700i" gives
// italic 1, weight 700. A key without digits, such as "i", fails toInt() and keeps the default
// weight 400.
StylePair stylePair(const QString &key)
{
    StylePair pair;
    pair.italic = key.endsWith(u'i') ? 1 : 0;
    QString digits;
    for (QChar c : key) {
        if (c.isDigit())
            digits += c;
    }
    bool ok = false;
    const int weight = digits.toInt(&ok);
    if (ok)
        pair.weight = weight;
    return pair;
}

// Writes the bytes whole in place of any file of that name; false when they couldn't be.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only at commit(). A failed open or
    // a short write stops before that, so a font already at the path stays as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

// A step of an install that failed on this side of the network.
class InstallError final : public std::exception
{
public:
    explicit InstallError(const QString &text)
        : m_what(text.toStdString())
    {
    }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    // Owned here because what() hands out a pointer into it, which has to last as long as the
    // exception does.
    std::string m_what;
};

QString failureLine(const QString &family, const QString &description)
{
    return family + QStringLiteral(" couldn't be installed (") + description + QStringLiteral(").");
}
} // namespace

QString FontLibrary::stylesAddress(const QString &family, const QStringList &styles)
{
    QList<StylePair> pairs;
    for (const QString &key : styles)
        pairs << stylePair(key);
    // The css2 service wants its tuples in ascending order, upright before italic and then by
    // weight, while the styles arrive in whatever order the caller has them.
    std::stable_sort(pairs.begin(), pairs.end(), [](const StylePair &a, const StylePair &b) {
        return a.italic != b.italic ? a.italic < b.italic : a.weight < b.weight;
    });
    // One italic puts the whole list into the two-axis form: "700i" and "400" become
    // ":ital,wght@0,400;1,700", while "700" and "400" alone become ":wght@400;700".
    const bool italic = std::any_of(pairs.begin(), pairs.end(), [](const StylePair &pair) { return pair.italic == 1; });
    QStringList parts;
    for (const StylePair &pair : pairs)
        parts << (italic ? QStringLiteral("%1,%2").arg(pair.italic).arg(pair.weight) : QString::number(pair.weight));
    const QString list = (italic ? QStringLiteral(":ital,wght@") : QStringLiteral(":wght@")) + parts.join(u';');
    QString name = family;
    name.replace(u' ', u'+');
    return stylesEndpoint() + QStringLiteral("?family=") + name + list;
}

QList<FontLibrary::FilePair> FontLibrary::filePairs(const QString &css)
{
    static const QRegularExpression kWeight(QStringLiteral(R"(font-weight: (\d+))"));
    static const QRegularExpression kUrl(QStringLiteral(R"(url\(([^)]+)\))"));
    const QStringList hosts = catalogueHosts();
    QList<FilePair> pairs;
    const QStringList blocks = css.split(QStringLiteral("@font-face"));
    // Piece 0 is whatever stands before the first @font-face, so the blocks start at 1; a sheet
    // without any gives an empty list.
    for (qsizetype i = 1; i < blocks.size(); ++i) {
        const QString &block = blocks.at(i);
        const bool italic = block.contains(QStringLiteral("font-style: italic"));
        QString weight = QStringLiteral("400");
        if (const QRegularExpressionMatch match = kWeight.match(block); match.hasMatch())
            weight = match.captured(1);
        const QRegularExpressionMatch url = kUrl.match(block);
        if (!url.hasMatch())
            continue;
        // Takes "url(" off the front and ")" off the end of the first match in the block.
        const QString address = url.captured(0).mid(4).chopped(1);
        // A style sheet only ever sends us on to the catalogue's own secure hosts.
        const QUrl target(address);
        if (target.scheme() != u"https" || !hosts.contains(target.host().toLower()))
            continue;
        pairs << FilePair(weight + (italic ? QStringLiteral("i") : QString()), address);
    }
    return pairs;
}

QCoro::Task<QList<FontLibrary::FilePair>> FontLibrary::files(QString family, QStringList styles, CancelToken cancel)
{
    std::optional<QNetworkRequest> get = request(stylesAddress(family, styles), kStylesTimeoutMs);
    if (!get)
        throw Net::Error(Net::Error::Kind::badAddress, QStringLiteral("bad address for %1").arg(family));
    get->setRawHeader("User-Agent", kStylesAgent);
    // Through the platform's session, not the picture session: the style sheet is asked with
    // our agent and nothing of that session's (its language, its refusal of any cache).
    const auto answer = co_await fetchBounded(Net::plainSession(), *get, kMaxStylesBytes, cancel);
    // The status isn't looked at: an error page without @font-face blocks reads as an empty list,
    // which callers take as "no files" and not as a failure.
    co_return filePairs(QString::fromUtf8(answer.second));
}

QString FontLibrary::previewStyle(const QStringList &styles)
{
    if (styles.contains(QStringLiteral("400")))
        return QStringLiteral("400");
    // Without a "400" the list's own order decides: "300i", "500", "700" gives "500".
    for (const QString &style : styles) {
        if (!style.endsWith(u'i'))
            return style;
    }
    return QStringLiteral("400");
}

QString FontLibrary::previewFile(const QString &family) const
{
    return QDir(m_dir).filePath(Web::safeName(family, QStringLiteral("font")) + QStringLiteral(".ttf"));
}

QString FontLibrary::fileBase(const QString &family)
{
    // Blanks, dots and slashes are dropped, so the result stays a single file name: "Open Sans"
    // becomes "OpenSans". Letters of any script are kept.
    QString base;
    for (QChar c : family) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            base += c;
    }
    return base.isEmpty() ? QStringLiteral("font") : base;
}

QString FontLibrary::specimenAddress(const QString &family)
{
    QString name = family;
    name.replace(u' ', u'+');
    const QString address = siteAddress() + QStringLiteral("/specimen/") + name;
    const QUrl url(address);
    // The QUrl only tests the address; what is returned is the text as built.
    return url.isValid() && url.scheme().startsWith(QStringLiteral("http")) ? address : QString();
}

bool FontLibrary::registerPreview(const QString &family, const QString &path)
{
    QFile file(path);
    // Checked again even though prepare() checks what it downloads, because the file may have been
    // left by an earlier run.
    if (!file.open(QIODevice::ReadOnly) || !UserFonts::isFont(file.read(kMaxFontBytes)))
        return false;
    const QStringList families = UserFonts::add(path);
    if (families.isEmpty())
        return false;
    // The font's own family name can differ from the catalogue's, so it is stored under the
    // catalogue name for drawName() to find.
    m_ready.insert(family, families.first());
    publish(&FontLibrary::readyChanged);
    return true;
}

QCoro::Task<> FontLibrary::prepare(Face face, CancelToken cancel)
{
    if (face.source != u"google" || drawName(face) || m_fetching.contains(face.family))
        co_return;
    // Marked before the first suspension, so a second call for the same family, made while this
    // one waits on the network, returns at once. Past this point the mark has to be taken off
    // again, or the family could not be prepared later.
    m_fetching.insert(face.family);
    // The library may be destroyed while the coroutine is suspended, so this pointer is tested
    // after a wait before any member is touched.
    QPointer<FontLibrary> self(this);
    const QString path = previewFile(face.family);
    bool have = QFileInfo::exists(path);
    // A file kept from an earlier run spares both requests. When a request or the write fails,
    // `have` stays false and no problem line is set; the family simply isn't ready and a later
    // call may try again.
    if (!have) {
        try {
            // GCC 12 can't keep a braced list alive across a suspension, so the list is named.
            const QStringList one{previewStyle(face.styles)};
            const QList<FilePair> pairs = co_await files(face.family, one, cancel);
            if (self && !pairs.isEmpty()) {
                const QByteArray bytes = co_await download(pairs.first().second, kMaxFontBytes, cancel);
                // Only a whole font is kept: anything else would be read again by every later run.
                if (self && UserFonts::isFont(bytes))
                    have = writeWhole(path, bytes);
            }
        } catch (const std::exception &) {
        }
    }
    if (!self)
        co_return;
    if (have)
        registerPreview(face.family, path);
    m_fetching.remove(face.family);
}

QCoro::Task<qsizetype> FontLibrary::installFiles(Face face)
{
    // An empty list would leave the style-sheet address without any weight, so regular is asked
    // for.
    const QStringList styles = face.styles.isEmpty() ? QStringList{QStringLiteral("400")} : face.styles;
    const QList<FilePair> pairs = co_await files(face.family, styles);
    // Not an error here: install() turns the 0 into its own message.
    if (pairs.isEmpty())
        co_return 0;
    const QString folder = UserFonts::folder();
    if (!QDir().mkpath(folder))
        throw InstallError(QStringLiteral("the folder %1 couldn't be made").arg(folder));
    const QString base = fileBase(face.family);
    QStringList written;
    for (const FilePair &pair : pairs) {
        const QByteArray bytes = co_await download(pair.second, kMaxFontBytes);
        if (!UserFonts::isFont(bytes))
            throw InstallError(QStringLiteral("the file for %1 is not a font").arg(pair.first));
        // "Open Sans" in style "700i" is written as "OpenSans-700i.ttf"; installing again replaces
        // that file.
        const QString path = QDir(folder).filePath(base + u'-' + pair.first + QStringLiteral(".ttf"));
        QString error;
        if (!writeWhole(path, bytes, &error))
            throw InstallError(error);
        written << path;
    }
    // Other programs learn of the files through fontconfig's cache; this one registers them.
    UserFonts::refresh(folder);
    // Registration waits until the whole set is written, so a throw in the loop above registers
    // none of it.
    for (const QString &path : std::as_const(written))
        UserFonts::add(path);
    co_return pairs.size();
}

QCoro::Task<> FontLibrary::install(Face face)
{
    QPointer<FontLibrary> self(this);
    // Clears the line of an earlier attempt. It also lets the same failure show twice, since
    // setProblem() ignores a text equal to the current one.
    setProblem(std::nullopt);
    qsizetype count = 0;
    // The error is turned into text while the exception is still alive, but shown only after the
    // check that the library still exists.
    std::optional<QString> failure;
    try {
        count = co_await installFiles(face);
    } catch (const std::exception &error) {
        failure = failureLine(face.family, Net::describe(error));
    }
    // With the library gone the files stay installed; only the messages are dropped.
    if (!self)
        co_return;
    if (failure) {
        setProblem(failure);
        co_return;
    }
    if (count == 0) {
        setProblem(QStringLiteral("Google gave no files for ") + face.family + u'.');
        co_return;
    }
    // From here drawName() answers with the family's own name, ahead of any preview font
    // registered for it.
    addInstalled(face.family);
    Notices::shared().setNotice(QStringLiteral("Installed %1 (%2 style%3): every app can use it now (some after they're reopened).")
                                    .arg(face.family)
                                    .arg(count)
                                    .arg(count == 1 ? QString() : QStringLiteral("s")));
}
