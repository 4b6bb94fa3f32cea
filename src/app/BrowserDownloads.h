#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

// Takes the downloads that browser pages start and saves them into the user's Downloads
// folder (the test home's when there is one) under a safe name no other file has; when one
// finishes, the results window's notice says so. Downloads of other pages on the same
// profile are left alone. Main thread only.
class BrowserDownloads final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserDownloads)
public:
    static constexpr const char *kDoneNotice = "Downloaded to Downloads.";
    static constexpr const char *kFallbackName = "download";

    static BrowserDownloads &shared();

    // Starts taking the browser's downloads of `profile`; a second call for it does nothing.
    void watch(QWebEngineProfile *profile);

    // The name a site suggests, fit to be a file's name: no folders, no control or format
    // characters, no leading dots; "download" when nothing is left.
    [[nodiscard]] static QString fileName(const QString &suggested);
    // The path for `name` in `folder` that no file has (the name itself, else the name with
    // " 2", " 3", … before its extension), held at once by an empty file so that a download
    // of the same name that starts before this one has written anything takes the next.
    [[nodiscard]] static QString reserve(const QString &folder, const QString &name);

Q_SIGNALS:
    // A download was given its path.
    void started(const QString &path);
    // A download has ended, saved or not.
    void ended(const QString &path, bool saved);

private:
    BrowserDownloads() = default;

    void take(QWebEngineDownloadRequest *download);

    QSet<QWebEngineProfile *> m_watched;
};
