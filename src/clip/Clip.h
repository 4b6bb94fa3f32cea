#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ClipTokenizer;
class QImage;
struct mvort_model;

// The two CLIP encoders of an installed photo-search engine folder: a picture to 512 floats,
// a search text to a 512-float query vector. Each side opens on first use; a side that failed
// to open answers false/none at once until it is unloaded. Each side is serialised by a lock
// of its own, so a picture and a query can be encoded at the same time. The owner closes it
// before deleting its files; its end closes whatever is still open.
class Clip final
{
    Q_DISABLE_COPY_MOVE(Clip)
public:
    using Vector = std::vector<float>;

    static constexpr int kDimensions = 512;
    static constexpr int kSide = 224;
    static constexpr int kInputs = 3 * kSide * kSide;

    // Per channel, red, green, blue: the mean and standard deviation the encoder was trained with.
    static constexpr std::array<float, 3> kMean = {0.48145467f, 0.4578275f, 0.40821072f};
    static constexpr std::array<float, 3> kDeviation = {0.26862955f, 0.2613026f, 0.2757771f};

    static const QStringList &generic();
    static const QStringList &templates();
    static const QStringList &arabicTemplates();

    static const QString kRuntimeFile;
    static const QString kImageFile;
    static const QString kTextFile;
    static const QString kMergesFile;

    explicit Clip(QString dir);
    ~Clip();

    // Loads the runtime library from the engine folder (once per process).
    bool runtime();
    // Asked before the runtime library is loaded through this object; false keeps it unloaded.
    // Called from whichever thread first needs the runtime; set before any use.
    void setRuntimeCheck(std::function<bool()> check) { m_runtimeCheck = std::move(check); }
    bool imageReady();
    bool textReady();

    // The picture's 512 floats, not normalised; none when the image side can't run.
    std::optional<Vector> embedImage(const QImage &picture);
    // The query vector of a search text as typed; none for an empty text or a text side that
    // can't open.
    std::optional<Vector> query(const QString &text);
    // Gives a side's memory back; the next use opens it again.
    void unload(bool image, bool text);
    // Unloads both sides for good, before the engine's files go: a batch still encoding on
    // another thread gets nothing rather than opening the files again.
    void close();

    // Guards the text side; hold it around any use of tokenizer().
    QMutex &textLock() { return m_textLock; }
    // The tokenizer while the text side is open, else null.
    ClipTokenizer *tokenizer() { return m_tokenizer.get(); }

    // The image encoder's input: the short side scaled to 224, centred, cropped, on white,
    // normalised, red plane then green then blue. None for an empty picture.
    static std::optional<Vector> pixels(const QImage &picture);
    // The intra-op thread count of both encoders: 2 on machines with 8 or more processors.
    static int threads();

private:
    mvort_model *open(const QString &file, int threads);
    // One vector per text; the caller holds the text lock.
    std::optional<std::vector<Vector>> embedText(const QStringList &texts);

    const QString m_dir;
    QMutex m_imageLock;
    QMutex m_textLock;
    mvort_model *m_image = nullptr;
    mvort_model *m_text = nullptr;
    std::unique_ptr<ClipTokenizer> m_tokenizer;
    std::optional<Vector> m_baseline;
    std::function<bool()> m_runtimeCheck;
    bool m_imageFailed = false;
    bool m_textFailed = false;
    bool m_closed = false; // written under both locks
};
