#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class Hit;

// The explicit-content check of shown results, and the veil drawn over the ones it flags.
// Main thread; the scoring itself is the scorer's business and may leave the thread.
class SensitiveCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SensitiveCheck)

public:
    static constexpr double kThreshold = 0.8;
    // Sigma of the veil as a fraction of the picture's longer side.
    static constexpr double kSigmaDivisor = 14.0;

    // How likely a picture is explicit, 0 to 1; none when the classifier can't say.
    using Scorer = std::function<QCoro::Task<std::optional<double>>(QImage)>;

    static SensitiveCheck &shared();

    // Scores the picture of a result whose sensitivity is still unknown and stores whether
    // the score reaches threshold(); a result found sensitive tells the search model. No
    // score, no change.
    QCoro::Task<> check(QPointer<Hit> hit, QImage picture);

    // Until a classifier is installed there is no scorer and every check leaves results alone.
    void setScorer(Scorer scorer);
    [[nodiscard]] bool hasScorer() const { return bool(m_scorer); }

    // 0.8, or MVI_SENSITIVE_AT when that reads as a number.
    [[nodiscard]] static double threshold();

    // A Gaussian-blurred copy, sigma = the longer side / 14, edges clamped, same size; null
    // for a null picture. Large pictures are blurred at a reduced size where the blur is
    // still eight pixels wide, which changes the result by a few grey levels at most.
    [[nodiscard]] static QImage blurred(const QImage &picture);
    // The exact separable Gaussian with edges clamped, premultiplied ARGB out.
    [[nodiscard]] static QImage gaussian(const QImage &picture, double sigma);

private:
    SensitiveCheck() = default;

    Scorer m_scorer;
};
