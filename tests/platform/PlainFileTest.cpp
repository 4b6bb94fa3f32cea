#include "platform/PlainFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

QString written(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile out(dir.filePath(name));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return out.fileName();
}

} // namespace

// Only plain files within the limit are read, whole or their first bytes; everything else is refused without a byte
// read from it and without waiting, whatever its name promises.
TEST(PlainFile, ReadsOnlyPlainFilesWithinTheLimitAndNeverWaits)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const qint64 limit = 16;
    const QString exact = written(folder, "exact.png", QByteArray(limit, 'x'));
    const QString over = written(folder, "over.png", QByteArray(limit + 1, 'x'));
    const QString empty = written(folder, "empty.png", QByteArray());
    const QString link = folder.filePath("link.png");
    ASSERT_TRUE(QFile::link(exact, link));
    const QString pipe = folder.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A hole of 64 GiB: reading it whole would take minutes and all the memory there is.
    const QString sparse = folder.filePath("sparse.png");
    {
        QFile out(sparse);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(out.resize(qint64(64) * 1024 * 1024 * 1024));
    }

    const struct {
        const char *name;
        QString path;
        qint64 limit;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"a file of the limit's size", exact, limit, QByteArray(limit, 'x')},
        {"an empty file", empty, limit, QByteArray()},
        {"a link to a plain file", link, limit, QByteArray(limit, 'x')},
        {"a byte over the limit", over, limit, std::nullopt},
        {"a pipe with no writer", pipe, limit, std::nullopt},
        {"a device that never ends", QStringLiteral("/dev/zero"), limit, std::nullopt},
        {"a folder", dir.path(), limit, std::nullopt},
        {"a huge sparse file", sparse, qint64(256) * 1024 * 1024, std::nullopt},
        {"nothing there", folder.filePath("missing.png"), limit, std::nullopt},
    };
    for (const auto &each : cases) {
        EXPECT_EQ(PlainFile::read(each.path, each.limit), each.bytes) << each.name;
        EXPECT_EQ(PlainFile::fits(each.path, each.limit), each.bytes.has_value()) << each.name;
        // A look at the start is made on the same terms.
        const std::optional<QByteArray> head = each.bytes ? std::optional(each.bytes->left(4)) : std::nullopt;
        EXPECT_EQ(PlainFile::head(each.path, each.limit, 4), head) << each.name;
    }
}
