#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

class Hit;
class KeptScores;
class NsfwPage;

// The explicit-content check of shown results, and the veil drawn over the ones it flags.
// The classifier is the open NSFW model run in a hidden page (NsfwPage), loaded once, on
// first use, from the files the install step put beside the application; pictures are
// scored one at a time, in the order asked. The scores of this machine's files are kept
// across starts (KeptScores), so a second start asks the classifier only about files it
// hasn't seen as they are now, and starts no page when there are none. Main thread;
// preparing a picture for the classifier runs on the check's own single thread.
class SensitiveCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SensitiveCheck)

public:
    static constexpr float kThreshold = 0.8f;
    // Sigma of the veil as a fraction of the picture's longer side.
    static constexpr double kSigmaDivisor = 14.0;
    // The classifier looks at 224 pixels; a larger copy only costs time on the way there.
    static constexpr int kScoreSide = 448;
    // Scores remembered by picture; past this many they are all forgotten at once.
    static constexpr qsizetype kScoresKept = 20'000;
    static const QString kMissingLine;
    static const QString kQueueName;

    // A picture as the check hands it to the classifier's page: reduced to kScoreSide at most,
    // in the pixels the page reads. Any thread.
    [[nodiscard]] static QImage prepared(const QImage &picture);

    // The "NSFW" confidence of a picture, 0 to 1; none when the classifier can't say.
    using Scorer = std::function<QCoro::Task<std::optional<float>>(QImage)>;

    static SensitiveCheck &shared();

    // Scores the picture of a result whose sensitivity is still unknown and stores whether
    // the score reaches threshold(); a result found sensitive tells the search model. No
    // score, no change, so the next draw of the result tries again. A picture scored before
    // (the same image, as the thumbnail loader keeps it) takes its remembered score, and the
    // picture of a file of this machine the score kept for the file as it is now.
    QCoro::Task<> check(QPointer<Hit> hit, QImage picture);

    // A picture of the result is on its way to check(): unless a kept score will answer for it
    // (or the result needs no check), the classifier starts loading now, while the picture
    // is fetched, instead of once it has come.
    void expect(QPointer<Hit> hit);

    // The classifier's confidence that the picture is explicit; none without a classifier.
    QCoro::Task<std::optional<float>> score(QImage picture);

    // Replaces the classifier (tests); none puts the page classifier back.
    void setScorer(Scorer scorer);
    [[nodiscard]] bool hasScorer() const { return bool(m_scorer); }

    // Where the classifier's files are looked for; tests point it at a folder of their own.
    // Must be set before the first score.
    void setModelFolder(std::optional<QString> folder);
    // The folder in use: the one set, else the installed one beside the application, else
    // third_party/nsfw of the source tree the application was built in; "" when none holds
    // the files.
    [[nodiscard]] QString modelFolder() const;
    // Where the scores of this machine's files are kept: the caches folder's
    // KeptScores::kFileName unless set (tests). Setting it puts a new store in use; the one
    // before writes what it holds first.
    void setScoresFile(std::optional<QString> file);

    // Loading has been tried (it is tried once per run).
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool hasModel() const { return m_model != nullptr; }

    // MVI_SENSITIVE_AT when all of it reads as one number, else 0.8; worked out once.
    [[nodiscard]] static float threshold();
    // The threshold a text names: a whole number as strtof reads it in the C locale, with
    // nothing before or after it; 0.8 for anything else.
    [[nodiscard]] static float thresholdOf(const QByteArray &text);

    // A Gaussian-blurred copy, sigma = the longer side / 14, edges clamped, same size; null
    // for a null picture. Large pictures are blurred at a reduced size where the blur is
    // still eight pixels wide, which changes the result by a few grey levels at most.
    [[nodiscard]] static QImage blurred(const QImage &picture);
    // The exact separable Gaussian with edges clamped, premultiplied ARGB out.
    [[nodiscard]] static QImage gaussian(const QImage &picture, double sigma);

signals:
    // The model's load ended, with a model or without.
    void loadEnded();

private:
    SensitiveCheck();

    // The model, loaded once for the run; the callers meanwhile wait for that load.
    QCoro::Task<NsfwPage *> load();
    QCoro::Task<NsfwPage *> loadModel();
    static QCoro::Task<> loadFor(QPointer<Hit> hit);
    KeptScores &kept();
    QCoro::Task<std::optional<float>> pageScore(QImage prepared);

    Scorer m_scorer;
    std::optional<QString> m_folder;
    bool m_loaded = false;
    NsfwPage *m_model = nullptr;
    bool m_loading = false;
    QHash<qint64, float> m_scores;
    std::optional<QString> m_scoresFile;
    KeptScores *m_kept = nullptr;
    QThreadPool m_queue;
};
