// Text recognition with Tesseract, using the language data Debian installs.
#include "platform/TesseractLibrary.h"
#include "platform/TextRecognizer.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <map>
#include <mutex>

namespace {
// Tesseract names languages by ISO 639-2 codes, callers by language tags.
const QHash<QString, QString> &tagsToCodes()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("en-US"), QStringLiteral("eng")},
        {QStringLiteral("ar-SA"), QStringLiteral("ara")},
    };
    return table;
}

// Lines Tesseract is less sure of than this are mostly texture read as letters.
constexpr float kLineConfidence = 55.0f;
// Thumbnails hold small type; Tesseract reads it far better enlarged.
constexpr int kEnlargeBelow = 1024;

// Debian builds Tesseract with OpenMP, whose worker threads spin while they wait. Callers
// already read many pictures side by side, and on a busy machine the spinning made one read
// take seconds instead of a tenth of one, so parallel regions run on the calling thread.
// OpenMP comes in with Tesseract.
void oneThreadEach(const TesseractLibrary &tess)
{
    static std::once_flag once;
    std::call_once(once, [&tess] {
        if (tess.omp_set_max_active_levels)
            tess.omp_set_max_active_levels(0);
    });
}

// Owns one engine of the library.
class Api
{
public:
    explicit Api(const TesseractLibrary &tess) : m_tess(tess), m_handle(tess.TessBaseAPICreate()) {}
    ~Api()
    {
        if (m_handle)
            m_tess.TessBaseAPIDelete(m_handle);
    }
    Q_DISABLE_COPY_MOVE(Api)

    [[nodiscard]] TessBaseAPI *handle() const { return m_handle; }

private:
    const TesseractLibrary &m_tess;
    TessBaseAPI *m_handle;
};

// Owns one iterator over a read's results.
class Lines
{
public:
    Lines(const TesseractLibrary &tess, TessResultIterator *iterator) : m_tess(tess), m_iterator(iterator) {}
    ~Lines()
    {
        if (m_iterator)
            m_tess.TessResultIteratorDelete(m_iterator);
    }
    Q_DISABLE_COPY_MOVE(Lines)

    [[nodiscard]] TessResultIterator *iterator() const { return m_iterator; }

private:
    const TesseractLibrary &m_tess;
    TessResultIterator *m_iterator;
};

std::unique_ptr<Api> started(const TesseractLibrary &tess, const QString &codes)
{
    if (!tess.isLoaded())
        return nullptr;
    oneThreadEach(tess);
    auto api = std::make_unique<Api>(tess);
    // The data folder Debian's packages fill, unless TESSDATA_PREFIX says otherwise.
    if (!api->handle()
        || tess.TessBaseAPIInit2(api->handle(), nullptr, codes.toUtf8().constData(), tesseract::OEM_DEFAULT) != 0)
        return nullptr;
    tess.TessBaseAPISetVariable(api->handle(), "debug_file", "/dev/null");
    tess.TessBaseAPISetPageSegMode(api->handle(), tesseract::PSM_AUTO);
    return api;
}

// The installed languages, asked once per process of each library.
QStringList installedCodes(const TesseractLibrary &tess)
{
    static std::mutex gate;
    static std::map<const TesseractLibrary *, QStringList> known;
    const std::lock_guard<std::mutex> locked(gate);
    if (const auto found = known.find(&tess); found != known.end())
        return found->second;
    QStringList codes;
    for (const char *probe : {"eng", "ara", "osd"}) {
        auto api = started(tess, QString::fromLatin1(probe));
        if (!api)
            continue;
        if (char **langs = tess.TessBaseAPIGetAvailableLanguagesAsVector(api->handle())) {
            for (char **lang = langs; *lang; ++lang)
                codes << QString::fromUtf8(*lang);
            tess.TessDeleteTextArray(langs);
        }
        break;
    }
    known.emplace(&tess, codes);
    return codes;
}

class TesseractRecognizer final : public TextRecognizer
{
public:
    QStringList supportedLanguages() override
    {
        const QStringList installed = installedCodes(m_tess);
        QStringList tags;
        for (auto it = tagsToCodes().cbegin(); it != tagsToCodes().cend(); ++it) {
            if (installed.contains(it.value()))
                tags << it.key();
        }
        std::sort(tags.begin(), tags.end());
        return tags;
    }

    void setLanguages(const QStringList &languages) override
    {
        QStringList codes;
        for (const QString &tag : languages) {
            const QString code = tagsToCodes().value(tag);
            if (!code.isEmpty() && !codes.contains(code))
                codes << code;
        }
        if (!codes.isEmpty())
            m_wanted = codes.join(u'+');
    }

    std::optional<QStringList> recognize(const QImage &picture) override
    {
        if (picture.isNull())
            return std::nullopt;
        if (!m_api || m_loaded != m_wanted) {
            m_api = started(m_tess, m_wanted);
            m_loaded = m_wanted;
        }
        if (!m_api)
            return std::nullopt;

        QImage grey = flattened(picture);
        if (std::max(grey.width(), grey.height()) < kEnlargeBelow)
            grey = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        TessBaseAPI *api = m_api->handle();
        m_tess.TessBaseAPISetImage(api, grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        m_tess.TessBaseAPISetSourceResolution(api, 300);
        if (m_tess.TessBaseAPIRecognize(api, nullptr) != 0) {
            m_tess.TessBaseAPIClear(api);
            return std::nullopt;
        }
        QStringList lines;
        {
            const Lines found(m_tess, m_tess.TessBaseAPIGetIterator(api));
            if (TessResultIterator *it = found.iterator()) {
                do {
                    if (m_tess.TessResultIteratorConfidence(it, tesseract::RIL_TEXTLINE) < kLineConfidence)
                        continue;
                    char *text = m_tess.TessResultIteratorGetUTF8Text(it, tesseract::RIL_TEXTLINE);
                    const QString line = text ? QString::fromUtf8(text).simplified() : QString();
                    if (text)
                        m_tess.TessDeleteText(text);
                    if (!line.isEmpty())
                        lines << line;
                } while (m_tess.TessResultIteratorNext(it, tesseract::RIL_TEXTLINE));
            }
        }
        m_tess.TessBaseAPIClear(api);
        return lines;
    }

private:
    // Grey, with transparent parts on white like a page.
    static QImage flattened(const QImage &picture)
    {
        if (!picture.hasAlphaChannel())
            return picture.convertToFormat(QImage::Format_Grayscale8);
        QImage white(picture.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        {
            QPainter painter(&white);
            painter.drawImage(0, 0, picture);
        }
        return white.convertToFormat(QImage::Format_Grayscale8);
    }

    // The library in use when the recognizer was made, for its whole life.
    const TesseractLibrary &m_tess = TesseractLibrary::get();
    std::unique_ptr<Api> m_api;
    QString m_wanted = QStringLiteral("eng");
    QString m_loaded;
};
} // namespace

std::unique_ptr<TextRecognizer> TextRecognizer::make()
{
    return std::make_unique<TesseractRecognizer>();
}
