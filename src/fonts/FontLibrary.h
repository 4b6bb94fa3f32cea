#pragma once

#include "platform/Cancel.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QNetworkAccessManager;

// The model of the fonts page: the font families that can be previewed (this machine's, then
// the web catalogue's), the user's preview text and size, the page's source and kind filters,
// the catalogue families that can be drawn already, and the last problem line of the catalogue
// load or of an install. Main thread only; the process's own is shared().
class FontLibrary final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FontLibrary)
public:
    static constexpr double kDefaultSize = 34.0;
    static constexpr int kDownloadTimeoutMs = 25'000;
    static constexpr int kStylesTimeoutMs = 30'000;
    // A catalogue answer is about 2 MB today; a font file rarely passes a few MB (large CJK
    // families stay under 32 MB); a style sheet of @font-face blocks is a few kB.
    static constexpr qint64 kMaxCatalogueBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kMaxFontBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kMaxStylesBytes = 1024LL * 1024;
    static constexpr qint64 kFreshSeconds = 604'800;

    // Where the catalogue lives; each is a setting, with the catalogue's real addresses as
    // the fallback.
    static constexpr const char *kCatalogueKey = "fontCatalogueAddress";
    static constexpr const char *kStylesKey = "fontStylesAddress";
    static constexpr const char *kFilesHostKey = "fontFilesHost";
    static constexpr const char *kSiteKey = "fontSiteAddress";

    // One listed font family.
    struct Face {
        QString family;
        QString source; // "mac" (this machine) or "google" (the catalogue)
        QString category;
        bool arabic = false;
        QStringList styles;
        int popularity = 0;
        QString designers;

        [[nodiscard]] QString id() const { return source + u':' + family; }
        friend bool operator==(const Face &, const Face &) = default;
    };

    // A font file the catalogue's style sheet names: its style ("400", "700i") and address.
    using FilePair = std::pair<QString, QString>;

    // A library whose own folder (the catalogue file, the preview font files) is `dir`.
    explicit FontLibrary(QString dir, QObject *parent = nullptr);
    ~FontLibrary() override;
    static FontLibrary &shared();

    // ---- Published state.
    [[nodiscard]] const QList<Face> &faces() const { return m_faces; }
    [[nodiscard]] bool loadingGoogle() const { return m_loadingGoogle; }
    [[nodiscard]] const QSet<QString> &installed() const { return m_installed; }
    [[nodiscard]] const QHash<QString, QString> &ready() const { return m_ready; }
    [[nodiscard]] const QString &sample() const { return m_sample; }
    void setSample(const QString &sample);
    [[nodiscard]] double size() const { return m_size; }
    void setSize(double size);
    [[nodiscard]] const QString &source() const { return m_source; }
    void setSource(const QString &source);
    [[nodiscard]] const QString &category() const { return m_category; }
    void setCategory(const QString &category);
    [[nodiscard]] const std::optional<QString> &problem() const { return m_problem; }
    [[nodiscard]] const QString &dir() const { return m_dir; }

    // Replaces the list whole, as the loads do; tests and scenarios set lists of their own.
    void setFaces(QList<Face> faces);

    // ---- Operations.
    // Lists this machine's families and starts the catalogue load; acts once per library.
    void start();
    // The faces that pass the source and kind filters and contain `words` (trimmed of blanks
    // and tabs, lower-cased, one piece of text) in their family or designers.
    [[nodiscard]] QList<Face> shown(const QString &words) const;
    // The font name to draw the face with; none while it can't be drawn.
    [[nodiscard]] std::optional<QString> drawName(const Face &face) const;
    // Makes a catalogue face drawable: fetches one of its styles and registers it for the
    // process. A raised token aborts the download and ends the preparation with nothing made.
    QCoro::Task<> prepare(Face face, CancelToken cancel = CancelToken::none());
    // Installs every style of a catalogue face into the user's font folder.
    QCoro::Task<> install(Face face);

    // ---- The pieces, public for their tests.
    // This machine's families, classified: one face per family, whichever foundries ship it.
    [[nodiscard]] static QList<Face> macFaces();
    // A family as the font database lists it, less the foundry it adds in brackets when more
    // than one foundry ships the family: "D050000L [URW ]" is "D050000L".
    [[nodiscard]] static QString familyName(const QString &listed);
    // One face of a listed family, and whether its font's own table told its class.
    struct Listed {
        Face face;
        bool toldClass = false;
    };
    // The listed families gathered into one face per family name, in the order each name first
    // comes: the styles of all its entries, once each, and the kind of the first entry whose
    // font told its class (else of the first entry).
    [[nodiscard]] static QList<Face> gathered(const QList<Listed> &listed);
    // The kind of a family from its fixed pitch, its OS/2 family class and its name.
    // A family whose class says nothing (0, or a class left unassigned) and whose name doesn't
    // decide is "Serif" when `serifShapes` holds: its letters are drawn with serifs.
    [[nodiscard]] static QString category(const QString &family, bool fixedPitch, int familyClass, bool serifShapes = false);
    // Whether the face draws serifs: the PANOSE serif style of its OS/2 table when it gives one,
    // else the shape of its capital I, whose foot is much wider than its stem when it has serifs.
    [[nodiscard]] static bool serifShapes(const QRawFont &raw);
    // The catalogue's faces read from an answer, in popularity order; none when it doesn't read.
    [[nodiscard]] static std::optional<QList<Face>> catalogue(const QByteArray &answer);
    // The catalogue's style-sheet address for the family in these styles.
    [[nodiscard]] static QString stylesAddress(const QString &family, const QStringList &styles);
    // The font files a style sheet names, from the catalogue's hosts only.
    [[nodiscard]] static QList<FilePair> filePairs(const QString &css);
    // The files that serve the family in the styles; throws only when no answer came.
    static QCoro::Task<QList<FilePair>> files(QString family, QStringList styles, CancelToken cancel = CancelToken::none());
    // One GET of an address with the picture Accept value; throws Net::Failure or Net::Error,
    // and Cancelled once the token is raised.
    static QCoro::Task<QByteArray> download(QString address, qint64 maxBytes, CancelToken cancel = CancelToken::none());
    // The name of a family's installed files: letters, digits, "-" and "_" only.
    [[nodiscard]] static QString fileBase(const QString &family);
    // The catalogue's page about a family; empty when no address can be made.
    [[nodiscard]] static QString specimenAddress(const QString &family);
    // The style a preview fetches: 400, else the first upright one, else 400.
    [[nodiscard]] static QString previewStyle(const QStringList &styles);
    [[nodiscard]] static QString catalogueAddress();
    [[nodiscard]] static QString stylesEndpoint();
    [[nodiscard]] static QString siteAddress();
    // The https hosts the catalogue serves from; style sheets are followed only to these.
    [[nodiscard]] static QStringList catalogueHosts();
    [[nodiscard]] QString cacheFile() const;
    [[nodiscard]] QString previewFile(const QString &family) const;

signals:
    void facesChanged();
    void loadingGoogleChanged();
    void installedChanged();
    void readyChanged();
    void sampleChanged();
    void sizeChanged();
    void sourceChanged();
    void categoryChanged();
    void problemChanged();
    // Every change above, for views that redraw whatever changed.
    void changed();

private:
    void setLoadingGoogle(bool loading);
    void setProblem(std::optional<QString> problem);
    void addInstalled(const QString &family);
    void publish(void (FontLibrary::*signal)());
    QCoro::Task<> loadGoogle();
    bool readCatalogue(const QByteArray &bytes);
    bool registerPreview(const QString &family, const QString &path);
    // Fetches and writes every file of the face into the user's font folder and registers
    // them; how many there were, 0 when the catalogue named none. Throws what went wrong.
    static QCoro::Task<qsizetype> installFiles(Face face);
    // A GET through `via` whose answer is read up to `maxBytes`: the status and the body; throws
    // Net::Error for a transport failure, an answer that isn't HTTP, or one larger than the
    // bound, and Cancelled when the token is raised (the request is aborted then).
    static QCoro::Task<std::pair<int, QByteArray>> fetchBounded(QNetworkAccessManager *via, QNetworkRequest request,
                                                                qint64 maxBytes, CancelToken cancel = CancelToken::none());
    // A GET of the escaped address; none when it doesn't parse or isn't http(s).
    [[nodiscard]] static std::optional<QNetworkRequest> request(const QString &address, int timeoutMs);

    QList<Face> m_faces;
    bool m_loadingGoogle = false;
    QSet<QString> m_installed;
    QHash<QString, QString> m_ready;
    QString m_sample;
    double m_size = kDefaultSize;
    QString m_source;
    QString m_category;
    std::optional<QString> m_problem;
    bool m_started = false;
    QSet<QString> m_fetching;
    QString m_dir;
};
