/*
 * Makes font files for tests by editing bytes in memory. renamedFont copies a TrueType file, walks
 * its table directory, appends a fresh name table from nameTable and points the directory at it;
 * the OS/2 class is changed in place. The small read and put helpers do the big-endian access the
 * format needs. writeFile then puts such bytes on disk, and the two path functions say where the
 * source fonts lie.
 */
#include "support/MadeFonts.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace test {
namespace {
// An sfnt file opens with a 12-byte header, its table count at 4. Then come 16-byte records: tag,
// checksum, offset at 8, length at 12.
constexpr int kDirectory = 12;
constexpr int kRecord = 16;

quint16 read16(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

quint32 read32(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

void put16(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToBigEndian(value, bytes.data() + at);
}

void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToBigEndian(value, bytes.data() + at);
}

void append16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToBigEndian(value, raw);
    bytes.append(raw, 2);
}

// A name table of Windows Unicode records only: family, style, full and PostScript names.
QByteArray nameTable(const QString &family)
{
    QString postScript = family;
    postScript.remove(u' ');
    // Ids stay in ascending order, as the name table's records must be sorted. A PostScript name
    // can't hold spaces, so "My Font" becomes "MyFont" there.
    const QList<std::pair<quint16, QString>> names = {
        {1, family}, {2, QStringLiteral("Regular")}, {4, family}, {6, postScript}};
    QByteArray strings;
    QByteArray table;
    append16(table, 0);
    append16(table, quint16(names.size()));
    // Where the strings begin: after the 6-byte header and four 12-byte records, at 54.
    append16(table, quint16(6 + 12 * names.size()));
    for (const auto &[id, text] : names) {
        QByteArray utf16;
        for (QChar c : text)
            append16(utf16, c.unicode());
        append16(table, 3);
        append16(table, 1);
        append16(table, 0x0409);
        append16(table, id);
        // Length and offset count bytes, not characters. The offset is relative to the string
        // area, so it is taken before this string is added.
        append16(table, quint16(utf16.size()));
        append16(table, quint16(strings.size()));
        strings += utf16;
    }
    return table + strings;
}
} // namespace

QString dejaVu(const QString &name)
{
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + name;
}

QString interRegular()
{
    return QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
}

QByteArray renamedFont(const QByteArray &font, const QString &family, int familyClass)
{
    // An OpenType file with CFF outlines starts with "OTTO" and so gives an empty result.
    if (font.size() < kDirectory || read32(font, 0) != 0x00010000)
        return {};
    QByteArray result = font;
    while (result.size() % 4)
        result.append('\0');
    const int tables = read16(font, 4);
    bool named = false;
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = kDirectory + i * kRecord;
        const QByteArray tag = font.mid(record, 4);
        const quint32 offset = read32(font, record + 8);
        if (tag == "name") {
            const QByteArray table = nameTable(family);
            // The new table goes at the padded end, and the old one stays behind unreferenced, so
            // no other table's offset moves.
            put32(result, record + 8, quint32(result.size()));
            put32(result, record + 12, quint32(table.size()));
            result += table;
            while (result.size() % 4)
                result.append('\0');
            named = true;
        } else if (tag == "OS/2") {
            // The class field lies 30 bytes into OS/2; class 8 is stored as 0x0800.
            put16(result, qsizetype(offset) + 30, quint16(familyClass << 8));
        }
    }
    return named ? result : QByteArray();
}

bool writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    // A folder that can't be made shows up as a failed open below.
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace test
