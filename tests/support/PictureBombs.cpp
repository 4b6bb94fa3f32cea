#include "support/PictureBombs.h"

#include "support/PictureSamples.h"

#include <QImage>
#include <QtEndian>

#include <optional>

namespace {
void put(QByteArray &out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i) & 0xFF));
}

void patch(QByteArray &out, qsizetype at, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + i] = char(value >> (8 * (bytes - 1 - i)) & 0xFF);
}

quint64 read(const QByteArray &in, qsizetype at, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | uchar(in[at + i]);
    return value;
}

QByteArray box(const char *type, const QByteArray &content)
{
    QByteArray out;
    put(out, quint64(8 + content.size()), 4);
    out.append(type, 4);
    return out + content;
}

QByteArray fullBox(const char *type, int version, const QByteArray &content)
{
    QByteArray body;
    put(body, quint64(version) << 24, 4);
    return box(type, body + content);
}

// The payload of the first box of `type` found among the boxes from `at` to `end`, looking
// into the containers a HEIF file has.
std::optional<QByteArray> find(const QByteArray &file, qsizetype at, qsizetype end, const QByteArray &type)
{
    while (at + 8 <= end) {
        const qsizetype size = qsizetype(read(file, at, 4));
        const QByteArray name = file.mid(at + 4, 4);
        if (size < 8 || at + size > end)
            return std::nullopt;
        if (name == type)
            return file.mid(at + 8, size - 8);
        const qsizetype inner = name == "meta" ? 12 : (name == "iprp" || name == "ipco") ? 8 : 0;
        if (inner > 0)
            if (auto found = find(file, at + inner, at + size, type))
                return found;
        at += size;
    }
    return std::nullopt;
}

QImage flat(int side)
{
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 200));
    return picture;
}
} // namespace

namespace test {

QByteArray psdBomb(QSize size, int depth, bool large, bool packed)
{
    QByteArray out("8BPS");
    put(out, large ? 2 : 1, 2);
    out.append(6, '\0');
    put(out, 3, 2); // channels
    put(out, quint64(size.height()), 4);
    put(out, quint64(size.width()), 4);
    put(out, quint64(depth), 2);
    put(out, 3, 2); // RGB
    put(out, 0, 4); // colour table
    put(out, 0, 4); // image resources
    put(out, 0, large ? 8 : 4); // layers
    put(out, packed ? 1 : 0, 2);
    if (packed)
        for (qint64 row = 0; row < qint64(size.height()) * 3; ++row)
            put(out, 2, large ? 4 : 2);
    return out;
}

QByteArray jp2Bomb(QSize size, int tile, bool wrapped)
{
    QByteArray file = sampleBytes(flat(64), QStringLiteral("jp2"));
    const qsizetype soc = file.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
    if (soc < 0)
        return {};
    // SIZ: the reference grid's size at 8, its offset at 16, the tiles' size at 24 and their
    // offset at 32, from the start of the code stream.
    patch(file, soc + 8, quint64(size.width()), 4);
    patch(file, soc + 12, quint64(size.height()), 4);
    patch(file, soc + 24, quint64(tile), 4);
    patch(file, soc + 28, quint64(tile), 4);
    if (!wrapped)
        return file.mid(soc);
    const qsizetype ihdr = file.indexOf("ihdr");
    if (ihdr >= 0) {
        patch(file, ihdr + 4, quint64(size.height()), 4);
        patch(file, ihdr + 8, quint64(size.width()), 4);
    }
    return file;
}

QByteArray heifGrid(int tiles, int tileSide)
{
    // One coded picture from heif-enc: its decoder set-up and its data.
    const QByteArray coded = sampleBytes(flat(tileSide), QStringLiteral("heic"));
    const std::optional<QByteArray> hvcC = find(coded, 0, coded.size(), "hvcC");
    const std::optional<QByteArray> data = find(coded, 0, coded.size(), "mdat");
    if (!hvcC || !data)
        return {};
    const quint64 side = quint64(tiles) * quint64(tileSide);

    QByteArray ftyp("heic");
    put(ftyp, 0, 4);
    ftyp.append("mif1heic");

    QByteArray hdlr;
    put(hdlr, 0, 4);
    hdlr.append("pict");
    hdlr.append(13, '\0');
    QByteArray pitm;
    put(pitm, 2, 2);
    auto infe = [](int id, const char *type) {
        QByteArray entry;
        put(entry, quint64(id), 2);
        put(entry, 0, 2);
        entry.append(type, 4);
        entry.append('\0');
        return fullBox("infe", 2, entry);
    };
    QByteArray iinf;
    put(iinf, 2, 2);
    iinf += infe(1, "hvc1") + infe(2, "grid");
    QByteArray dimg;
    put(dimg, 2, 2);
    put(dimg, quint64(tiles) * quint64(tiles), 2);
    for (int i = 0; i < tiles * tiles; ++i)
        put(dimg, 1, 2);
    QByteArray ispeTile;
    put(ispeTile, quint64(tileSide), 4);
    put(ispeTile, quint64(tileSide), 4);
    QByteArray ispeGrid;
    put(ispeGrid, side, 4);
    put(ispeGrid, side, 4);
    const QByteArray ipco = box("ipco", box("hvcC", *hvcC) + fullBox("ispe", 0, ispeTile) + fullBox("ispe", 0, ispeGrid));
    QByteArray ipma;
    put(ipma, 2, 4);
    put(ipma, 1, 2);
    put(ipma, 2, 1);
    put(ipma, 0x81, 1); // the decoder set-up, essential
    put(ipma, 0x02, 1);
    put(ipma, 2, 2);
    put(ipma, 1, 1);
    put(ipma, 0x03, 1);
    // The grid: 8-bit version and flags, rows and columns less one, 16-bit output size.
    QByteArray grid;
    put(grid, 0, 2);
    put(grid, quint64(tiles - 1), 1);
    put(grid, quint64(tiles - 1), 1);
    put(grid, side, 2);
    put(grid, side, 2);

    // Item locations: 4-byte offsets and lengths; the tile in the file's data, the grid in
    // the meta box's own data. The tile's offset is filled in once the layout is known.
    auto iloc = [&](quint64 tileAt) {
        QByteArray body;
        put(body, 0x44, 1);
        put(body, 0x00, 1);
        put(body, 2, 2);
        put(body, 1, 2);
        put(body, 0, 2); // construction method: the file
        put(body, 0, 2);
        put(body, 1, 2);
        put(body, tileAt, 4);
        put(body, quint64(data->size()), 4);
        put(body, 2, 2);
        put(body, 1, 2); // construction method: the meta box's data
        put(body, 0, 2);
        put(body, 1, 2);
        put(body, 0, 4);
        put(body, quint64(grid.size()), 4);
        return fullBox("iloc", 1, body);
    };
    auto meta = [&](quint64 tileAt) {
        return fullBox("meta", 0,
                       fullBox("hdlr", 0, hdlr) + fullBox("pitm", 0, pitm) + iloc(tileAt) + fullBox("iinf", 0, iinf)
                           + fullBox("iref", 0, box("dimg", dimg)) + box("iprp", ipco + fullBox("ipma", 0, ipma))
                           + box("idat", grid));
    };
    const QByteArray head = box("ftyp", ftyp);
    const quint64 tileAt = quint64(head.size() + meta(0).size() + 8);
    return head + meta(tileAt) + box("mdat", *data);
}

QByteArray dngBomb(QSize size)
{
    const QImage small = flat(32);
    QByteArray file = sampleBytes(small, QStringLiteral("dng"));
    if (file.size() < 8)
        return {};
    // The sensor data is the main directory's sub-directory (tag 330); its width and height
    // (tags 256 and 257) are long values inside their entries.
    auto entries = [&file](quint32 at, auto &&each) {
        const quint16 count = qFromLittleEndian<quint16>(file.constData() + at);
        for (quint16 i = 0; i < count; ++i)
            each(at + 2 + 12 * quint32(i));
    };
    quint32 sensor = 0;
    entries(qFromLittleEndian<quint32>(file.constData() + 4), [&](quint32 entry) {
        if (qFromLittleEndian<quint16>(file.constData() + entry) == 330)
            sensor = qFromLittleEndian<quint32>(file.constData() + entry + 8);
    });
    if (sensor == 0)
        return {};
    entries(sensor, [&](quint32 entry) {
        const quint16 tag = qFromLittleEndian<quint16>(file.constData() + entry);
        if (tag == 256 || tag == 257)
            qToLittleEndian<quint32>(quint32(tag == 256 ? size.width() : size.height()), file.data() + entry + 8);
    });
    return file;
}

QByteArray padded(QByteArray bytes, qsizetype floor)
{
    if (bytes.size() < floor)
        bytes.append(floor - bytes.size(), '\0');
    return bytes;
}

} // namespace test
