#pragma once

#include "platform/WebPage.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

// The explicit-content classifier in a hidden page of our own: TensorFlow.js and the NSFW
// model of nsfwjs (MobileNetV2), loaded from the files the install step put in one folder.
// The whole picture is stretched to the model's input. Main thread. Pictures may be handed in
// while others are scored: the page classifies them one at a time, in the order asked.
// A page that has scored nothing for a while rests: it gives up its content process, and the
// next picture loads it again before it is scored. A load that fails ends the classifier's
// run: the page is not loaded again.
class NsfwPage final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NsfwPage)

public:
    // The files the folder must hold.
    static const QStringList kFiles;
    // TensorFlow.js's WebAssembly backend: the script, and its binaries with and without the
    // processor's vector instructions. Either binary will do, the first where it runs; without
    // the script or both binaries the model runs on the slower backend in plain script.
    static const QStringList kWasmFiles;
    // The backend the model runs on when the WebAssembly one is there.
    static const QString kWasmBackend;
    // The classes of the model whose confidences together are the "NSFW" confidence.
    static const QStringList kExplicit;
    static constexpr int kLoadSeconds = 120;
    static constexpr int kScoreSeconds = 60;
    // Pictures in the page at once: the one it classifies, and the next, which waits there so
    // the page goes on to it as soon as it has answered, without a round trip between them.
    static constexpr int kInPage = 2;
    // How long the page stays live after its load or its last picture.
    static constexpr std::chrono::milliseconds kRestAfter{30'000};

    // Whether the folder holds every file the page loads.
    [[nodiscard]] static bool complete(const QString &folder);
    // What tells the classifier in the folder from another: the names, sizes and modification
    // times of the files the page loads; the same for no folder. Any thread.
    [[nodiscard]] static QByteArray identity(const QString &folder);
    // The "NSFW" confidence in the classifier's answer (its predictions as JSON: className
    // and probability each): the explicit classes' probabilities summed; none for an answer
    // without predictions.
    [[nodiscard]] static std::optional<float> explicitScore(const QByteArray &answer);

    explicit NsfwPage(QString folder, QObject *parent = nullptr);
    ~NsfwPage() override;

    // Loads the page and the model; the reason when it failed, "" when ready. A load that
    // failed is not tried again: the page gives up its content process, and every later load
    // answers the same reason at once.
    QCoro::Task<QString> load();
    // Why the last load failed; empty while none has.
    [[nodiscard]] const QString &loadProblem() const { return m_loadProblem; }
    // Whether the page rests, its content process given up.
    [[nodiscard]] bool resting() const;
    // Tests shorten the wait before the page rests.
    void setRestAfter(std::chrono::milliseconds after);
    // The TensorFlow.js backend the loaded model runs on ("wasm", or "cpu" without it); empty
    // before the load ended well.
    [[nodiscard]] QString backend() const { return m_backend; }
    // The WebAssembly backend runs its binary with the processor's vector instructions.
    [[nodiscard]] bool simd() const { return m_simd; }
    // The model runs with its batch normalisations folded into the convolutions before them,
    // and its zero paddings into the convolutions after them (the same arithmetic in fewer
    // steps), which the load does when the page reads every layer of the model; a model it
    // can't read runs on TensorFlow.js's layers, in its own steps.
    [[nodiscard]] bool folded() const { return m_folded; }
    // Whether the load may fold the model; on by default (tests compare with the model's own
    // steps). Set before load().
    void setFolding(bool fold) { m_fold = fold; }

    // The picture as the page reads its pixels: 8 bits a channel, not premultiplied, with the
    // colours of see-through pixels as a browser's decoding leaves them. Any thread.
    [[nodiscard]] static QImage prepared(const QImage &picture);
    // The "NSFW" confidence of a picture, handed to the page as its pixels (prepared() first
    // unless it already has that format); none when the page couldn't classify it. Handed in
    // the order asked, once the ones before it are in the page and fewer than kInPage are. A
    // page that rests is loaded again first, once for all the pictures waiting on it; after a
    // load that failed, none at once.
    QCoro::Task<std::optional<float>> score(QImage picture);

signals:
    // A picture went into the page or came out of it: the next one in line may go in.
    void moved();
    // A load of the page ended, well or not.
    void loadEnded();

private:
    using Deadline = std::chrono::steady_clock::time_point;

    QCoro::Task<QString> loadPage();
    QCoro::Task<std::optional<float>> scorePage(QImage picture);
    void rest();
    QCoro::Task<std::optional<QString>> call(QString body, QList<QPair<QString, QJsonValue>> arguments, int seconds);
    // The answer of a started call, looked at until it settles or the deadline passes.
    QCoro::Task<std::optional<QString>> settled(WebPage::Started started, Deadline deadline);

    QString m_folder;
    WebPage *m_page;
    QTimer *m_rest;
    // Loads and scores under way: the page doesn't rest while there are any.
    int m_working = 0;
    // A load is under way; what the last one that ended met (empty when it went well, and
    // then never tried again).
    bool m_loading = false;
    QString m_loadProblem;
    // The model is loaded in the live page.
    bool m_ready = false;
    QString m_backend;
    bool m_simd = false;
    bool m_folded = false;
    bool m_fold = true;
    // Pictures asked for and handed in so far, in the order asked; pictures in the page now.
    quint64 m_asked = 0;
    quint64 m_handed = 0;
    int m_inPage = 0;
};
