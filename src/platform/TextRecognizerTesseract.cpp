// Text recognition with Tesseract, using the language data Debian installs.
#include "platform/TextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <mutex>

#include <dlfcn.h>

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
// OpenMP comes in with Tesseract; it is looked up rather than linked so the build stays plain.
void oneThreadEach()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using SetLevels = void (*)(int);
        if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
            set(0);
    });
}

std::unique_ptr<tesseract::TessBaseAPI> started(const QString &codes)
{
    oneThreadEach();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // The data folder Debian's packages fill, unless TESSDATA_PREFIX says otherwise.
    if (api->Init(nullptr, codes.toUtf8().constData(), tesseract::OEM_DEFAULT) != 0)
        return nullptr;
    api->SetVariable("debug_file", "/dev/null");
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return api;
}

// The installed languages, asked once per process.
QStringList installedCodes()
{
    static QStringList codes;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *probe : {"eng", "ara", "osd"}) {
            auto api = started(QString::fromLatin1(probe));
            if (!api)
                continue;
            std::vector<std::string> langs;
            api->GetAvailableLanguagesAsVector(&langs);
            for (const std::string &lang : langs)
                codes << QString::fromStdString(lang);
            break;
        }
    });
    return codes;
}

class TesseractRecognizer final : public TextRecognizer
{
public:
    QStringList supportedLanguages() override
    {
        const QStringList installed = installedCodes();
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
            m_api = started(m_wanted);
            m_loaded = m_wanted;
        }
        if (!m_api)
            return std::nullopt;

        QImage grey = flattened(picture);
        if (std::max(grey.width(), grey.height()) < kEnlargeBelow)
            grey = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        m_api->SetSourceResolution(300);
        if (m_api->Recognize(nullptr) != 0) {
            m_api->Clear();
            return std::nullopt;
        }
        QStringList lines;
        std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
        if (it) {
            do {
                if (it->Confidence(tesseract::RIL_TEXTLINE) < kLineConfidence)
                    continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                const QString line = text ? QString::fromUtf8(text.get()).simplified() : QString();
                if (!line.isEmpty())
                    lines << line;
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        m_api->Clear();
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

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    QString m_wanted = QStringLiteral("eng");
    QString m_loaded;
};
} // namespace

std::unique_ptr<TextRecognizer> TextRecognizer::make()
{
    return std::make_unique<TesseractRecognizer>();
}
