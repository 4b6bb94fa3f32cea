/*
 * Builds a cookie list from two layers: a snapshot read from the profile's SQLite cookie file, and
 * the changes the store has signalled since watch(). The snapshot is taken on the first call of
 * cookies() and kept; added() and removed() only write to the change layer, then emit changed().
 * Both layers share the key made by identity(), which lets a change replace or hide the snapshot's
 * entry.
 */
#include "platform/CookieMirror.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <sqlite3.h>

#include <memory>

namespace {
// The web engine counts cookie expiry in microseconds from 1601-01-01 UTC.
constexpr qint64 kEpochGapMs = 11644473600000LL;
constexpr int kBusyMs = 2000;

struct CloseDatabase {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct FinishStatement {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

QString text(sqlite3_stmt *statement, int column)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    // The length is asked for after the text, so it counts the UTF-8 bytes just fetched; a NULL
    // column gives a null string.
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column)) : QString();
}
} // namespace

CookieMirror &CookieMirror::shared()
{
    static CookieMirror *instance = new CookieMirror;
    return *instance;
}

void CookieMirror::watch(QWebEngineProfile *profile)
{
    QWebEngineCookieStore *store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &CookieMirror::added);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &CookieMirror::removed);
    // Must be set before the first cookies() call, which reads from this folder only once.
    m_folder = profile->persistentStoragePath();
}

QList<QNetworkCookie> CookieMirror::cookies()
{
    // Being set, even to an empty hash, marks the read as done.
    if (!m_disk) {
        // Read once: whatever the file has that changed since is in m_changes, which wins.
        m_disk.emplace();
        // Newer web engines keep the file in a folder of its own.
        const QDir folder(m_folder);
        QString file = folder.filePath(QStringLiteral("Cookies"));
        if (!QFileInfo::exists(file))
            file = folder.filePath(QStringLiteral("Network/Cookies"));
        for (const QNetworkCookie &cookie : readFile(file))
            m_disk->insert(identity(cookie), cookie);
    }
    QHash<QString, QNetworkCookie> all = *m_disk;
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it) {
        if (it.value())
            all.insert(it.key(), *it.value());
        else
            all.remove(it.key());
    }
    return all.values();
}

QList<QNetworkCookie> CookieMirror::readFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    sqlite3 *opened = nullptr;
    const int status = sqlite3_open_v2(path.toUtf8().constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // Owned before the status is checked, because SQLite usually hands back a handle to close even
    // when opening fails.
    const std::unique_ptr<sqlite3, CloseDatabase> db(opened);
    if (status != SQLITE_OK)
        return {};
    sqlite3_busy_timeout(db.get(), kBusyMs);
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT host_key, name, value, path, expires_utc FROM cookies", -1, &prepared,
                           nullptr)
        != SQLITE_OK)
        return {};
    // Declared after db so that it is finalized first; sqlite3_close refuses while a statement is
    // open.
    const std::unique_ptr<sqlite3_stmt, FinishStatement> statement(prepared);
    QList<QNetworkCookie> cookies;
    // An expires_utc of 13344473600000000 becomes 13344473600000 ms, less the gap 1700000000000
    // ms, which falls in November 2023.
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        QNetworkCookie cookie(text(statement.get(), 1).toUtf8(), text(statement.get(), 2).toUtf8());
        cookie.setDomain(text(statement.get(), 0));
        cookie.setPath(text(statement.get(), 3));
        // 0 marks a session cookie.
        if (const qint64 expires = sqlite3_column_int64(statement.get(), 4); expires > 0)
            cookie.setExpirationDate(QDateTime::fromMSecsSinceEpoch(expires / 1000 - kEpochGapMs, Qt::UTC));
        cookies.append(cookie);
    }
    return cookies;
}

QString CookieMirror::identity(const QNetworkCookie &cookie)
{
    return QString::fromUtf8(cookie.name()) + u'\n' + cookie.domain() + u'\n' + cookie.path();
}

void CookieMirror::added(const QNetworkCookie &cookie)
{
    m_changes.insert(identity(cookie), cookie);
    Q_EMIT changed();
}

void CookieMirror::removed(const QNetworkCookie &cookie)
{
    // Stored as an empty value, not erased: cookies() needs the entry to take the cookie out of
    // the snapshot.
    m_changes.insert(identity(cookie), std::nullopt);
    Q_EMIT changed();
}
