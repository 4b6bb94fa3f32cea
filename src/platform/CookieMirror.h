#pragma once

#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

#include <optional>

class QWebEngineProfile;

// Every cookie of the shared web profile, for readers that must look at all of them. The web
// engine lists no cookies on demand and reports none of those it loads from disk, only later
// changes; so the mirror starts from the profile's cookie file and lays every change reported
// since the profile was made over it. (The store reports even the changes made through it
// only once the profile has loaded a page.) Main thread only.
class CookieMirror final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CookieMirror)
public:
    static CookieMirror &shared();

    // Follows the profile's cookie store from now on; the web setup calls it as it makes the
    // profile, before any page can change a cookie.
    void watch(QWebEngineProfile *profile);

    // The cookies now, expired ones included: the cookie file as first read, with every
    // change since the profile was made.
    [[nodiscard]] QList<QNetworkCookie> cookies();

    // The cookies stored in a cookie database of the web engine; none when it can't be read.
    [[nodiscard]] static QList<QNetworkCookie> readFile(const QString &path);

Q_SIGNALS:
    // A cookie was added or removed.
    void changed();

private:
    CookieMirror() = default;

    void added(const QNetworkCookie &cookie);
    void removed(const QNetworkCookie &cookie);
    [[nodiscard]] static QString identity(const QNetworkCookie &cookie);

    QString m_folder;
    std::optional<QHash<QString, QNetworkCookie>> m_disk;
    // The last change of each cookie since the profile was made; none for a removal.
    QHash<QString, std::optional<QNetworkCookie>> m_changes;
};
