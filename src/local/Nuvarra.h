#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QProcess;

// The bridge to Nuvarra, the companion picture-search application: it finds the companion's
// server on this machine (or starts one from the companion's folder and waits for it), hands it
// once per run the folders of our own index, and asks it to search by words or by a picture.
// Everything passes over plain HTTP on 127.0.0.1. Main thread only.
//
// The server is believed only when its listening socket belongs to our own user: another
// user's server could otherwise read our searches and point us at their files. A path it
// answers becomes a result only when it is absolute and names a plain file that is there now
// (links followed), wherever it lies: the companion indexes folders of its own as well as ours.
class Nuvarra final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Nuvarra)

public:
    // One answer of the companion.
    struct Found {
        QString path; // absolute
        double score = 0;
        qint64 w = 0;
        qint64 h = 0;
    };

    struct Setup {
        // The companion's resources: runtime/python3, runtime/.ready and its code in app.
        QString app;
        // Where the companion's own server usually listens.
        quint16 usualPort = kUsualPort;
        // The indexed folders (absolute paths), asked on the main thread.
        std::function<QStringList()> folders;
        // The user ids owning the sockets listening on a loopback port.
        std::function<QList<uint>(quint16)> owners;
        // Hand the companion our folders once per run (never in a test home).
        bool sendsFolders = true;
    };

    static constexpr quint16 kUsualPort = 8484;
    static constexpr quint16 kFallbackPort = 8491;
    static constexpr int kLimit = 3000;

    explicit Nuvarra(Setup setup, QObject *parent = nullptr);
    ~Nuvarra() override;

    // The bridge of the shared index, set up from the settings "nuvarraApp" and "nuvarraPort".
    static Nuvarra &shared();
    // Stops the shared bridge's server when the bridge was ever made (the application's quit).
    static void stopShared();
    // Where the companion keeps its resources unless the settings say otherwise.
    static const QString kDefaultApp;

    // The companion's resources folder (runtime/python3, app), as the setup gave it.
    [[nodiscard]] const QString &app() const { return m_app; }
    // The companion's runtime is there, executable and marked ready. Read afresh each time.
    [[nodiscard]] bool installed() const;
    // The companion's answers to the words, or none when no server answered with a list.
    QCoro::Task<std::optional<QList<Found>>> search(QString words);
    // The companion's answers to a picture, copies first, or none as for search().
    QCoro::Task<std::optional<QList<Found>>> similar(QByteArray bytes);
    // Ends the server this bridge started, if any; a server it found running is left alone.
    void stop();

    // The port of the last server found or started; 0 for none.
    [[nodiscard]] quint16 port() const { return m_port; }
    // The process id of the shell that runs the server we started; 0 for none.
    [[nodiscard]] qint64 serverShell() const;

    // A port the system has free on 127.0.0.1 just now, or kFallbackPort.
    [[nodiscard]] static quint16 freePort();
    // The shell script that runs the server and ends it with us (arguments: our pid, the
    // interpreter, the port).
    [[nodiscard]] static const QString &script();

private:
    struct Request {
        QByteArray method;
        QUrl url;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int timeoutMs = 0;
        qint64 most = 0; // the largest body read
    };
    struct Reply {
        int status = 0;
        QByteArray body;
    };

    [[nodiscard]] static QUrl url(quint16 port);
    [[nodiscard]] static QUrl endpoint(quint16 port, const QString &path, const QString &query = {});
    [[nodiscard]] bool trusted(quint16 port) const;
    // One request to a server we trust; none for a transport failure, an answer that is not
    // HTTP or one larger than the request allows.
    QCoro::Task<std::optional<Reply>> exchange(Request request);
    QCoro::Task<bool> alive(quint16 port);
    QCoro::Task<std::optional<quint16>> server();
    QCoro::Task<> sendFolders();
    QCoro::Task<std::optional<QList<Found>>> results(Request request, bool copiesFirst);
    void end(QProcess *process);

    const QString m_app;
    const quint16 m_usualPort;
    const std::function<QStringList()> m_folders;
    const std::function<QList<uint>(quint16)> m_owners;
    const bool m_sendsFolders;
    QProcess *m_process = nullptr;
    quint16 m_port = 0;
    bool m_foldersSent = false;
};
