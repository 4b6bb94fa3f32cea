/*
 * Takes over downloads that browser pages start in the watched profiles. Each request passes from
 * the profile's signal to take(), which cleans the suggested name, reserves a path in the saved
 * folder and accepts the download. The started and ended signals then carry that same path, so a
 * listener can match the two.
 */
#include "app/BrowserDownloads.h"

#include "app/BrowserPage.h"
#include "fetch/Actions.h"
#include "model/SearchModel.h"
#include "platform/Paths.h"
#include "runtime/Log.h"
#include "runtime/Web.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace {
// Longer "extensions" are a part of the name, and are shortened with it.
constexpr qsizetype kMaxExtension = 10;

bool isExtension(const QString &text)
{
    static const QRegularExpression kPattern(QStringLiteral("^[A-Za-z0-9]+$"));
    return !text.isEmpty() && text.size() <= kMaxExtension && kPattern.match(text).hasMatch();
}

// Control characters, and format characters such as the right-to-left override that can
// make "gpj.exe" read as "exe.jpg".
QString withoutHidden(const QString &text)
{
    // A hidden character becomes a space instead of vanishing, so the words on either side of it
    // stay apart.
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        kept.append(category == QChar::Other_Control || category == QChar::Other_Format ? QChar(u' ') : c);
    }
    return kept;
}
} // namespace

BrowserDownloads &BrowserDownloads::shared()
{
    static BrowserDownloads *instance = new BrowserDownloads;
    return *instance;
}

void BrowserDownloads::watch(QWebEngineProfile *profile)
{
    // A second connection for the same profile would run take() twice for one download.
    if (!profile || m_watched.contains(profile))
        return;
    m_watched.insert(profile);
    connect(profile, &QWebEngineProfile::downloadRequested, this, &BrowserDownloads::take);
    // The pointer serves only as a key here. Dropping it lets a later profile at the same address
    // be watched.
    connect(profile, &QObject::destroyed, this, [this, profile] { m_watched.remove(profile); });
}

QString BrowserDownloads::fileName(const QString &suggested)
{
    const QString fallback = QString::fromLatin1(kFallbackName);
    // Only the last part of a path-like name: a site names a file, never a folder.
    static const QRegularExpression kSeparators(QStringLiteral(R"([/\\])"));
    QString name = withoutHidden(suggested.section(kSeparators, -1)).trimmed();
    // Leading dots would make a hidden file, and a bare ".." is emptied here.
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "photo.jpg" has its dot at 5 and splits into "photo" and "jpg". In "notes.final version" the
    // space rules out an extension, so the whole name is cleaned as one.
    if (dot > 0 && isExtension(name.mid(dot + 1))) {
        // The base is cleaned apart from its extension, so shortening it can't cut the extension
        // off.
        const QString base = Web::safeName(name.left(dot), QString());
        return (base.isEmpty() ? fallback : base) + u'.' + name.mid(dot + 1);
    }
    return Web::safeName(name, fallback);
}

QString BrowserDownloads::reserve(const QString &folder, const QString &name)
{
    return Actions::reserve(QUrl::fromLocalFile(QDir(folder).filePath(name))).toLocalFile();
}

void BrowserDownloads::take(QWebEngineDownloadRequest *download)
{
    // Engine pages and the picture fetcher share the profile; their downloads are not ours.
    auto *page = qobject_cast<BrowserPage *>(download->page());
    // The cast also gives null for a download without a page. The request is left unaccepted in
    // either case.
    if (!page || download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    const QString folder = Paths::saved();
    QDir().mkpath(folder);
    const QString path = reserve(folder, fileName(download->suggestedFileName()));
    // Folder and name have to be set before accept(), after which Qt ignores changes to them. Both
    // are read back from the reserved path, the one the signals report.
    download->setDownloadDirectory(QFileInfo(path).absolutePath());
    download->setDownloadFileName(QFileInfo(path).fileName());
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, path] {
        if (!download->isFinished())
            return;
        // Cancelled and interrupted downloads count as finished too, so the state tells them from
        // completed ones.
        const bool saved = download->state() == QWebEngineDownloadRequest::DownloadCompleted;
        if (saved) {
            SearchModel::shared().setNotice(QString::fromLatin1(kDoneNotice));
        } else {
            // The name was held for this download only.
            if (QFileInfo(path).size() == 0)
                QFile::remove(path);
            Log::write(QStringLiteral("Browser: a download to ") + path + QStringLiteral(" did not finish: ")
                       + download->interruptReasonString());
        }
        Q_EMIT ended(path, saved);
    });
    download->accept();
    Q_EMIT started(path);
    Q_EMIT page->downloadTaken();
}
