#include "model/SensitiveCheck.h"

#include "fetch/Thumbs.h"
#include "model/KeptScores.h"
#include "model/SearchModel.h"
#include "platform/NsfwPage.h"
#include "platform/Paths.h"
#include "platform/SignalWait.h"
#include "runtime/Hit.h"
#include "runtime/Log.h"
#include "runtime/Pool.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QUrl>
#include <QtMath>

#include <locale.h>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A first load that failed, or a reload after a rest: the run does without the model from now.
void logNoModel(const QString &problem)
{
    Log::write(QStringLiteral("sensitive check: the model didn't load (") + problem + u')');
}

// Below this sigma the blur runs at full size; above it the picture is reduced first.
constexpr double kWorkSigma = 8.0;

std::vector<float> kernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<float> weights(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double weight = std::exp(-(double(i) * i) / (2.0 * sigma * sigma));
        weights[size_t(i + radius)] = float(weight);
        sum += weight;
    }
    for (float &weight : weights)
        weight = float(weight / sum);
    return weights;
}

// The file a result of this machine shows as its picture; none for a result of the web, whose
// address says nothing of whether its picture changed.
std::optional<QString> shownFile(const Hit &hit)
{
    if (Thumbs::of(hit) != Thumbs::Of::thisMachine || (!hit.thumb.isEmpty() && hit.thumb != hit.full))
        return std::nullopt;
    return QUrl(hit.full).toLocalFile();
}

} // namespace

const QString SensitiveCheck::kMissingLine = QStringLiteral("sensitive check: the model isn't in the app");
const QString SensitiveCheck::kQueueName = QStringLiteral("MirvoImages.sensitive");

SensitiveCheck::SensitiveCheck()
    : QObject(QCoreApplication::instance())
{
    m_queue.setMaxThreadCount(1);
    m_queue.setObjectName(kQueueName);
}

SensitiveCheck &SensitiveCheck::shared()
{
    // A child of the application, so that its queue's thread is waited for at the end.
    static auto *check = new SensitiveCheck;
    return *check;
}

void SensitiveCheck::setScorer(Scorer scorer)
{
    m_scorer = std::move(scorer);
    m_scores.clear();
}

void SensitiveCheck::setModelFolder(std::optional<QString> folder)
{
    m_folder = std::move(folder);
    // The kept scores are the classifier's: another one reads them anew.
    setScoresFile(m_scoresFile);
}

void SensitiveCheck::setScoresFile(std::optional<QString> file)
{
    m_scoresFile = std::move(file);
    // Written before it goes.
    delete m_kept;
    m_kept = nullptr;
}

KeptScores &SensitiveCheck::kept()
{
    if (!m_kept) {
        const QString file = m_scoresFile.value_or(QDir(Paths::caches()).filePath(KeptScores::kFileName));
        m_kept = new KeptScores(file, NsfwPage::identity(modelFolder()), this);
    }
    return *m_kept;
}

QString SensitiveCheck::modelFolder() const
{
    if (m_folder)
        return NsfwPage::complete(*m_folder) ? *m_folder : QString();
    const QString here = QCoreApplication::applicationDirPath();
    if (here.isEmpty())
        return {};
    const QString installed = QDir(here).absoluteFilePath(QStringLiteral("../share/mirvo-media/nsfw"));
    if (NsfwPage::complete(installed))
        return QDir::cleanPath(installed);
    // A build folder sits in the source tree; the install step fills third_party/nsfw there.
    QDir dir(here);
    for (int up = 0; up < 4 && dir.cdUp(); ++up) {
        const QString tree = dir.filePath(QStringLiteral("third_party/nsfw"));
        if (NsfwPage::complete(tree))
            return tree;
    }
    return {};
}

float SensitiveCheck::thresholdOf(const QByteArray &text)
{
    if (text.isEmpty())
        return kThreshold;
    const char first = text.front();
    if (first == '\0' || first == ' ' || (first >= '\t' && first <= '\r'))
        return kThreshold;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray terminated = text; // a QByteArray always ends in NUL
    char *end = nullptr;
    const float value = strtof_l(terminated.constData(), &end, cLocale);
    if (end != terminated.constData() + terminated.size() || end == terminated.constData())
        return kThreshold;
    return value;
}

float SensitiveCheck::threshold()
{
    static const float value = thresholdOf(qgetenv("MVI_SENSITIVE_AT"));
    return value;
}

QCoro::Task<> SensitiveCheck::check(QPointer<Hit> hit, QImage picture)
{
    if (!hit || hit->sensitive().has_value() || picture.isNull())
        co_return;
    // The same picture (the thumbnail loader hands out one image per address) gets the same
    // score: a new search of the same results asks the classifier nothing again.
    SensitiveCheck &check = SensitiveCheck::shared();
    const qint64 key = picture.cacheKey();
    std::optional<float> score;
    if (const auto known = check.m_scores.constFind(key); known != check.m_scores.constEnd()) {
        score = *known;
    } else {
        // A file of this machine scored as it is now, in this run or an earlier one, takes that
        // score: a second start asks the classifier only about what changed.
        std::optional<KeptScores::Key> file;
        if (const std::optional<QString> path = shownFile(*hit)) {
            auto finding = check.kept().find(*path);
            const KeptScores::Found found = co_await finding;
            file = found.key;
            score = found.score;
        }
        if (!score) {
            auto scoring = check.score(std::move(picture));
            score = co_await scoring;
            if (score && file)
                check.kept().keep(*file, *score);
        }
        if (score) {
            if (check.m_scores.size() >= kScoresKept)
                check.m_scores.clear();
            check.m_scores.insert(key, *score);
        }
    }
    // A verdict is never reconsidered, also one that an engine's flag made meanwhile.
    if (!score || !hit || hit->sensitive().has_value())
        co_return;
    const bool sensitive = *score >= threshold();
    hit->setSensitive(sensitive);
    if (sensitive)
        SearchModel::shared().sensitiveFound();
}

void SensitiveCheck::expect(QPointer<Hit> hit)
{
    if (hit && !hit->sensitive().has_value() && !m_scorer && !m_loaded)
        loadFor(std::move(hit));
}

QCoro::Task<> SensitiveCheck::loadFor(QPointer<Hit> hit)
{
    SensitiveCheck &check = SensitiveCheck::shared();
    if (const std::optional<QString> path = shownFile(*hit)) {
        auto finding = check.kept().find(*path);
        const KeptScores::Found found = co_await finding;
        if (found.score)
            co_return;
    }
    auto loading = check.load();
    co_await loading;
}

QCoro::Task<std::optional<float>> SensitiveCheck::score(QImage picture)
{
    if (m_scorer) {
        const Scorer scorer = m_scorer;
        auto scoring = scorer(std::move(picture));
        co_return co_await scoring;
    }
    // Without a model (the load ended and gave none) there is nothing to make the picture
    // ready for.
    if (m_loaded && !m_loading && !m_model)
        co_return std::nullopt;
    // Made ready for the page on the check's queue while the picture before it is classified.
    const auto preparing = Pool::run(m_queue, [picture = std::move(picture)] { return prepared(picture); });
    QImage prepared = co_await preparing;
    // One picture at a time, in the order asked: the page takes them so (NsfwPage::score).
    std::optional<float> score;
    try {
        auto scoring = pageScore(std::move(prepared));
        score = co_await scoring;
    } catch (...) {
        score.reset();
    }
    co_return score;
}

QImage SensitiveCheck::prepared(const QImage &picture)
{
    QImage small = picture;
    if (std::max(small.width(), small.height()) > kScoreSide)
        small = small.scaled(kScoreSide, kScoreSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return NsfwPage::prepared(small);
}

QCoro::Task<std::optional<float>> SensitiveCheck::pageScore(QImage prepared)
{
    auto loading = load();
    NsfwPage *model = co_await loading;
    if (!model || prepared.isNull())
        co_return std::nullopt;
    const QPointer<SensitiveCheck> self(this);
    const QPointer<NsfwPage> page(model);
    auto scoring = model->score(std::move(prepared));
    std::optional<float> score = co_await scoring;
    // A reload after a rest that failed ends the model's run as a failed first load does. The
    // page stays this check's (pictures that waited on the same load may still be in it), but
    // it is no longer the model.
    if (self && page && page == m_model && !page->loadProblem().isEmpty()) {
        logNoModel(page->loadProblem());
        m_model = nullptr;
    }
    co_return score;
}

QCoro::Task<NsfwPage *> SensitiveCheck::load()
{
    // The pictures asked for while the model loads wait for that load.
    while (m_loading) {
        // Ends unsignalled only when the check itself has gone.
        if (!co_await SignalWait(this, &SensitiveCheck::loadEnded))
            co_return nullptr;
    }
    if (m_loaded)
        co_return m_model;
    m_loaded = true;
    m_loading = true;
    auto loading = loadModel();
    m_model = co_await loading;
    m_loading = false;
    emit loadEnded();
    co_return m_model;
}

QCoro::Task<NsfwPage *> SensitiveCheck::loadModel()
{
    const QString folder = modelFolder();
    if (folder.isEmpty()) {
        Log::write(kMissingLine);
        co_return nullptr;
    }
    auto *page = new NsfwPage(folder, this);
    auto loading = page->load();
    const QString problem = co_await loading;
    if (!problem.isEmpty()) {
        logNoModel(problem);
        page->deleteLater();
        co_return nullptr;
    }
    Log::write(QStringLiteral("sensitive check: the model runs on TensorFlow.js's %1 backend%2%3")
                   .arg(page->backend(), page->simd() ? QStringLiteral(" with vector instructions") : QString(),
                        page->folded() ? QStringLiteral(", its normalisations folded into its convolutions")
                                       : QStringLiteral(", step by step")));
    co_return page;
}

QImage SensitiveCheck::gaussian(const QImage &picture, double sigma)
{
    if (picture.isNull())
        return {};
    QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0)
        return source;
    const int width = source.width();
    const int height = source.height();
    const std::vector<float> weights = kernel(sigma);
    const int radius = int(weights.size() / 2);

    // Rows into a float buffer, then columns back into the picture; samples past an edge
    // repeat the edge pixel, so a veiled picture doesn't darken towards its border.
    std::vector<float> across(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        float *out = &across[size_t(y) * size_t(width) * 4];
        for (int x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                const QRgb pixel = row[std::clamp(x + k, 0, width - 1)];
                const float weight = weights[size_t(k + radius)];
                a += weight * float(qAlpha(pixel));
                r += weight * float(qRed(pixel));
                g += weight * float(qGreen(pixel));
                b += weight * float(qBlue(pixel));
            }
            out[x * 4] = a;
            out[x * 4 + 1] = r;
            out[x * 4 + 2] = g;
            out[x * 4 + 3] = b;
        }
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    const auto channel = [](float value) { return std::clamp(int(std::lround(value)), 0, 255); };
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                const float *in = &across[(size_t(std::clamp(y + k, 0, height - 1)) * size_t(width) + size_t(x)) * 4];
                const float weight = weights[size_t(k + radius)];
                a += weight * in[0];
                r += weight * in[1];
                g += weight * in[2];
                b += weight * in[3];
            }
            const int alpha = channel(a);
            row[x] = qRgba(std::min(channel(r), alpha), std::min(channel(g), alpha), std::min(channel(b), alpha), alpha);
        }
    }
    return result;
}

QImage SensitiveCheck::blurred(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const double sigma = std::max(picture.width(), picture.height()) / kSigmaDivisor;
    if (sigma <= kWorkSigma)
        return gaussian(picture, sigma);
    // Blurring at reduced size is the same blur within a few grey levels, and a thumbnail's
    // 37-pixel sigma at full size would cost a hundred times more.
    const double factor = kWorkSigma / sigma;
    const QSize reduced(std::max(1, qRound(picture.width() * factor)), std::max(1, qRound(picture.height() * factor)));
    const QImage small = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Reducing and enlarging smooth a little themselves (a box and a tent of one reduced
    // pixel); the blur at reduced size leaves that much out.
    const double rest = std::sqrt(kWorkSigma * kWorkSigma - 0.25);
    return gaussian(small, rest).scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
