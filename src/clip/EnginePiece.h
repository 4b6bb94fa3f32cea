#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// One downloadable file of the photo-search engine: its name in the engine folder, where it
// is fetched from, its exact size and the SHA-256 of the whole file (64 lower-case hex digits;
// empty while no service publishes it).
struct EnginePiece {
    QString name;
    QUrl url;
    qint64 bytes = 0;
    QString sha256;
};

// The table of the engine's pieces, data compiled in as a resource: names, download names,
// sizes and digests. The download service's base address is the setting "engineBase" (the
// table's own "base" when unset); it must be an https address.
//
// Test hooks, honoured only in a test home (MVI_HOME): MVM_ENGINE_BASE replaces the base
// address (any scheme, so a local test server can stand in), and MVM_ENGINE_PIECES holds a
// whole table as JSON text in place of the resource.
class EnginePieces final
{
public:
    EnginePieces() = delete;

    static const QString kBaseKey;

    // The table as the resource (or the test override) gives it, addresses built; pieces with no
    // usable base get an empty address.
    [[nodiscard]] static QList<EnginePiece> load();
    // The table from JSON text: {"base": "...", "pieces": [{"name", "download", "bytes",
    // "sha256"}]}; `base` wins over the text's own base when it is not empty.
    [[nodiscard]] static QList<EnginePiece> parse(const QByteArray &json, const QString &base);
    // Every piece has an address, a size and a 64-digit digest: the engine can be downloaded.
    [[nodiscard]] static bool published(const QList<EnginePiece> &pieces);
    // Registers the engine's compiled-in data (the table, the label vocabulary); once.
    static void registerResources();
    // The sum of the pieces' sizes.
    [[nodiscard]] static qint64 total(const QList<EnginePiece> &pieces);
};
