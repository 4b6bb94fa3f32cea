#pragma once

// Files of this machine shown as results, an index over them, a trash inside the test home
// and panels that answer as the test says: what the file operations' tests share.

#include "fetch/FileOps.h"
#include "fetch/FilePanels.h"
#include "local/IndexTesting.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/Settings.h"
#include "saved/Bookmarks.h"
#include "support/Await.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace test {

class FileOpsFixture : public ::testing::Test
{
protected:
    static constexpr int kDeadlineMs = 60000;

    void SetUp() override
    {
        // The desktop's trash lives under the data folder, which the test runner put inside
        // the test home.
        trashHome = qEnvironmentVariable("XDG_DATA_HOME");
        ASSERT_TRUE(trashHome.startsWith(qEnvironmentVariable("MVI_HOME")));
        // As a new process finds them: the trash empty and asking before it takes anything, and
        // nothing kept to undo or noticed, whatever an earlier test of this process trashed,
        // told it or left undoable. The undo left behind is put aside unrun, for one that does
        // nothing; offering it also sets the notice, which goes after it.
        QDir(trashHome + QStringLiteral("/Trash")).removeRecursively();
        Settings::remove(QString::fromLatin1(FileOps::kTrashNoAsk));
        SearchModel::shared().offerUndo(QStringLiteral("nothing"), [] {});
        SearchModel::shared().undo();
        SearchModel::shared().setNotice(std::nullopt);
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(root);
        library = std::make_unique<LocalLibrary>(dir.filePath(QStringLiteral("index.sqlite")));
        library->setFolders({root});
        FileOps::setLibrary(library.get());
        kept = FilePanels::current();
    }

    void TearDown() override
    {
        dropBookmarks();
        FileOps::setLibrary(nullptr);
        FilePanels::current() = kept;
    }

    // The bookmarks of this test's files are its own: later tests of the process (or cases of
    // the test) start without them, wherever they point by now.
    void dropBookmarks()
    {
        const QString folder = QUrl::fromLocalFile(dir.path()).toString(QUrl::FullyEncoded) + u'/';
        for (const Bookmarks::Saved &item : QList<Bookmarks::Saved>(Bookmarks::shared().items())) {
            if (item.full.startsWith(folder))
                Bookmarks::shared().toggle(Hit(0, item.raw()));
        }
    }

    // A photograph-like JPEG that the index takes.
    QString picture(const QString &relative, quint32 seed)
    {
        const QString path = root + u'/' + relative;
        EXPECT_TRUE(test::writeScene(path, seed));
        return path;
    }

    void index() { ASSERT_TRUE(test::indexOnce(*library, kDeadlineMs)); }

    // The indexed paths with their stored lower-case names, of the test's index unless another is named.
    QMap<QString, QString> rows(LocalLibrary *of = nullptr)
    {
        return test::await((of ? of : library.get())->db().on([](LocalDB &d) {
            QMap<QString, QString> found;
            d.query(QStringLiteral("SELECT path, name FROM pics"), {},
                    [&found](const LocalDB::Row &row) { found.insert(row.text(0), row.text(1)); });
            return found;
        }));
    }

    // The files as results of the one model, in the given order.
    QList<Hit *> show(const QStringList &paths, qint64 bytes = 0)
    {
        SearchModel &model = SearchModel::shared();
        QList<RawHit> batch;
        int rank = 0;
        for (const QString &path : paths) {
            RawHit raw;
            raw.full = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            raw.thumb = raw.full;
            raw.title = QFileInfo(path).fileName();
            raw.rank = ++rank;
            raw.bytes = bytes;
            batch << raw;
        }
        model.showBookmarks();
        model.add(QStringLiteral("local"), batch);
        model.rebuild();
        QList<Hit *> hits;
        for (const RawHit &raw : std::as_const(batch))
            hits << model.byKey(raw.key());
        return hits;
    }

    // Waits until the notice reads `text`; false when it never does.
    static bool noticeBecomes(const QString &text)
    {
        SearchModel &model = SearchModel::shared();
        QSignalSpy changed(&model, &SearchModel::noticeChanged);
        while (model.notice().value_or(QString()) != text) {
            if (!changed.wait(kDeadlineMs))
                return false;
        }
        return true;
    }

    // The trashed files and the trash's records of them.
    QStringList trashFiles() const { return QDir(trashHome + QStringLiteral("/Trash/files")).entryList(QDir::Files); }
    QStringList trashInfos() const { return QDir(trashHome + QStringLiteral("/Trash/info")).entryList(QDir::Files); }

    static QByteArray bytes(const QString &path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    static void write(const QString &path, const QByteArray &data)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
    }

    QString trashHome;
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<LocalLibrary> library;
    FilePanels kept;
};

} // namespace test
