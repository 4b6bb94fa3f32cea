/*
 * Turns pictures and search texts into CLIP vectors by running two ONNX models through the mvort_
 * bridge. A picture is cropped and normalised without a lock, then encoded under the image lock. A
 * text is put into several prompts, tokenised and encoded under the text lock, and the vectors are
 * averaged, scaled to unit length and shifted by a baseline made when the text side opened. Both
 * sides open lazily and remember a failure until unloaded, while closing is final.
 */
#include "clip/Clip.h"

#include "clip/ClipTokenizer.h"
#include "clip/OrtBridge.h"
#include "runtime/Log.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kErrorSize = 512;

// Matches a single character from the Arabic blocks, presentation forms included, so one such
// letter anywhere in a text is enough for a hit.
const QRegularExpression &arabic()
{
    static const QRegularExpression expression(
        QStringLiteral("[\\x{0600}-\\x{06FF}\\x{0750}-\\x{077F}\\x{08A0}-\\x{08FF}\\x{FB50}-\\x{FDFF}\\x{FE70}-\\x{FEFF}]"));
    return expression;
}

const QRegularExpression &spaces()
{
    // With Unicode properties on, \s also takes in spaces beyond ASCII, such as the no-break
    // space, so pasted text collapses the same way as typed text.
    static const QRegularExpression expression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Component by component, each vector divided by their count and summed in order, in floats.
Clip::Vector meanOf(const std::vector<Clip::Vector> &vectors)
{
    Clip::Vector mean(Clip::kDimensions, 0.0f);
    // An empty list would give all zeros, as the loop that divides by the count never runs.
    const float count = float(vectors.size());
    for (const Clip::Vector &vector : vectors) {
        for (int j = 0; j < Clip::kDimensions; ++j)
            mean[j] += vector[j] / count;
    }
    return mean;
}

} // namespace

const QString Clip::kRuntimeFile = QStringLiteral("libonnxruntime.so");
const QString Clip::kImageFile = QStringLiteral("clip_image.onnx");
const QString Clip::kTextFile = QStringLiteral("clip_text.onnx");
const QString Clip::kMergesFile = QStringLiteral("bpe_simple_vocab_16e6.txt.gz");

// Neutral phrases that name nothing in particular. The mean of their vectors becomes the baseline
// that query() subtracts, so changing a phrase shifts every query vector.
const QStringList &Clip::generic()
{
    static const QStringList phrases = {
        QStringLiteral("a photo."),           QStringLiteral("a picture."),
        QStringLiteral("an image."),          QStringLiteral("a photo of something."),
        QStringLiteral("a photo of an object."), QStringLiteral("a photo of a scene."),
        QStringLiteral("a photo of a place."), QStringLiteral("a close-up photo."),
        QStringLiteral("a blurry photo."),    QStringLiteral("a photo of a thing."),
    };
    return phrases;
}

// Each "{0}" is replaced by the cleaned search text: "red car" is encoded as "red car", "a photo
// of red car." and "a picture of red car.", and the three vectors are averaged.
const QStringList &Clip::templates()
{
    static const QStringList english = {QStringLiteral("{0}"), QStringLiteral("a photo of {0}."),
                                        QStringLiteral("a picture of {0}.")};
    return english;
}

const QStringList &Clip::arabicTemplates()
{
    static const QStringList arabicOnes = {QStringLiteral("{0}"), QStringLiteral("صورة {0}."),
                                           QStringLiteral("صورة فوتوغرافية لـ{0}.")};
    return arabicOnes;
}

Clip::Clip(QString dir) : m_dir(std::move(dir)) {}

Clip::~Clip()
{
    // No lock is taken here, so no other thread may still be inside this object when it is
    // destroyed.
    mvort_close(m_image);
    mvort_close(m_text);
}

int Clip::threads()
{
    return QThread::idealThreadCount() >= 8 ? 2 : 1;
}

bool Clip::runtime()
{
    // A refusal by the check isn't logged, but imageReady() and textReady() record it as a failure
    // like any other, so the check isn't asked again for that side until it is unloaded.
    if (m_runtimeCheck && !m_runtimeCheck())
        return false;
    // Starts as an empty string, so the log line below stays valid even if the bridge writes no
    // message.
    char err[kErrorSize] = "";
    if (mvort_load(QFile::encodeName(QDir(m_dir).filePath(kRuntimeFile)).constData(), err, kErrorSize) == 1)
        return true;
    Log::write(QStringLiteral("photo search: the runtime didn't open: ") + QString::fromUtf8(err));
    return false;
}

mvort_model *Clip::open(const QString &file, int threads)
{
    char err[kErrorSize] = "";
    mvort_model *model = mvort_open(QFile::encodeName(QDir(m_dir).filePath(file)).constData(), threads, err, kErrorSize);
    if (!model)
        Log::write(QStringLiteral("photo search: ") + file + QStringLiteral(" didn't start: ") + QString::fromUtf8(err));
    return model;
}

bool Clip::imageReady()
{
    // Held while the model loads too, so threads that ask at the same moment wait for one load
    // instead of each starting their own.
    const QMutexLocker locked(&m_imageLock);
    if (m_image)
        return true;
    if (m_imageFailed || m_closed)
        return false;
    if (runtime())
        m_image = open(kImageFile, threads());
    // Set for a runtime that didn't load as well as for a model that didn't open. Later calls then
    // return at once rather than trying the files again for each picture.
    m_imageFailed = !m_image;
    return m_image;
}

// The side counts as open only when the runtime, the merges file, the model and the baseline have
// all worked. Any failure undoes what was already set up and marks the side as failed.
bool Clip::textReady()
{
    const QMutexLocker locked(&m_textLock);
    if (m_text)
        return true;
    if (m_textFailed || m_closed)
        return false;
    if (!runtime()) {
        m_textFailed = true;
        return false;
    }
    std::unique_ptr<ClipTokenizer> tokenizer = ClipTokenizer::fromGz(QDir(m_dir).filePath(kMergesFile));
    // The model is opened only once the merges file has been read, as it is of no use without a
    // tokenizer.
    mvort_model *text = tokenizer ? open(kTextFile, threads()) : nullptr;
    if (!text) {
        m_textFailed = true;
        return false;
    }
    // Both members must be in place before embedText() is called, since it returns none without
    // them. The text lock is already held here, as embedText() requires.
    m_tokenizer = std::move(tokenizer);
    m_text = text;
    const std::optional<std::vector<Vector>> vectors = embedText(generic());
    // The model opened but couldn't encode the generic phrases, so no baseline exists. Everything
    // is put back, or the next call would find m_text set and report a side that can't answer
    // queries.
    if (!vectors) {
        mvort_close(m_text);
        m_text = nullptr;
        m_tokenizer.reset();
        m_textFailed = true;
        return false;
    }
    m_baseline = meanOf(*vectors);
    return true;
}

std::optional<std::vector<Clip::Vector>> Clip::embedText(const QStringList &texts)
{
    if (!m_text || !m_tokenizer)
        return std::nullopt;
    // The token ids of all texts lie end to end as one block of rows. The shape passed below
    // promises kLength ids per text, so tokens() has to return exactly that many.
    std::vector<std::int32_t> ids;
    ids.reserve(std::size_t(texts.size()) * ClipTokenizer::kLength);
    for (const QString &text : texts) {
        const std::vector<std::int32_t> tokens = m_tokenizer->tokens(text);
        ids.insert(ids.end(), tokens.begin(), tokens.end());
    }
    // All vectors come back in one flat array: three prompts give 3 * 512 = 1536 floats, cut into
    // three vectors at the end.
    const std::size_t wanted = std::size_t(texts.size()) * kDimensions;
    Vector out(wanted);
    const std::int64_t shape[2] = {texts.size(), ClipTokenizer::kLength};
    char err[kErrorSize] = "";
    const std::int64_t got = mvort_run(m_text, ids.data(), 1, shape, 2, out.data(), wanted, err, kErrorSize);
    // Fewer floats than asked for counts as failure, so a partly filled array is never cut into
    // vectors.
    if (got < std::int64_t(wanted)) {
        Log::write(QStringLiteral("photo search: words: ") + QString::fromUtf8(err));
        return std::nullopt;
    }
    std::vector<Vector> vectors;
    vectors.reserve(std::size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        vectors.emplace_back(out.begin() + i * kDimensions, out.begin() + (i + 1) * kDimensions);
    return vectors;
}

std::optional<Clip::Vector> Clip::embedImage(const QImage &picture)
{
    // The pixel work is done before any lock is taken, so it doesn't hold up another thread's
    // encoding. imageReady() takes and releases the image lock itself; calling it with the lock
    // held would deadlock, as QMutex isn't recursive.
    std::optional<Vector> input = pixels(picture);
    if (!input || !imageReady())
        return std::nullopt;
    const QMutexLocker locked(&m_imageLock);
    // Unloaded between the two locks: no line, the caller just gets nothing.
    if (!m_image)
        return std::nullopt;
    Vector out(kDimensions);
    const std::int64_t shape[4] = {1, 3, kSide, kSide};
    char err[kErrorSize] = "";
    const std::int64_t got = mvort_run(m_image, input->data(), 0, shape, 4, out.data(), kDimensions, err, kErrorSize);
    if (got < kDimensions) {
        Log::write(QStringLiteral("photo search: a picture: ") + QString::fromUtf8(err));
        return std::nullopt;
    }
    return out;
}

std::optional<Clip::Vector> Clip::query(const QString &text)
{
    if (!textReady())
        return std::nullopt;
    const QMutexLocker locked(&m_textLock);
    const QString clean = text.trimmed().replace(spaces(), QStringLiteral(" "));
    // The baseline is checked again under the lock because unload() or close() may have run after
    // textReady() let go of it.
    if (clean.isEmpty() || !m_baseline)
        return std::nullopt;
    const QStringList &chosen = arabic().match(clean).hasMatch() ? arabicTemplates() : templates();
    QStringList prompts;
    for (const QString &prompt : chosen)
        prompts.append(QString(prompt).replace(QStringLiteral("{0}"), clean));
    const std::optional<std::vector<Vector>> vectors = embedText(prompts);
    if (!vectors)
        return std::nullopt;
    const Vector mean = meanOf(*vectors);
    double squares = 0;
    for (const float value : mean)
        squares += double(value) * double(value);
    // The floor keeps a mean of all zeros from causing a division by zero.
    const double norm = std::max(std::sqrt(squares), 0.000001);
    Vector result(kDimensions);
    // The baseline comes off after the mean is scaled to unit length, so the result itself is
    // generally not of unit length. ClipClassifier normalises it again for that reason.
    for (int j = 0; j < kDimensions; ++j)
        result[j] = float(double(mean[j]) / norm) - (*m_baseline)[j];
    return result;
}

void Clip::unload(bool image, bool text)
{
    if (image) {
        const QMutexLocker locked(&m_imageLock);
        mvort_close(m_image);
        m_image = nullptr;
        // Clearing the flag lets a side that failed be tried again. m_closed is left alone, so
        // unloading never revives a closed object.
        m_imageFailed = false;
    }
    if (text) {
        const QMutexLocker locked(&m_textLock);
        mvort_close(m_text);
        m_text = nullptr;
        m_tokenizer.reset();
        m_baseline.reset();
        m_textFailed = false;
    }
}

void Clip::close()
{
    // Encoding runs under these locks, so this waits for a picture or query in progress before the
    // models go. No other method here holds both; code that ever does must take them in this order
    // too.
    const QMutexLocker image(&m_imageLock);
    const QMutexLocker text(&m_textLock);
    m_closed = true;
    mvort_close(m_image);
    m_image = nullptr;
    mvort_close(m_text);
    m_text = nullptr;
    m_tokenizer.reset();
    m_baseline.reset();
}

std::optional<Clip::Vector> Clip::pixels(const QImage &picture)
{
    const int w = picture.width();
    const int h = picture.height();
    if (picture.isNull() || w == 0 || h == 0)
        return std::nullopt;
    // Red, green, blue and one ignored byte per pixel: 896 bytes per row.
    QImage canvas(kSide, kSide, QImage::Format_RGBX8888);
    if (canvas.isNull())
        return std::nullopt;

    // The conversion works on this copy and leaves the caller's picture alone. A picture without a
    // valid colour space is used as it is.
    QImage source = picture;
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb))
        source.convertToColorSpace(QColorSpace::SRgb);
    // The short side becomes 224 and the long side overhangs equally. For 4000 x 3000, s is about
    // 0.0747, the scaled size is 299 x 224 and the corner is (-37, 0). The max() keeps rounding
    // from leaving a side short of 224.
    const double s = double(kSide) / double(std::min(w, h));
    const int scaledW = std::max(int(std::round(w * s)), kSide);
    const int scaledH = std::max(int(std::round(h * s)), kSide);
    const QPoint corner(-((scaledW - kSide) / 2), -((scaledH - kSide) / 2));

    // Transparent parts come out white: the picture is drawn over a white canvas.
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas rows are read below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (s < 1.0) {
            // Reduced with area averaging; the reduced copy is never larger than the picture.
            painter.drawImage(corner, source.scaled(scaledW, scaledH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        } else {
            // Enlarged while drawing, so a long thin strip never becomes a huge bitmap of which
            // only 224 columns are kept.
            painter.drawImage(QRect(corner, QSize(scaledW, scaledH)), source);
        }
    }

    // Written plane by plane: a plane is 224 * 224 = 50176 floats, so the first pixel's red is at
    // 0, its green at 50176 and its blue at 100352. A red byte of 255 becomes (1 - 0.4815) /
    // 0.2686, about 1.93.
    Vector input(kInputs);
    constexpr int plane = kSide * kSide;
    for (int y = 0; y < kSide; ++y) {
        const uchar *row = canvas.constScanLine(y);
        if (!row)
            return std::nullopt;
        for (int x = 0; x < kSide; ++x) {
            const int at = y * kSide + x;
            for (int c = 0; c < 3; ++c)
                input[c * plane + at] = (float(row[x * 4 + c]) / 255.0f - kMean[c]) / kDeviation[c];
        }
    }
    return input;
}
