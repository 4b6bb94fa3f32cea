/*
 * Turns one picture or video file into an index row and computes the hashes pictures are compared
 * by. A path with a video extension gets a frame from videoFrame, any other goes through
 * QImageReader, and both give a small decoded picture from which look and dhash fill the row. File
 * thumbnails, pictures held in memory and fineHash of a file share the same scaled, oriented
 * decoding. The helpers keep no state between calls except one text recogniser per thread.
 */
#include "local/LocalAnalyzer.h"

#include "local/FeaturePrint.h"
#include "platform/TextRecognizer.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextBoundaryFinder>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>

namespace {
// Looks for the dot only after the last slash, so a dot in a folder name doesn't count: "/a.b/c"
// gives an empty string and "/x/IMG.JPG" gives "jpg".
QString extension(const QString &path)
{
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Without a slash the folder is empty. A file directly under the root keeps "/", where a plain cut
// at position 0 would give an empty string.
QString withoutLastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Cuts at a grapheme boundary, so a surrogate pair or a letter with its combining marks is never
// split. Text with fewer than count graphemes comes back whole.
QString cutGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++seen == count)
            return text.left(graphemes.position());
    }
    return text;
}

// The size the picture declares, after its orientation; read from the header where the
// format allows. Formats whose readers can't tell without decoding are decoded once.
QSize declaredSize(QImageReader &reader)
{
    QSize size = reader.size();
    // A reader over a memory buffer has no file name, so this second decoding is possible for
    // files only.
    if (!size.isValid() && !reader.fileName().isEmpty()) {
        QImageReader whole(reader.fileName());
        // The orientation must stay off here: the transpose below applies it, and a size already
        // turned would be turned back.
        whole.setAutoTransform(false);
        size = whole.read().size();
    }
    // Qt's 270° and mirrored quarter turns contain the Rotate90 bit too, so this one test covers
    // each case that swaps the sides: 4000 × 3000 becomes 3000 × 4000.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

// A decoded picture of at most LocalAnalyzer::kThumbSide pixels on its longer side, its
// orientation applied. Readers that can decode at a smaller scale (JPEG) do so.
std::optional<QImage> thumbnail(QImageReader &reader)
{
    const QSize stored = reader.size();
    const int side = LocalAnalyzer::kThumbSide;
    // The scaled size has to be set before read(). 4000 × 3000 becomes 512 × 384; a strip of 10000
    // × 10 would come to 512 × 0, an empty size, hence the minimum of one pixel.
    if (stored.isValid() && (stored.width() > side || stored.height() > side))
        reader.setScaledSize(stored.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches pictures whose reader couldn't tell the size beforehand and so were decoded at full
    // scale.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The picture reduced to width × height, composited over black (0) or white (255), as grey.
QList<int> greys(const QImage &picture, int width, int height, int background)
{
    // The pixels are read as raw QRgb below, so the format has to be this 32-bit one.
    // Premultiplied colour also keeps hidden colour in transparent pixels from bleeding into their
    // neighbours during scaling.
    const QImage small = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QList<int> values;
    values.reserve(width * height);
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(small.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Premultiplied channels already carry their alpha, so only the background's share is
            // added: over white, alpha 128 adds 127, which turns opaque-white's 128 into 255 and
            // leaves black at 127.
            const int cover = background * (255 - qAlpha(line[x])) / 255;
            values << qGray(qRed(line[x]) + cover, qGreen(line[x]) + cover, qBlue(line[x]) + cover);
        }
    }
    return values;
}

TextRecognizer &recognizer()
{
    // Recognisers keep their language data loaded and serve one thread at a time.
    thread_local std::unique_ptr<TextRecognizer> mine = TextRecognizer::make();
    return *mine;
}
} // namespace

// Entries must be lower case and without the dot, as extension() returns them. analyze doesn't
// consult this set: a path without a video extension is simply tried as a picture.
const QSet<QString> &LocalAnalyzer::pictureExtensions()
{
    static const QSet<QString> set = {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("jfif"),
        QStringLiteral("png"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("webp"),
        QStringLiteral("gif"), QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("bmp"),
        QStringLiteral("avif"), QStringLiteral("jp2"), QStringLiteral("psd"),  QStringLiteral("psb"),
        QStringLiteral("dng"), QStringLiteral("cr2"),  QStringLiteral("cr3"),  QStringLiteral("nef"),
        QStringLiteral("arw"), QStringLiteral("raf"),  QStringLiteral("orf"),  QStringLiteral("rw2"),
        QStringLiteral("srw"), QStringLiteral("pef"),
    };
    return set;
}

const QSet<QString> &LocalAnalyzer::videoExtensions()
{
    static const QSet<QString> set = {
        QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("3gp"), QStringLiteral("3g2"),
    };
    return set;
}

const QSet<QString> &LocalAnalyzer::mediaExtensions()
{
    static const QSet<QString> set = pictureExtensions() | videoExtensions();
    return set;
}

std::optional<LocalRow> LocalAnalyzer::analyze(const QUrl &file, const QString &path, qint64 size, double mtime,
                                               bool readText)
{
    LocalRow row;
    QImage picture;
    if (videoExtensions().contains(extension(path))) {
        std::optional<Frame> frame = videoFrame(file, kThumbSide);
        if (!frame || frame->w < kSmallest || frame->h < kSmallest)
            return std::nullopt;
        row.w = frame->w;
        row.h = frame->h;
        row.dur = frame->dur;
        row.video = 1;
        picture = frame->image;
    } else {
        QImageReader reader(file.toLocalFile());
        if (!reader.canRead())
            return std::nullopt;
        // The limit applies to the declared size, not the thumbnail's, so a 4000 × 100 panorama is
        // kept although its thumbnail is only 12 pixels high.
        const QSize declared = declaredSize(reader);
        if (declared.width() < kSmallest || declared.height() < kSmallest)
            return std::nullopt;
        std::optional<QImage> thumb = thumbnail(reader);
        if (!thumb)
            return std::nullopt;
        row.w = declared.width();
        row.h = declared.height();
        picture = *thumb;
    }
    row.path = path;
    row.name = folded(lastComponent(path));
    row.folder = folded(withoutLastComponent(path));
    Look seen = look(picture, readText);
    // The word "video" is added even when no label was found, so it can be matched like any other
    // label.
    row.labels = row.video ? (seen.labels.isEmpty() ? QStringLiteral("video") : seen.labels + QStringLiteral(", video"))
                           : seen.labels;
    row.text = seen.text;
    row.print = seen.print;
    // The cast keeps all 64 bits, but a hash with its top bit set is stored as a negative number.
    row.dhash = qint64(dhash(picture).value_or(0));
    row.ocr = readText ? 2 : 0;
    row.size = size;
    row.mtime = mtime;
    return row;
}

LocalAnalyzer::Look LocalAnalyzer::look(const QImage &picture, bool readText)
{
    Look out;
    const std::vector<float> print = FeaturePrint::of(picture);
    // Without a feature print neither the classifier nor the recogniser runs, and the result stays
    // empty.
    if (print.empty())
        return out;
    // Copies the floats' raw bytes, four per value; floats() is the way back.
    out.print = QByteArray(reinterpret_cast<const char *>(print.data()), qsizetype(print.size() * sizeof(float)));
    if (const auto found = Classifier::current()->classify(picture))
        out.labels = labels(*found);
    if (!readText)
        return out;
    TextRecognizer &reader = recognizer();
    const QStringList languages = textLanguages(reader.supportedLanguages());
    // With neither language supported, the recogniser's own setting is left as it is.
    if (!languages.isEmpty())
        reader.setLanguages(languages);
    if (const auto lines = reader.recognize(picture))
        out.text = text(*lines);
    return out;
}

std::optional<QImage> LocalAnalyzer::cgImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    return thumbnail(reader);
}

// Nine columns give eight neighbouring pairs per row. A bit is set where the right one is darker:
// row 2, column 3 compares grey[22] with grey[21] and sets bit 19. Equal neighbours leave it
// clear.
std::optional<quint64> LocalAnalyzer::dhash(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    // Nothing is painted under the picture, so transparent parts read as black.
    const QList<int> grey = greys(picture, 9, 8, 0);
    quint64 hash = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (grey[r * 9 + c + 1] < grey[r * 9 + c])
                hash |= quint64(1) << (r * 8 + c);
    return hash;
}

// The extra row and column give each of 16 × 16 cells a right and a lower neighbour. The first 32
// bytes hold the comparisons to the right, the last 32 those downwards: row 1, column 3 is i = 19,
// so bit 3 of byte 2 and of byte 34.
std::optional<QByteArray> LocalAnalyzer::fineHash(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    // First a 64 × 64 square over white, so transparent parts come out white, then 17 × 17.
    const QList<int> square = greys(picture, 64, 64, 255);
    QImage grey(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < 64; ++x) {
            const int v = square[y * 64 + x];
            line[x] = qRgb(v, v, v);
        }
    }
    const QList<int> g = greys(grey, 17, 17, 255);
    QByteArray hash(64, '\0');
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const int i = r * 16 + c;
            const int here = g[r * 17 + c];
            if (g[r * 17 + c + 1] < here)
                hash[i / 8] = char(uchar(hash[i / 8]) | (1u << (i % 8)));
            if (g[(r + 1) * 17 + c] < here)
                hash[32 + i / 8] = char(uchar(hash[32 + i / 8]) | (1u << (i % 8)));
        }
    return hash;
}

std::optional<QByteArray> LocalAnalyzer::fineHash(const QUrl &file)
{
    QImageReader reader(file.toLocalFile());
    if (!reader.canRead())
        return std::nullopt;
    const std::optional<QImage> thumb = thumbnail(reader);
    if (!thumb)
        return std::nullopt;
    return fineHash(*thumb);
}

qint64 LocalAnalyzer::bits(const QByteArray &a, const QByteArray &b)
{
    // The largest value keeps hashes of different lengths from ever passing as close.
    if (a.size() != b.size())
        return std::numeric_limits<qint64>::max();
    qint64 count = 0;
    // Going through uchar prevents sign extension: 0x80 against 0 counts one bit, where a signed
    // char would count 25.
    for (qsizetype i = 0; i < a.size(); ++i)
        count += std::popcount(uint(uchar(a[i]) ^ uchar(b[i])));
    return count;
}

std::vector<float> LocalAnalyzer::floats(const QByteArray &bytes)
{
    // The division rounds down, so 10 bytes give two values. Copying avoids reading floats from
    // memory that may not be aligned for them.
    std::vector<float> values(size_t(bytes.size()) / sizeof(float));
    if (!values.empty())
        std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
}

double LocalAnalyzer::frameTime(double dur)
{
    // 2.4 s gives 0.8 s; from 3 s on the answer is 1 s.
    return dur > 2 ? std::min(dur / 3, 1.0) : 0.0;
}

// Composing first makes "e" plus a combining accent equal to the single letter "é". Text compared
// with stored values needs the same folding.
QString LocalAnalyzer::folded(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

QString LocalAnalyzer::labels(const QList<Classifier::Label> &found)
{
    QStringList kept;
    for (const Classifier::Label &label : found) {
        // Takes labels in the order given, without sorting. Those under the floor don't use up a
        // place.
        if (kept.size() == kMaxLabels)
            break;
        if (label.confidence >= kLabelFloor)
            kept << QString(label.identifier).replace(u'_', u' ');
    }
    return folded(kept.join(QStringLiteral(", ")));
}

QString LocalAnalyzer::text(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines)
        if (!line.isEmpty())
            kept << line;
    // The cut comes before folding, and the joining blanks count towards the limit.
    return folded(cutGraphemes(kept.join(u' '), kMaxText));
}

QStringList LocalAnalyzer::textLanguages(const QStringList &supported)
{
    QStringList kept;
    // Walking this fixed list, not the supported one, keeps the order stable. Tags must match
    // exactly, so "en-GB" doesn't stand in for "en-US".
    for (const QString &tag : {QStringLiteral("ar-SA"), QStringLiteral("en-US")})
        if (supported.contains(tag))
            kept << tag;
    return kept;
}
