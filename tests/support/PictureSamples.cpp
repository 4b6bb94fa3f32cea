/*
 * Writes a picture to disk in the format its file extension asks for. writeSample picks the route:
 * a DNG assembled here byte by byte, a command-line converter run on a temporary PNG, Qt's PDF
 * writer, or Qt's image writer for the rest. The DNG route turns pixels into linear samples,
 * describes them as Tiff entries and lets assemble work out the offsets. sampleBytes runs the same
 * choice in a temporary folder and hands back the file's contents.
 */
#include "support/PictureSamples.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <vector>

namespace {
// A path with one of these extensions gets DNG contents from writeDng, whichever camera format the
// name suggests.
const QStringList kRawExtensions{QStringLiteral("dng"), QStringLiteral("cr2"), QStringLiteral("cr3"),
                                 QStringLiteral("nef"), QStringLiteral("arw"), QStringLiteral("raf"),
                                 QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("srw"),
                                 QStringLiteral("pef")};

// Runs a tool found on the PATH and waits up to ten minutes. A missing tool, a failed start, a
// timeout, a crash and a non-zero exit code all give false.
bool run(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return false;
    QProcess process;
    process.start(program, arguments);
    // A phone-sized HEIC takes heif-enc well over a minute on a busy machine.
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The tools take an 8-bit RGB PNG (heif-enc can't encode AVIF from 16 bits here).
bool throughTool(const QImage &picture, const QString &path, const QString &tool, QStringList arguments)
{
    // The folder and both files in it vanish when this function returns, so the result has to be
    // copied out before then.
    QTemporaryDir scratch;
    const QString png = scratch.filePath(QStringLiteral("in.png"));
    if (!scratch.isValid() || !picture.convertToFormat(QImage::Format_RGB888).save(png, "PNG"))
        return false;
    // The tools pick the format by the output's extension; write under a name they know.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QString known = scratch.filePath(QStringLiteral("out.") + suffix);
    // The placeholders are replaced inside an argument too, so "PSD:{out}" keeps its prefix and
    // gains the path.
    for (QString &argument : arguments) {
        argument.replace(QStringLiteral("{in}"), png);
        argument.replace(QStringLiteral("{out}"), known);
    }
    if (!run(tool, arguments))
        return false;
    // QFile::copy refuses to overwrite, so an earlier file has to go first. Removing one that
    // doesn't exist fails harmlessly, which is why the result isn't looked at.
    QFile::remove(path);
    return QFile::copy(known, path);
}

bool writePdf(const QImage &picture, const QString &path)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, the unit the page size is given in, so a
    // picture 300 pixels wide is drawn 300 points wide.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(picture.size()), QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    // The painter stays inactive when the writer can't open the path.
    if (!painter.isActive())
        return false;
    painter.drawImage(QRect(QPoint(0, 0), picture.size()), picture);
    return painter.end();
}

// A little-endian TIFF file assembled in memory: IFD entries are added in tag order and
// values that don't fit an entry go after the directories.
class Tiff
{
public:
    // One directory entry before layout. `type` is TIFF's field type number, `count` counts values
    // rather than bytes, and `value` holds the raw bytes, whatever their length; assemble decides
    // whether they fit inside the entry.
    struct Entry {
        quint16 tag;
        quint16 type;
        quint32 count;
        QByteArray value;
    };

    // Like the other numeric builders, this copies values in the host's byte order, which agrees
    // with the file's "II" mark on a little-endian machine.
    static Entry shorts(quint16 tag, std::vector<quint16> values)
    {
        QByteArray bytes;
        for (quint16 v : values)
            bytes.append(reinterpret_cast<const char *>(&v), 2);
        return {tag, 3, quint32(values.size()), bytes};
    }
    static Entry longs(quint16 tag, std::vector<quint32> values)
    {
        QByteArray bytes;
        for (quint32 v : values)
            bytes.append(reinterpret_cast<const char *>(&v), 4);
        return {tag, 4, quint32(values.size()), bytes};
    }
    static Entry bytes(quint16 tag, QByteArray values) { return {tag, 1, quint32(values.size()), values}; }
    static Entry ascii(quint16 tag, QByteArray text)
    {
        // TIFF counts the closing zero byte as part of the text: "abc" has a count of 4.
        text.append('\0');
        return {tag, 2, quint32(text.size()), text};
    }
    // `type` is 5 for unsigned or 10 for signed fractions; the caller chooses, as the bytes are
    // built alike. Four decimals survive: -1.5372 becomes -15372 over 10000. The count is of
    // fractions, each 8 bytes long.
    static Entry rationals(quint16 tag, quint16 type, std::vector<double> values)
    {
        QByteArray bytes;
        for (double v : values) {
            const qint32 n = qint32(std::lround(v * 10000));
            const qint32 d = 10000;
            bytes.append(reinterpret_cast<const char *>(&n), 4);
            bytes.append(reinterpret_cast<const char *>(&d), 4);
        }
        return {tag, type, quint32(values.size()), bytes};
    }
};

// Needs one strip for each directory, in the same order, and a second directory if an entry has
// tag 330. All offsets are worked out before any directory is written, since the directories come
// first in the file but point at what follows them.
QByteArray assemble(const QList<QList<Tiff::Entry>> &ifds, const QList<QByteArray> &strips)
{
    // Layout: header, the directories one after another, their long values, then the strips.
    // Each directory's strip offset (tag 273) and sub-directory (330) are patched in.
    QByteArray out("II*\0", 4);
    quint32 first = 8;
    out.append(reinterpret_cast<const char *>(&first), 4);
    std::vector<quint32> ifdAt;
    quint32 at = 8;
    for (const auto &ifd : ifds) {
        ifdAt.push_back(at);
        // A directory takes a 2-byte count, 12 bytes an entry and a 4-byte link. writeDng's 19
        // entries in the first make 234 bytes, so its second directory starts at 8 + 234 = 242.
        at += 2 + 12 * quint32(ifd.size()) + 4;
    }
    quint32 valuesAt = at;
    // This sum has to follow the same rule as the writing loop below: values over 4 bytes are
    // stored outside and padded to an even length. If the two differed, every strip offset would
    // be off.
    qint64 valueBytes = 0;
    for (const auto &ifd : ifds)
        for (const auto &e : ifd)
            if (e.value.size() > 4)
                valueBytes += e.value.size() + (e.value.size() & 1);
    quint32 stripAt = valuesAt + quint32(valueBytes);
    std::vector<quint32> stripOffsets;
    for (const QByteArray &strip : strips) {
        stripOffsets.push_back(stripAt);
        stripAt += quint32(strip.size());
    }
    QByteArray values;
    for (int i = 0; i < ifds.size(); ++i) {
        QByteArray dir;
        const quint16 count = quint16(ifds[i].size());
        dir.append(reinterpret_cast<const char *>(&count), 2);
        // A copy, so that patching leaves the caller's entries alone.
        for (Tiff::Entry e : ifds[i]) {
            // The placeholder is one 4-byte long, and so is its replacement, so the layout
            // computed above still holds.
            if (e.tag == 273)
                e.value = Tiff::longs(273, {stripOffsets[size_t(i)]}).value;
            // The sub-directory is taken to be the second one in the list.
            if (e.tag == 330)
                e.value = Tiff::longs(330, {ifdAt[1]}).value;
            dir.append(reinterpret_cast<const char *>(&e.tag), 2);
            dir.append(reinterpret_cast<const char *>(&e.type), 2);
            dir.append(reinterpret_cast<const char *>(&e.count), 4);
            if (e.value.size() <= 4) {
                // A value of up to 4 bytes sits in the entry itself, at the left of the field
                // where an offset would otherwise be.
                dir.append(e.value.leftJustified(4, '\0'));
            } else {
                // `values` grows as entries are written, so its present size is the place the next
                // long value will get.
                const quint32 offset = valuesAt + quint32(values.size());
                dir.append(reinterpret_cast<const char *>(&offset), 4);
                values.append(e.value);
                if (e.value.size() & 1)
                    values.append('\0');
            }
        }
        // The sub-directory of the sensor data isn't in the main chain.
        const quint32 next = 0;
        dir.append(reinterpret_cast<const char *>(&next), 4);
        out.append(dir);
    }
    out.append(values);
    for (const QByteArray &strip : strips)
        out.append(strip);
    return out;
}

// Undoes the sRGB curve for one 8-bit channel, giving 0 to 1. Near black the curve is a straight
// line, hence the two cases: 255 gives 1, while 128 gives about 0.216, far less than half.
double linear(int srgb)
{
    const double c = srgb / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
} // namespace

namespace test {

// Stores `sensor` as 16-bit linear RGB and `preview` as 8-bit RGB, both uncompressed. A null
// preview is replaced by the sensor picture shrunk to one pixel, since the main directory needs
// some picture. The orientation is just recorded in tag 274; no pixels are turned.
bool writeDng(const QImage &sensor, const QImage &preview, const QString &path, int orientation)
{
    const QImage rgb = sensor.convertToFormat(QImage::Format_RGB888);
    const quint32 w = quint32(rgb.width());
    const quint32 h = quint32(rgb.height());
    QByteArray samples;
    samples.reserve(qsizetype(w) * h * 6);
    for (quint32 y = 0; y < h; ++y) {
        // Rows are read one by one because QImage pads each to a multiple of 4 bytes: 5 RGB pixels
        // take 15 bytes but occupy 16. The strip must have no such gaps.
        const uchar *line = rgb.constScanLine(int(y));
        for (quint32 x = 0; x < w * 3; ++x) {
            // Stretches the linear value over the full 16 bits, so 255 becomes 65535.
            const quint16 v = quint16(std::lround(linear(line[x]) * 65535));
            samples.append(reinterpret_cast<const char *>(&v), 2);
        }
    }
    // The preview is the main directory, the sensor data its sub-directory, as cameras do.
    const QImage small = (preview.isNull() ? rgb.scaled(1, 1) : preview).convertToFormat(QImage::Format_RGB888);
    QByteArray thumb;
    for (int y = 0; y < small.height(); ++y)
        thumb.append(reinterpret_cast<const char *>(small.constScanLine(y)), small.width() * 3);
    // Entries must be kept in ascending tag order, as TIFF demands and assemble doesn't sort. The
    // zeros for tags 273 and 330 are placeholders that assemble fills in. Tag 254 set to 1 marks
    // this directory as a reduced picture.
    const QList<Tiff::Entry> main{
        Tiff::longs(254, {1}),
        Tiff::longs(256, {quint32(small.width())}),
        Tiff::longs(257, {quint32(small.height())}),
        Tiff::shorts(258, {8, 8, 8}),
        Tiff::shorts(259, {1}),
        Tiff::shorts(262, {2}),
        Tiff::ascii(271, "Mirvo"),
        Tiff::ascii(272, "Test Camera"),
        Tiff::longs(273, {0}),
        Tiff::shorts(274, {quint16(orientation)}),
        Tiff::shorts(277, {3}),
        Tiff::longs(278, {quint32(small.height())}),
        Tiff::longs(279, {quint32(thumb.size())}),
        Tiff::longs(330, {0}),
        Tiff::bytes(50706, QByteArray("\x01\x04\x00\x00", 4)),
        Tiff::ascii(50708, "Mirvo Test Camera"),
        // The camera's colours are linear sRGB: the matrix from XYZ (D65) to them.
        Tiff::rationals(50721, 10, {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570}),
        Tiff::rationals(50728, 5, {1, 1, 1}),
        Tiff::shorts(50778, {21}),
    };
    // The full-size picture, with 0 in tag 254. Photometric value 34892 is DNG's LinearRaw: three
    // finished samples a pixel, with no colour filter mosaic to interpolate.
    const QList<Tiff::Entry> raw{
        Tiff::longs(254, {0}),
        Tiff::longs(256, {w}),
        Tiff::longs(257, {h}),
        Tiff::shorts(258, {16, 16, 16}),
        Tiff::shorts(259, {1}),
        Tiff::shorts(262, {34892}),
        Tiff::longs(273, {0}),
        Tiff::shorts(277, {3}),
        Tiff::longs(278, {h}),
        Tiff::longs(279, {quint32(samples.size())}),
        Tiff::shorts(284, {1}),
    };
    QFile file(path);
    // Strips are listed in the order of their directories: the preview's bytes for `main`, the
    // samples for `raw`.
    return file.open(QIODevice::WriteOnly) && file.write(assemble({main, raw}, {thumb, samples})) > 0;
}

// `deep` matters for PSD and PSB alone, where it asks for 16 bits a channel; the other routes
// ignore it. An extension not handled by name goes to Qt as the format, and writing fails if Qt
// has no writer for it.
bool writeSample(const QImage &picture, const QString &path, bool deep)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (kRawExtensions.contains(extension))
        return writeDng(picture, picture.scaled(picture.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation), path);
    if (extension == u"heic" || extension == u"heif")
        return throughTool(picture, path, QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("{in}"), QStringLiteral("-o"), QStringLiteral("{out}")});
    if (extension == u"avif")
        return throughTool(picture, path, QStringLiteral("heif-enc"), {QStringLiteral("-A"), QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("{in}"), QStringLiteral("-o"), QStringLiteral("{out}")});
    if (extension == u"jp2")
        return throughTool(picture, path, QStringLiteral("opj_compress"), {QStringLiteral("-i"), QStringLiteral("{in}"), QStringLiteral("-o"), QStringLiteral("{out}")});
    // Qt writes no GIF.
    if (extension == u"gif")
        return throughTool(picture, path, QStringLiteral("convert"), {QStringLiteral("{in}"), QStringLiteral("{out}")});
    // The upper-case prefix, as in "PSB:", tells convert the format outright, ahead of the file's
    // extension.
    if (extension == u"psd" || extension == u"psb")
        return throughTool(picture, path, QStringLiteral("convert"),
                           {QStringLiteral("{in}"), QStringLiteral("-depth"), deep ? QStringLiteral("16") : QStringLiteral("8"),
                            extension.toUpper() + QStringLiteral(":{out}")});
    if (extension == u"pdf")
        return writePdf(picture, path);
    // Qt names its writers "jpeg" and "tiff", so the other spellings of those extensions are
    // mapped to them.
    QByteArray format = extension.toLatin1();
    if (extension == u"jpg" || extension == u"jpe" || extension == u"jfif")
        format = "jpeg";
    else if (extension == u"tif")
        format = "tiff";
    QImageWriter writer(path, format);
    writer.setQuality(92);
    // RGB32 has no alpha channel, so transparency isn't kept on this route.
    return writer.write(picture.convertToFormat(QImage::Format_RGB32));
}

// Differs from writeSample's HEIC route by the -t option, which has heif-enc embed a thumbnail no
// larger than `previewSide` on its longer side.
bool writeHeicWithPreview(const QImage &picture, const QString &path, int previewSide)
{
    return throughTool(picture, path, QStringLiteral("heif-enc"),
                       {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-t"), QString::number(previewSide),
                        QStringLiteral("{in}"), QStringLiteral("-o"), QStringLiteral("{out}")});
}

// The extension alone selects the format, through the temporary file's name. An empty result means
// the folder, the writing or the reading back failed, for instance because a converter isn't
// installed.
QByteArray sampleBytes(const QImage &picture, const QString &extension)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("sample.") + extension);
    if (!scratch.isValid() || !writeSample(picture, path))
        return {};
    // Declared after the folder, so it is closed before the folder is deleted.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace test
