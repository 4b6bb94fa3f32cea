#pragma once

#include "local/LocalRow.h"
#include "platform/Classifier.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

// Stateless readers of one picture or video on the device: which files count, one file as a
// row of the index, the vision services over a picture, thumbnails, video frames, and the two
// picture hashes. Everything is synchronous and safe to call from several threads at once;
// failures answer none or an empty value and are never logged.
class LocalAnalyzer final
{
public:
    LocalAnalyzer() = delete;

    // Lower-case extensions without the dot.
    static const QSet<QString> &pictureExtensions();
    static const QSet<QString> &videoExtensions();
    static const QSet<QString> &mediaExtensions();

    // What the vision services found in a picture.
    struct Look {
        std::optional<QByteArray> print;
        QString labels;
        QString text;
    };

    // One frame of a video with the video's own size (after its rotation) and duration.
    struct Frame {
        QImage image;
        qint64 w = 0;
        qint64 h = 0;
        double dur = 0;
    };

    // Pictures and videos below this many pixels on either side are left out of the index.
    static constexpr qint64 kSmallest = 64;
    // Pictures are read through thumbnails of at most this many pixels on the longer side.
    static constexpr int kThumbSide = 512;
    // Labels the classifier is less sure of are dropped; more than kMaxLabels are cut.
    static constexpr float kLabelFloor = 0.2f;
    static constexpr int kMaxLabels = 16;
    // Recognised text is kept up to this many user-perceived characters.
    static constexpr int kMaxText = 2000;

    // One file as a row of the index; none when it is skipped (unreadable, no picture in it,
    // smaller than kSmallest, no frame of a video).
    [[nodiscard]] static std::optional<LocalRow> analyze(const QUrl &file, const QString &path, qint64 size,
                                                         double mtime, bool readText);
    // Feature print, labels and, when asked, the text of a decoded picture.
    [[nodiscard]] static Look look(const QImage &picture, bool readText);
    // A frame fitting side × side pixels, taken at frameTime(dur).
    [[nodiscard]] static std::optional<Frame> videoFrame(const QUrl &file, int side);
    // A decoded picture of at most kThumbSide pixels on its longer side, orientation applied.
    [[nodiscard]] static std::optional<QImage> cgImage(const QByteArray &bytes);
    // The 64-bit difference hash of the 9 × 8 grey reduction.
    [[nodiscard]] static std::optional<quint64> dhash(const QImage &picture);
    // The 512-bit gradient hash (64 bytes) of the 17 × 17 grey reduction over white.
    [[nodiscard]] static std::optional<QByteArray> fineHash(const QImage &picture);
    // The gradient hash of a picture file's thumbnail.
    [[nodiscard]] static std::optional<QByteArray> fineHash(const QUrl &file);
    // The number of differing bits; the largest qint64 when the lengths differ.
    [[nodiscard]] static qint64 bits(const QByteArray &a, const QByteArray &b);
    // Consecutive 32-bit reals in the machine's byte order; trailing bytes are ignored.
    [[nodiscard]] static std::vector<float> floats(const QByteArray &bytes);

    // The second of a video its frame is taken at: the first frame of a clip of 2 s or less,
    // else a third of the way in, at most 1 s.
    [[nodiscard]] static double frameTime(double dur);
    // Text as the index stores it for matching: canonical composition, then lower case.
    [[nodiscard]] static QString folded(const QString &text);
    // The classifier's answer as stored labels: confident ones only, at most kMaxLabels,
    // "_" read as a blank, joined with ", ", folded.
    [[nodiscard]] static QString labels(const QList<Classifier::Label> &found);
    // Recognised lines as stored text: joined with blanks, cut to kMaxText, folded.
    [[nodiscard]] static QString text(const QStringList &lines);
    // Of "ar-SA" and "en-US", in that order, those the recogniser supports.
    [[nodiscard]] static QStringList textLanguages(const QStringList &supported);
};
