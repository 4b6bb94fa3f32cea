/*
 * Runs trashing, moving, copying, saving and bookmarking on real files and checks that the disk,
 * the index and the results on show still agree afterwards. A typical test makes pictures, indexes
 * them, turns them into results with show(), runs one command on those and then undoes it through
 * the search model. Panels are replaced by functions that note the question and give a prepared
 * answer. Trashing, putting back and saving are followed by a wait for their notice, while moves
 * and copies are checked as soon as the call returns.
 */
#include "fetch/FileOps.h"

#include "fetch/FileOpsTesting.h"
#include "runtime/Settings.h"

#include <QClipboard>
#include <QGuiApplication>

using test::FileOpsFixture;

namespace {

// Stands in for the user at the trash question. `asked` gets two strings for each question, the
// message and the explanation, so an empty list means that nothing was asked.
class FileOpsTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        FilePanels::current().confirmTrash = [this](const QString &message, const QString &informative) {
            asked << message << informative;
            return answer;
        };
    }

    QStringList asked;
    // Read when the question comes, so a test can change it after SetUp. No value is a cancel; the
    // `true` inside a yes ends up in the kTrashNoAsk setting, as the first test checks.
    std::optional<FilePanels::Confirmed> answer = FilePanels::Confirmed{true};
};

} // namespace

TEST_F(FileOpsTest, TrashingTwoFilesAndUndoingBringsFilesRowsAndNamesBack)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    index();
    ASSERT_EQ(rows().keys(), (QStringList{a, b}));
    const QByteArray aBytes = bytes(a);
    SearchModel &model = SearchModel::shared();
    // The number is the size given to each result: two of 2,000,000 bytes make the "4.0 MB" in the
    // question below.
    const QList<Hit *> hits = show({a, b}, 2'000'000);
    model.setPicked({hits.at(0)->id(), hits.at(1)->id()});
    model.setSelecting(true);
    // Bookmarked before the trashing, to see at the end which file the bookmark belongs to.
    Bookmarks::shared().toggle(*hits.at(0));

    FileOps::trash(hits);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Move these 2 pictures to the Trash?"),
                                  QStringLiteral("4.0 MB. Undo (Ctrl+Z) or the file manager's Restore brings them back; they're only "
                                                 "deleted when you empty the Trash.")}));
    EXPECT_TRUE(Settings::value(QString::fromLatin1(FileOps::kTrashNoAsk)).toBool());
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(trashFiles(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    // The results leave the grid at once and picking ends with nothing left picked.
    EXPECT_EQ(model.shown(), 0);
    EXPECT_FALSE(model.selecting());
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 2 pictures to the Trash.")));
    EXPECT_EQ(model.undoLabel(), QStringLiteral("Moved 2 pictures to the Trash."));
    EXPECT_TRUE(rows().isEmpty());

    // Meanwhile a new file took the first one's name.
    write(a, "taken");
    // "a.jpg" is taken by now, so the first picture has to come back as "a 2.jpg", while "b.jpg"
    // gets its own name again. File, index row, row name and bookmark must all agree on the new
    // name.
    model.undo();
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Put back 2 pictures.")));
    const QString a2 = root + QStringLiteral("/a 2.jpg");
    EXPECT_EQ(bytes(a), QByteArray("taken"));
    EXPECT_EQ(bytes(a2), aBytes);
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_TRUE(trashFiles().isEmpty());
    // The trash keeps a file and an info entry for each item. Both have to go, or the file manager
    // would list something that is no longer there.
    EXPECT_TRUE(trashInfos().isEmpty());
    const QMap<QString, QString> back = rows();
    EXPECT_EQ(back.keys(), (QStringList{a2, b}));
    EXPECT_EQ(back.value(a2), QStringLiteral("a 2.jpg"));
    // An undo is used up once it has run; a second one would look for files that have already left
    // the trash.
    EXPECT_FALSE(model.undoLabel());
    // The bookmark of the file put back under another name went with it, and left its old
    // name to the file that took it meanwhile.
    QStringList marked;
    for (const Bookmarks::Saved &item : Bookmarks::shared().items())
        marked << item.full;
    // Bookmarks hold the address fully encoded, so the space in "a 2.jpg" is compared as %20.
    EXPECT_TRUE(marked.contains(QUrl::fromLocalFile(a2).toString(QUrl::FullyEncoded)));
    EXPECT_FALSE(marked.contains(QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded)));
}

TEST_F(FileOpsTest, PutBackAfterTheTrashWasPartlyEmptiedSaysHowManyCameBack)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QString c = picture(QStringLiteral("Old/c.jpg"), 3);
    // Set before the trashing, so the command goes ahead without a question and `asked` stays
    // empty.
    Settings::setValue(QString::fromLatin1(FileOps::kTrashNoAsk), true);
    FileOps::trash(show({a, b, c}));
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 3 pictures to the Trash.")));
    // Two are emptied from the trash, and the third's folder is gone.
    ASSERT_TRUE(QFile::remove(trashHome + QStringLiteral("/Trash/files/a.jpg")));
    ASSERT_TRUE(QFile::remove(trashHome + QStringLiteral("/Trash/files/b.jpg")));
    ASSERT_TRUE(QDir(root + QStringLiteral("/Old")).removeRecursively());

    SearchModel::shared().undo();
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Put back 1 of 3 (the others aren't in the Trash any more).")));
    // The file is back although its folder "Old" was removed, so putting back has to make the
    // folder again first.
    EXPECT_TRUE(QFileInfo::exists(c));
    EXPECT_FALSE(QFileInfo::exists(a));
}

TEST_F(FileOpsTest, TheTrashAsksAboutOneFileByTitleAndACancelChangesNothing)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    answer = std::nullopt;
    const QList<Hit *> hits = show({a});
    // A notice that is already there shows that a cancel leaves it alone; an empty one couldn't
    // tell.
    SearchModel::shared().setNotice(QStringLiteral("before"));
    FileOps::trash(hits);
    // A single file is asked about by its title. No size was given to show() here, so the
    // explanation starts without one, unlike the text for two files above.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Move “a.jpg” to the Trash?"),
                                  QStringLiteral("Undo (Ctrl+Z) or the file manager's Restore brings it back; it's only deleted when "
                                                 "you empty the Trash.")}));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(SearchModel::shared().shown(), 1);
    EXPECT_EQ(SearchModel::shared().notice(), QStringLiteral("before"));
    EXPECT_FALSE(Settings::value(QString::fromLatin1(FileOps::kTrashNoAsk)).toBool());
}

TEST_F(FileOpsTest, AFileThatCantGoToTheTrashStaysAndIsNamed)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QList<Hit *> hits = show({a});
    // The result is still on show but its file is gone, so the move to the trash really fails. The
    // result must then stay in the grid, and no undo may be offered, since nothing was moved.
    ASSERT_TRUE(QFile::remove(a));
    FileOps::trash(hits);
    ASSERT_TRUE(SearchModel::shared().notice());
    // Just the beginning is compared; the reason behind the file name is left open.
    EXPECT_TRUE(SearchModel::shared().notice()->startsWith(QStringLiteral("Nothing was moved to the Trash: a.jpg: ")))
        << SearchModel::shared().notice()->toStdString();
    EXPECT_EQ(SearchModel::shared().shown(), 1);
    EXPECT_FALSE(SearchModel::shared().undoLabel());
}

// Moving and copying: where the files go, what the results and the index do, what the
// notice says, and what the undo brings back. Files already in the target keep their bytes.
TEST_F(FileOpsTest, MovesAndCopiesLandUnderFreeNamesAndUndoAsTheySay)
{
    // One move or copy of "a.jpg" and "b.jpg". `landed` lists where they end up, in the same
    // order, and `undone` is null where nothing happened and so no undo may be offered.
    struct Case {
        const char *name;
        bool copy;
        const char *into; // relative to the pictures folder, "" for the same folder
        bool taken;       // the target already holds a file named like the first
        QStringList landed;
        const char *notice;
        const char *undone;
    };
    // A copy into the same folder meets its own originals, so both names get a number. With a file
    // "a.jpg" already in "Trips" only the first one does, giving "a 2.jpg" and "b.jpg".
    const Case cases[] = {
        {"move into the same folder", false, "", false, {"a.jpg", "b.jpg"}, "Nothing was moved (they're already there).", nullptr},
        {"copy into the same folder", true, "", false, {"a 2.jpg", "b 2.jpg"}, "Copied 2 pictures to Pictures.",
         "The 2 copies are in the Trash."},
        {"move across folders", false, "Trips", false, {"a.jpg", "b.jpg"}, "Moved 2 pictures to Trips.", "Moved 2 pictures back."},
        {"move onto a taken name", false, "Trips", true, {"a 2.jpg", "b.jpg"}, "Moved 2 pictures to Trips.",
         "Moved 2 pictures back."},
        {"copy onto a taken name", true, "Trips", true, {"a 2.jpg", "b.jpg"}, "Copied 2 pictures to Trips.",
         "The 2 copies are in the Trash."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with an empty folder; files of the case before would take names and
        // change the numbers.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        const QString a = picture(QStringLiteral("a.jpg"), 1);
        const QString b = picture(QStringLiteral("b.jpg"), 2);
        const QByteArray aBytes = bytes(a);
        index();
        const QString target = QLatin1String(c.into).isEmpty() ? root : root + u'/' + QLatin1String(c.into);
        QDir().mkpath(target);
        if (c.taken)
            write(target + QStringLiteral("/a.jpg"), "already here");
        const QList<Hit *> hits = show({a, b});

        // With the target given, no panel asks for a folder.
        FileOps::move(hits, c.copy, target);
        EXPECT_EQ(SearchModel::shared().notice(), QString::fromUtf8(c.notice));
        QStringList landed;
        for (const QString &name : c.landed) {
            landed << target + u'/' + name;
            EXPECT_TRUE(QFileInfo::exists(target + u'/' + name)) << name.toStdString();
        }
        // Compares the contents, so a file that merely has the expected name isn't taken for the
        // picture.
        EXPECT_EQ(bytes(landed.first()), aBytes);
        if (c.taken) {
            EXPECT_EQ(bytes(target + QStringLiteral("/a.jpg")), QByteArray("already here"));
        }
        // Moving into the same folder changes nothing, so it counts as not moved and has to leave
        // files and results as a copy does.
        const bool moved = !c.copy && target != root;
        // A moved file's result follows it; a copy leaves the results where they were.
        EXPECT_EQ(hits.at(0)->local().toLocalFile(), moved ? landed.at(0) : a);
        EXPECT_EQ(hits.at(0)->title, QFileInfo(hits.at(0)->local().toLocalFile()).fileName());
        EXPECT_EQ(QFileInfo::exists(a), !moved);
        if (moved) {
            EXPECT_EQ(rows().keys(), (QStringList{landed.at(0), landed.at(1)}));
        }

        if (!c.undone) {
            EXPECT_FALSE(SearchModel::shared().undoLabel());
            continue;
        }
        SearchModel::shared().undo();
        // The undo differs: moved files go back to their old places, copies go to the trash.
        // Either way the originals must be there with their bytes and the results must point to
        // them again.
        EXPECT_EQ(SearchModel::shared().notice(), QString::fromUtf8(c.undone));
        EXPECT_EQ(bytes(a), aBytes);
        EXPECT_TRUE(QFileInfo::exists(b));
        EXPECT_FALSE(QFileInfo::exists(landed.at(1)) && landed.at(1) != b);
        EXPECT_EQ(hits.at(0)->local().toLocalFile(), a);
        if (moved) {
            EXPECT_EQ(rows().keys(), (QStringList{a, b}));
        }
        if (c.taken) {
            EXPECT_EQ(bytes(target + QStringLiteral("/a.jpg")), QByteArray("already here"));
        }
    }
}

TEST_F(FileOpsTest, AFailedMoveIsNamedAndTheRestGoOn)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QString into = root + QStringLiteral("/Trips");
    QDir().mkpath(into);
    const QList<Hit *> hits = show({a, b});
    // Removed after show(), so the first result points to nothing and its move fails, while the
    // second can still go through.
    ASSERT_TRUE(QFile::remove(a));
    FileOps::move(hits, false, into);
    const QString notice = SearchModel::shared().notice().value_or(QString());
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Moved 1 picture to Trips; 1 couldn't be (a.jpg: "))) << notice.toStdString();
    EXPECT_TRUE(QFileInfo::exists(into + QStringLiteral("/b.jpg")));
    // No reservation is left where the failed file would have gone.
    EXPECT_FALSE(QFileInfo::exists(into + QStringLiteral("/a.jpg")));

    // The failed result still stands for "a.jpg", so it can be tried again. Alone it gives the
    // other wording, since now nothing was moved at all.
    FileOps::move({hits.at(0)}, false, into);
    EXPECT_TRUE(SearchModel::shared().notice()->startsWith(QStringLiteral("Nothing was moved: a.jpg: ")));
}

TEST_F(FileOpsTest, ThePanelAsksWithTheCountOrTitleAndRemembersTheFolder)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    // Without a remembered folder the first question has no start. The copy then stores the chosen
    // one, and the move that follows starts there, so both commands share this setting.
    Settings::remove(QString::fromLatin1(FileOps::kLastMoveFolder));
    QList<FilePanels::Folder> questions;
    const QString into = root + QStringLiteral("/Chosen");
    QDir().mkpath(into);
    FilePanels::current().folder = [&](const FilePanels::Folder &asked) {
        questions << asked;
        return std::optional<QString>(into);
    };
    const QList<Hit *> hits = show({a, b});
    FileOps::move({hits.at(0)}, true);
    FileOps::move(hits, false);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions.at(0).prompt, QStringLiteral("Copy Here"));
    EXPECT_EQ(questions.at(0).message, QStringLiteral("Copy “a.jpg” to:"));
    EXPECT_TRUE(questions.at(0).start.isEmpty());
    EXPECT_EQ(questions.at(1).prompt, QStringLiteral("Move Here"));
    EXPECT_EQ(questions.at(1).message, QStringLiteral("Move 2 pictures to:"));
    EXPECT_EQ(questions.at(1).start, into);
    // The copy took "a.jpg"; the moved one comes in beside it.
    EXPECT_TRUE(QFileInfo::exists(into + QStringLiteral("/a 2.jpg")));

    // Web results have no file: nothing is asked and nothing happens.
    RawHit web;
    web.full = QStringLiteral("https://img.example/1.jpg");
    SearchModel::shared().add(QStringLiteral("google"), {web});
    Hit *webHit = SearchModel::shared().byKey(web.key());
    ASSERT_TRUE(webHit);
    // Stays as it is if the two commands below really do nothing.
    SearchModel::shared().setNotice(QStringLiteral("before"));
    FileOps::move({webHit}, false);
    FileOps::trash({webHit});
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(SearchModel::shared().notice(), QStringLiteral("before"));
}

TEST_F(FileOpsTest, SavingFullPicturesCountsAndNamesTheFolder)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QString out = dir.filePath(QStringLiteral("Out"));
    QDir().mkpath(out);
    write(out + QStringLiteral("/a.jpg"), "mine");
    FilePanels::Folder question;
    FilePanels::current().folder = [&](const FilePanels::Folder &asked) {
        question = asked;
        return std::optional<QString>(out);
    };
    QStringList lines;
    SearchModel &model = SearchModel::shared();
    const QList<Hit *> hits = show({a, b});
    // Declared after `lines`, so it is destroyed first and ends the connection before the list
    // goes. The model outlives the test and would otherwise call into variables that are gone.
    QObject context;
    QObject::connect(&model, &SearchModel::preparingChanged, &context, [&] {
        // The signal also comes when the line is taken away, and then there is no text to note.
        if (model.preparing())
            lines << *model.preparing();
    });
    FileOps::save(hits);
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Saved 2 to Out.")));
    EXPECT_EQ(question.prompt, QStringLiteral("Save Here"));
    EXPECT_EQ(question.message, QStringLiteral("Save the full 2 pictures to:"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Saving 1 of 2…"), QStringLiteral("Saving 2 of 2…")}));
    EXPECT_FALSE(model.preparing());
    // The file that was in the folder keeps its name and bytes, and the saved picture takes a
    // number beside it.
    EXPECT_EQ(bytes(out + QStringLiteral("/a.jpg")), QByteArray("mine"));
    EXPECT_EQ(bytes(out + QStringLiteral("/a 2.jpg")), bytes(a));
    EXPECT_EQ(Settings::value(QString::fromLatin1(FileOps::kLastSaveFolder)).toString(), out);
    EXPECT_FALSE(model.undoLabel() && model.undoLabel()->startsWith(QStringLiteral("Saved")));
}

TEST_F(FileOpsTest, LinksAndBookmarksSayWhatTheyDid)
{
    SearchModel &model = SearchModel::shared();
    QList<RawHit> batch;
    for (int n = 1; n <= 3; ++n) {
        RawHit raw;
        raw.full = QStringLiteral("https://img.example/%1.jpg").arg(n);
        // The second result has no page, so its link has to be the address of the picture itself;
        // the copied text below shows both kinds.
        raw.page = n == 2 ? QString() : QStringLiteral("https://pages.example/%1").arg(n);
        raw.rank = n;
        batch << raw;
    }
    model.showBookmarks();
    model.add(QStringLiteral("google"), batch);
    model.rebuild();
    QList<Hit *> hits;
    for (const RawHit &raw : std::as_const(batch))
        hits << model.byKey(raw.key());

    FileOps::copyLinks({hits.at(0)});
    EXPECT_EQ(model.notice(), QStringLiteral("Copied the link."));
    FileOps::copyLinks(hits);
    EXPECT_EQ(model.notice(), QStringLiteral("Copied 3 links."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("https://pages.example/1\nhttps://img.example/2.jpg\nhttps://pages.example/3"));

    FileOps::bookmark({hits.at(0)});
    EXPECT_EQ(model.notice(), QStringLiteral("Bookmarked 1. The star button shows your bookmarks."));
    FileOps::bookmark({hits.at(0)});
    // The same result again adds nothing, and the notice says so instead of counting 0.
    EXPECT_EQ(model.notice(), QStringLiteral("They're bookmarked already."));
    FileOps::unbookmark(hits);
    // Three results are given but one was bookmarked, so the count is of bookmarks removed, not of
    // results passed in.
    EXPECT_EQ(model.notice(), QStringLiteral("Removed 1 bookmark."));
    EXPECT_EQ(model.shown(), 0);
}

TEST(FileOpsTexts, IndexRowsFollowTheNamesPutBackGave)
{
    LocalLibrary::Rows rows{{QStringLiteral("/p/a.jpg"), QStringLiteral("a.jpg"), QStringLiteral("/p")},
                            {QStringLiteral("/p/b.jpg"), QStringLiteral("b.jpg"), QStringLiteral("/p")}};
    // The new name is written with an e and a separate accent, and with capitals. The path column
    // must keep exactly that, as it has to match the file on disk, while the name column gets the
    // joined letter in lower case: "café 2.jpg".
    const LocalLibrary::Rows out = FileOps::retargeted(rows, {{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/Cafe\u0301 2.JPG")}});
    EXPECT_EQ(out.at(0).at(0).text(), QStringLiteral("/p/Cafe\u0301 2.JPG"));
    EXPECT_EQ(out.at(0).at(1).text(), QStringLiteral("caf\u00e9 2.jpg"));
    EXPECT_EQ(out.at(0).at(2).text(), QStringLiteral("/p"));
    // A row whose path isn't among the renamed ones goes through unchanged.
    EXPECT_EQ(out.at(1).at(0).text(), QStringLiteral("/p/b.jpg"));
    EXPECT_EQ(FileOps::countPhrase(0), QStringLiteral("0 pictures"));
    EXPECT_EQ(FileOps::countPhrase(1), QStringLiteral("1 picture"));
}

TEST_F(FileOpsTest, PutBackRunsASearchOfThisMachineAgainButNotAWebSearch)
{
    SearchModel &model = SearchModel::shared();
    Settings::setValue(QString::fromLatin1(FileOps::kTrashNoAsk), true);
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "this machine" : "the web");
        const QString a = picture(QStringLiteral("a.jpg"), 1);
        const QList<Hit *> hits = show({a});
        // The search shown at the undo is one of this machine, or of the bookmarks.
        Query query = model.query();
        query.local = local;
        query.bookmarks = !local;
        FileOps::trash(hits);
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 1 picture to the Trash.")));
        // Makes this the search on show, so the undo has to decide by it and not by the one the
        // files were trashed from.
        model.begin(query, false);
        // Read after begin(), so a higher number later comes from the undo alone. The number must
        // grow for a search of this machine, where the file belongs among the results again, and
        // stay the same otherwise.
        const qint64 before = model.generation();
        model.undo();
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Put back 1 picture.")));
        EXPECT_EQ(model.generation() > before, local);
        EXPECT_TRUE(QFileInfo::exists(a));
    }
}
