#pragma once

#include "runtime/Bounded.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class Hit;
class PlayerWebView;
class QNetworkReply;

// Saves the video of a free-licence site into the Downloads folder: its file is fetched
// through the application's HTTP session with the web profile's cookies and the referrer the
// page would send, streamed into a file reserved under the result's name. Every step reaches
// the caller as a one-line text; the flag is true for the last one of a save.
class VideoSaver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoSaver)
public:
    using Report = std::function<void(const QString &text, bool last)>;

    // The result's page lies on one of the free-licence sites (or a sub-domain of one).
    [[nodiscard]] static bool freeToSave(const Hit &hit);
    // The address to download: the result's own file, else the file the player plays unless
    // it is a streaming manifest; "" when there is none.
    [[nodiscard]] static QString file(const Hit &hit, const PlayerWebView *player);
    // Starts saving; the saver looks after itself until its last message. A file larger than
    // `limit`'s bytes, or still coming at its deadline, is given up and removed. Main thread.
    static void save(Hit *hit, PlayerWebView *player, Report report, Bounded::Limit limit = Bounded::kVideo);
    // The progress line after `received` of `total` bytes, in whole percentages from 1 to 99
    // (the end is the last message's to tell); "" under one percent, at the end and for an
    // unknown total.
    [[nodiscard]] static QString progressText(qint64 received, qint64 total);

    static constexpr int kTimeoutMs = 60'000;
    // How far the network reads ahead of what the saver has taken.
    static constexpr qint64 kReadAhead = 1024 * 1024;

private:
    VideoSaver(Hit *hit, Report report, Bounded::Limit limit);
    void start(const QUrl &address, const QString &referrer);
    void headers();
    void finished();
    void progress(qint64 received, qint64 total);
    void abort();
    // Writes what has arrived, giving up once the file would pass the limit.
    void take();
    // Ends with the failure's reason, removing the half-written file.
    void fail(const QString &reason);
    void last(const QString &text);
    void drop();

    QPointer<Hit> m_hit;
    QString m_title;
    QString m_site;
    QString m_full;
    Report m_report;
    Bounded::Limit m_limit;
    qint64 m_written = 0;
    // Why the save was given up by us rather than by the site or the network; "" when it wasn't.
    QString m_givenUp;
    QNetworkReply *m_reply = nullptr;
    QFile m_file;
    QString m_dest;
    bool m_silent = false;
    bool m_refused = false;
    bool m_done = false;
    QString m_progress; // the last progress line, said once
};
