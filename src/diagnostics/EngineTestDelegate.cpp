/*
 * Runs one engine test mode from the test-home check to the exit code, and holds the CLIP
 * measurement itself. The launch hook starts a coroutine that awaits the routine chosen by the
 * mode string and then ends the process. The measurement runs on a pool thread: it embeds the
 * pictures, scores the words against those vectors, then tokenizes the phrases. It hands back four
 * JSON tables, which are written out once the job is awaited.
 */
#include "diagnostics/EngineTestDelegate.h"

#include "clip/Clip.h"
#include "clip/ClipTokenizer.h"
#include "fetch/Picture.h"
#include "runtime/Log.h"
#include "runtime/Pool.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QJsonArray numbers(const std::vector<float> &values)
{
    QJsonArray array;
    for (const float value : values) {
        // A value that is not a finite number has no JSON form; it is written as null.
        array.append(std::isfinite(value) ? QJsonValue(double(value)) : QJsonValue());
    }
    return array;
}

QJsonArray numbers(const std::vector<std::int32_t> &values)
{
    QJsonArray array;
    for (const std::int32_t value : values)
        array.append(value);
    return array;
}

// The four tables of one "--clip" run.
struct Tables {
    // A picture, word or phrase that failed has no key in its table, while a null in place of a
    // number means a value that was not finite.
    QJsonObject vectors;
    QJsonObject scores;
    QJsonObject queries;
    QJsonObject tokens;
};

Tables measure(Clip &clip, const QString &pictures, const QStringList &words, const QStringList &phrases)
{
    Tables tables;
    // Kept as floats beside the JSON, so the scores below are computed from the encoder's own
    // values.
    QList<QPair<QString, std::vector<float>>> embedded;
    const Clock::time_point pictureStart = Clock::now();
    for (const QString &name : EngineTestDelegate::pictureNames(pictures)) {
        QFile file(QDir(pictures).filePath(name));
        // An entry that can't be opened, such as a subfolder, gives a null image and ends in the
        // same FAIL line as a picture that can't be decoded.
        const QImage thumb = file.open(QIODevice::ReadOnly)
                                 ? Picture::thumbnail(file.readAll(), EngineTestDelegate::kThumbSide)
                                 : QImage();
        const std::optional<std::vector<float>> vector = thumb.isNull() ? std::nullopt : clip.embedImage(thumb);
        if (!vector) {
            DiagnosticDelegate::print(QStringLiteral("FAIL picture ") + name);
            continue;
        }
        tables.vectors.insert(name, numbers(*vector));
        embedded.append({name, *vector});
    }
    DiagnosticDelegate::print(QString::asprintf("pictures: %d in %.2f s (first includes starting the model)",
                                                int(embedded.size()), secondsSince(pictureStart)));

    const Clock::time_point wordStart = Clock::now();
    for (const QString &word : words) {
        const std::optional<std::vector<float>> query = clip.query(word);
        if (!query) {
            DiagnosticDelegate::print(QStringLiteral("FAIL words ") + word);
            continue;
        }
        tables.queries.insert(word, numbers(*query));
        QJsonObject scores;
        QList<QPair<QString, float>> ranked;
        for (const auto &[name, vector] : embedded) {
            const float score = EngineTestDelegate::score(*query, vector);
            scores.insert(name, std::isfinite(score) ? QJsonValue(double(score)) : QJsonValue());
            ranked.append({name, score});
        }
        tables.scores.insert(word, scores);
        DiagnosticDelegate::print(EngineTestDelegate::wordLine(word, EngineTestDelegate::best(ranked, 3)));
    }
    DiagnosticDelegate::print(QString::asprintf("words: %d in %.2f s (first includes starting the model)",
                                                int(words.size()), secondsSince(wordStart)));

    for (const QString &phrase : phrases) {
        std::optional<std::vector<std::int32_t>> ids;
        if (clip.textReady()) {
            // The tokenizer is fetched and used while this lock is held, so the pointer must not
            // be kept past the block.
            const QMutexLocker locked(&clip.textLock());
            if (ClipTokenizer *tokenizer = clip.tokenizer())
                ids = tokenizer->tokens(phrase);
        }
        if (ids)
            tables.tokens.insert(phrase, numbers(*ids));
        else
            tables.tokens.remove(phrase);
    }
    return tables;
}

} // namespace

QList<QPair<QString, float>> EngineTestDelegate::best(QList<QPair<QString, float>> scored, qsizetype count)
{
    // A score that is no number (from a vector of NaNs) has no order against the others, and a
    // comparison that pretends it has one leaves std::sort undefined: it ranks after them all.
    std::sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) {
        // Two NaNs count as equal, as a strict weak ordering needs. Scores of 0.2, NaN and 0.3 end
        // up as 0.3, 0.2, NaN.
        if (std::isnan(a.second) || std::isnan(b.second))
            return !std::isnan(a.second) && std::isnan(b.second);
        return a.second > b.second;
    });
    return scored.mid(0, count);
}

EngineTestDelegate::EngineTestDelegate(QString mode, QStringList args)
    : DiagnosticDelegate(std::move(args)), m_mode(std::move(mode))
{
}

void EngineTestDelegate::applicationDidFinishLaunching()
{
    if (!inTestHome()) {
        print(QStringLiteral("these tests run only in a test copy (MVI_HOME)"));
        end(kRefused);
    }
    Log::setEcho(m_mode == QLatin1String("--engine"));
    // The returned task is dropped: a QCoro task starts at once and keeps running without its
    // handle. Control comes back here at its first suspension, so the delegate must live until the
    // coroutine calls end().
    start();
}

QCoro::Task<> EngineTestDelegate::start()
{
    if (m_mode == QLatin1String("--clip")) {
        co_await clipTest();
    } else if (m_mode == QLatin1String("--engine")) {
        co_await engineSteps();
    } else if (m_mode == QLatin1String("--draw-engines")) {
        co_await drawEngines();
    } else {
        // The mode table makes this delegate for its four switches only.
        co_await drawHome();
    }
    end(kDone);
}

QCoro::Task<> EngineTestDelegate::clipTest()
{
    if (args().size() < 5)
        usage(QString::fromLatin1(kClipUsage));
    auto clip = std::make_shared<Clip>(args().at(0));
    const QStringList words = lines(args().at(3));
    const QStringList phrases = lines(args().at(4));
    // Off the main thread, so the event loop keeps running during the encoding. The job captures
    // copies and a shared pointer, so it holds what it uses by itself.
    const QFuture<Tables> measuring = Pool::run(*QThreadPool::globalInstance(),
                                                [clip, pictures = args().at(1), words, phrases] {
                                                    return measure(*clip, pictures, words, phrases);
                                                });
    const Tables tables = co_await measuring;

    const QJsonObject all{{QStringLiteral("vectors"), tables.vectors},
                          {QStringLiteral("scores"), tables.scores},
                          {QStringLiteral("queries"), tables.queries},
                          {QStringLiteral("tokens"), tables.tokens}};
    // QSaveFile writes to a temporary file and puts it in place at commit(), so an interrupted
    // write leaves no half-finished JSON under the final name.
    QSaveFile out(args().at(2));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
        out.commit();
    }
}

QStringList EngineTestDelegate::lines(const QString &file)
{
    QFile reading(file);
    if (!reading.open(QIODevice::ReadOnly))
        return {};
    // A carriage return stays part of its line, so a file with CRLF endings gives different words
    // than one with plain line feeds.
    return QString::fromUtf8(reading.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList EngineTestDelegate::pictureNames(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Unsorted);
    names.removeIf([](const QString &name) { return name.startsWith(u'.'); });
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // Composing first makes both spellings of an accented letter sort alike. Scalar values put
        // U+1F600 after U+FF21, where UTF-16 units would put it before. The names themselves are
        // returned as the folder spells them, so they still open.
        return a.normalized(QString::NormalizationForm_C).toUcs4() < b.normalized(QString::NormalizationForm_C).toUcs4();
    });
    return names;
}

float EngineTestDelegate::score(const std::vector<float> &query, const std::vector<float> &picture)
{
    // For example, {1, 2, 3} against {4, 5} gives 1*4 + 2*5 = 14, and an empty vector gives 0.
    const std::size_t n = std::min(query.size(), picture.size());
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += query[i] * picture[i];
    return sum;
}

QString EngineTestDelegate::wordLine(const QString &word, const QList<QPair<QString, float>> &best)
{
    QStringList scores;
    for (const auto &[name, score] : best) {
        // Only the last extension is cut: "beach.old.jpg" with 0.2514 becomes "beach.old:+0.251".
        const qsizetype dot = name.lastIndexOf(u'.');
        scores.append((dot < 0 ? name : name.left(dot)) + QString::asprintf(":%+.3f", double(score)));
    }
    // Words are padded or cut to 22 characters so that the scores line up: "cat" gets 19 spaces
    // and then the separating one.
    return word.leftJustified(kWordColumn, u' ', true) + u' ' + scores.join(QStringLiteral("  "));
}
