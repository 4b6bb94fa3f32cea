/*
 * Exercises what can be done with a found picture: naming, pasting, copying, saving, opening,
 * revealing and dragging it. The tests build a Hit from a RawHit, pass it to Actions, then check
 * the clipboard, the files on disk, the drag's data or the notice in the shared SearchModel. Web
 * pictures come from a LocalHttpServer that is told its answers beforehand, and slow actions are
 * awaited through signals. The model, the clipboard and the replaced openers outlive a single
 * test, so tests that depend on a fresh notice clear it first, and those that install an opener or
 * runner remove it at their end.
 */
#include "fetch/Actions.h"

#include "fetch/DragItem.h"
#include "fetch/TestPictures.h"
#include "model/SearchModel.h"
#include "platform/FolderReveal.h"
#include "platform/Paths.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/LocalHttpServer.h"
#include "support/NamedFiles.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

using test::LocalHttpServer;

namespace {

// Gives back the full path, ready to pass to an action. The file is flushed and closed when `out`
// goes out of scope, so the bytes are on disk by the time the caller has the path. An existing
// file of that name is emptied first.
QString write(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile out(dir.filePath(name));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return out.fileName();
}

// A file that can't be opened reads as empty, so a missing result shows up as a failed comparison
// of bytes. An empty file looks the same.
QByteArray read(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Keeps the order of the list, since the tests compare which type is offered first as well as
// which types there are.
QStringList types(const QList<Actions::Representation> &list)
{
    QStringList out;
    for (const auto &each : list)
        out << each.type;
    return out;
}

// Runs an action and answers the notice it ends with, waiting for it when it comes later.
QString noticeOf(const std::function<void()> &action)
{
    SearchModel &model = SearchModel::shared();
    // Without this, a notice left by an earlier action would end the loop below at once and be
    // taken for this one's. It is cleared before the spy exists, so the clearing isn't recorded as
    // a change.
    model.setNotice(std::nullopt);
    QSignalSpy changed(&model, &SearchModel::noticeChanged);
    action();
    // An action that sets its notice before returning skips the loop. Otherwise the notice is
    // looked at again after each change, because a change may also be a clearing. The 30 seconds
    // apply to each wait and not to the whole; when they run out, the text returned makes the
    // caller's comparison fail readably.
    while (!model.notice()) {
        if (!changed.wait(30000))
            return QStringLiteral("(no notice)");
    }
    return *model.notice();
}

// Makes a result whose full address is a file: URL, which is what lets the actions work on the
// file on disk without a server. The path need not exist.
std::unique_ptr<Hit> localHit(const QString &path, const QString &title)
{
    RawHit raw;
    raw.full = QUrl::fromLocalFile(path).toString();
    raw.title = title;
    return std::make_unique<Hit>(1, raw);
}

} // namespace

TEST(ActionsUnique, NumbersTakenNamesBeforeTheirExtension)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const auto at = [&](const QString &name) { return QUrl::fromLocalFile(folder.filePath(name)); };
    EXPECT_EQ(Actions::unique(at("picture.jpg")), at("picture.jpg"));
    write(folder, "picture.jpg", "x");
    // Counting starts at 2, as the file without a number is the first. With "picture.jpg" and
    // "picture 2.jpg" both there, the next answer is "picture 3.jpg".
    EXPECT_EQ(Actions::unique(at("picture.jpg")), at("picture 2.jpg"));
    write(folder, "picture 2.jpg", "x");
    EXPECT_EQ(Actions::unique(at("picture.jpg")), at("picture 3.jpg"));
    write(folder, "notes", "x");
    EXPECT_EQ(Actions::unique(at("notes")), at("notes 2"));
    write(folder, "a.tar.gz", "x");
    // Only the last dot starts the extension, so the number lands after "a.tar" and not after "a".
    EXPECT_EQ(Actions::unique(at("a.tar.gz")), at("a.tar 2.gz"));
    write(folder, ".hidden", "x");
    // A leading dot belongs to the name and starts no extension: the number goes to the end, where
    // a plain split at the last dot would give " 2.hidden".
    EXPECT_EQ(Actions::unique(at(".hidden")), at(".hidden 2"));
}

TEST(ActionsFileName, TakesTheTitleOrSiteMadeSafeAndALocalNameWithoutItsExtension)
{
    // The title is tried first, then the site, then the word "picture". A title made only of
    // characters a file name can't keep gives "picture" and doesn't go back to the site. For a
    // file: address just the last extension goes, so "Holiday.2019.jpeg" keeps its "Holiday.2019".
    const struct {
        const char *full;
        const char *title;
        const char *site;
        const char *wanted;
    } cases[] = {
        {"https://a.example/x.jpg", "Red fox: in snow?", "a.example", "Red fox in snow"},
        {"https://a.example/x.jpg", "", "a.example", "a.example"},
        {"https://a.example/x.jpg", "", "", "picture"},
        {"https://a.example/x.jpg", "///:*?", "a.example", "picture"},
        {"file:///home/me/Pictures/Holiday.2019.jpeg", "Holiday.2019.jpeg", "", "Holiday.2019"},
        {"file:///home/me/Pictures/notes", "notes", "", "notes"},
    };
    for (const auto &c : cases) {
        RawHit raw;
        raw.full = QString::fromLatin1(c.full);
        Hit hit(1, raw);
        // Set after the result is made, which would otherwise name the site by the address.
        hit.title = QString::fromLatin1(c.title);
        hit.site = QString::fromLatin1(c.site);
        EXPECT_EQ(Actions::fileName(hit), QString::fromLatin1(c.wanted)) << c.title;
    }
}

TEST(ActionsPasteTypes, OwnBytesUnderTheirTypeARenderingWhereNeededAndNoTiffForBigPictures)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QImage image = test::textured(40, 30);
    const QByteArray png = test::encoded(image, "png");
    const QString pngFile = write(folder, "a.png", png);
    const QString webpFile = write(folder, "a.webp", test::encoded(image, "webp"));
    const QString broken = write(folder, "b.png", "not a picture");

    // The last argument says whether the picture counts as big. It is passed in by hand here, so a
    // 40 × 30 image can stand for both cases.
    const auto small = Actions::pasteTypes(pngFile, "png", false);
    EXPECT_EQ(types(small), (QStringList{"image/png", "image/tiff"}));
    // The PNG on offer is the file's own bytes, not a new encoding of the decoded image. The TIFF
    // is a rendering, so it is only checked to decode.
    EXPECT_EQ(small.first().bytes, png);
    EXPECT_FALSE(QImage::fromData(small.last().bytes, "TIFF").isNull());
    EXPECT_EQ(types(Actions::pasteTypes(pngFile, "png", true)), QStringList{"image/png"});

    // WebP isn't offered under its own type: a PNG rendering takes its place, and the size shows
    // that it holds the whole image. For a big picture only the TIFF is left out.
    const auto webp = Actions::pasteTypes(webpFile, "webp", false);
    EXPECT_EQ(types(webp), (QStringList{"image/png", "image/tiff"}));
    EXPECT_EQ(QImage::fromData(webp.first().bytes, "PNG").size(), QSize(40, 30));
    EXPECT_EQ(types(Actions::pasteTypes(webpFile, "webp", true)), QStringList{"image/png"});

    // Bytes that don't decode keep only what their format names; a file that can't be read
    // gives nothing.
    EXPECT_EQ(types(Actions::pasteTypes(broken, "png", false)), QStringList{"image/png"});
    // A WebP has to be decoded to make its PNG, so undecodable bytes leave nothing to offer,
    // whereas the broken PNG above could still go out as it was.
    EXPECT_TRUE(Actions::pasteTypes(broken, "webp", false).isEmpty());
    EXPECT_TRUE(Actions::pasteTypes(folder.filePath("missing.png"), "png", false).isEmpty());
}

TEST(ActionsCopy, PutsTheRepresentationsOnTheClipboardWithTheDetailsShownWhenAsked)
{
    QTemporaryDir dir;
    const QString path = write(QDir(dir.path()), "fox.png", test::encoded(test::textured(40, 30), "png"));
    // The file is the same 40 × 30 picture both times; only the size recorded in the result
    // differs. At 4000 × 3000, or 12 million pixels, a TIFF is offered, and at 8000 × 5000, or 40
    // million, it isn't, so the choice goes by the recorded size.
    for (const auto &[width, height, tiff] : {std::tuple{4000, 3000, true}, std::tuple{8000, 5000, false}}) {
        const auto hit = localHit(path, "fox.png");
        hit->setFormat("png");
        hit->setWidth(width);
        hit->setHeight(height);
        // Taken after the format and size are set, since the notice must show the details as they
        // stand at the copy.
        const QString details = hit->details();
        EXPECT_EQ(noticeOf([&] { Actions::copy(hit.get()); }), QStringLiteral("Copied (") + details + QStringLiteral(")."));
        EXPECT_FALSE(SearchModel::shared().preparing());
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->data("image/png"), read(path));
        EXPECT_EQ(data->hasFormat("image/tiff"), tiff) << width;
    }
}

// Copy reads a local result's file by its name, which may lead to a pipe or to a file larger
// than any picture by now: both are refused at once with the copy's failure, and a picture is
// still copied.
TEST(ActionsCopy, OnlyAPlainFileOfAPicturesSizeIsCopied)
{
    QTemporaryDir dir;
    const QByteArray png = test::encoded(test::textured(40, 30), "png");
    const test::NamedFiles files = test::NamedFiles::make(QDir(dir.path()), QStringLiteral("fox.png"), png);
    ASSERT_FALSE(files.picture.isEmpty());
    // Opening a pipe for reading normally blocks until a writer comes, and a block inside the
    // action would also keep the wait in noticeOf from running out. The last row shows that the
    // checks still let a real picture through.
    const struct {
        const char *name;
        QString path;
        bool copied;
    } cases[] = {
        {"a pipe with no writer", files.pipe, false},
        {"a file larger than any picture", files.huge, false},
        {"a picture", files.picture, true},
    };
    for (const auto &each : cases) {
        const auto hit = localHit(each.path, "fox.png");
        hit->setFormat("png");
        // Emptied for every row, so that bytes left by an earlier copy can't pass for this one's.
        // A refused copy must leave the clipboard without a PNG.
        QGuiApplication::clipboard()->clear();
        const QString notice = noticeOf([&] { Actions::copy(hit.get()); });
        EXPECT_EQ(notice, each.copied ? QStringLiteral("Copied (") + hit->details() + ")." : Actions::kUnreadableCopy) << each.name;
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // The clipboard may have no data object at all after a refusal, which counts as no bytes.
        EXPECT_EQ(data ? data->data("image/png") : QByteArray(), each.copied ? png : QByteArray()) << each.name;
    }
}

TEST(ActionsSave, SavingTwiceIntoDownloadsNumbersTheSecondCopy)
{
    LocalHttpServer server;
    const QByteArray bytes = test::encoded(test::textured(64, 48), "jpeg");
    server.answer("/fox.jpg", {200, bytes, "image/jpeg", {}});
    RawHit raw;
    raw.full = server.base() + "/fox.jpg";
    // The slash can't stay in a file name. It goes together with the doubled space it would leave,
    // which gives "Fox snow".
    raw.title = "Fox / snow";
    Hit hit(4, raw);
    const QString first = noticeOf([&] {
        Actions::saveToDownloads(&hit);
        // Checked inside the action, before the event loop runs again: the fetch is still under
        // way then, so its label must be showing. By the time the notice is there the label must
        // be gone.
        EXPECT_EQ(SearchModel::shared().preparing(), Actions::kGettingFull);
    });
    // The details are read after the fetch, so they carry the size it learned.
    EXPECT_EQ(hit.width(), 64);
    EXPECT_EQ(first, QStringLiteral("Saved to Downloads: Fox snow.jpg (") + hit.details() + ").");
    EXPECT_FALSE(SearchModel::shared().preparing());

    // "Fox snow.jpg" is taken by the first save, so this one becomes "Fox snow 2.jpg". Both names
    // count on the Downloads folder of the test run having neither file at the start.
    EXPECT_EQ(noticeOf([&] { Actions::saveToDownloads(&hit); }),
              QStringLiteral("Saved to Downloads: Fox snow 2.jpg (") + hit.details() + ").");
    EXPECT_EQ(read(QDir(Paths::saved()).filePath("Fox snow 2.jpg")), bytes);
    // One request for two saves: the second uses the picture the first one fetched.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(ActionsSave, AFailedFetchIsToldUnderTheActionsLabel)
{
    RawHit raw;
    raw.full = QStringLiteral("ftp://nowhere.example/a.jpg");
    Hit hit(5, raw);
    // The action's label comes first and the reason follows with its capital letter kept, unlike
    // in the notice of a failed drag, which goes on in lower case.
    EXPECT_EQ(noticeOf([&] { Actions::saveToDownloads(&hit); }),
              QStringLiteral("Save didn't work: The picture couldn't be downloaded (bad address)"));
    EXPECT_FALSE(SearchModel::shared().preparing());
}

TEST(ActionsSave, SaveAsRefusesThePictureItselfAndReplacesAnotherFileWhole)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString picture = write(folder, "fox.jpg", "new bytes");
    const QString other = write(folder, "other.jpg", "old bytes");

    // Source and target are the same file here. The save must refuse and leave the bytes alone, as
    // replacing a file by itself could lose the only copy.
    Actions::saveTo(QUrl::fromLocalFile(picture), picture);
    EXPECT_EQ(SearchModel::shared().notice(), QStringLiteral("That is the picture itself: it is already saved there."));
    EXPECT_EQ(read(picture), "new bytes");

    Actions::saveTo(QUrl::fromLocalFile(picture), other);
    // The notice is read straight after the call, without noticeOf, so saveTo has to finish its
    // work before it returns.
    EXPECT_EQ(SearchModel::shared().notice(), QStringLiteral("Saved: ") + other);
    EXPECT_EQ(read(other), "new bytes");

    const QString fresh = folder.filePath("fresh.jpg");
    Actions::saveTo(QUrl::fromLocalFile(picture), fresh);
    EXPECT_EQ(read(fresh), "new bytes");
    // No hidden ".mvi-*" file may stay beside the targets after the saves. QDir::Hidden is needed
    // for the check to mean anything, since names with a leading dot are otherwise left out of the
    // list.
    EXPECT_TRUE(folder.entryList({".mvi-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ActionsLinks, CopyTheRightAddressAndOpenOnlyWebAddresses)
{
    QList<QUrl> opened;
    // Takes the place of the real opener, so no browser starts and the addresses asked for can be
    // compared. Answering true reports that the opening worked.
    Actions::setOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // The page comes first, then `goto_`, then the full picture. The choice is made before the
    // scheme is judged: a "javascript:" page opens nothing, though a good https picture address
    // stands behind it. An empty `opens` means that the opener must not be called.
    const struct {
        const char *page;
        const char *goto_;
        const char *full;
        const char *opens;
    } cases[] = {
        {"https://site.example/p", "https://engine.example/g", "https://img.example/f.jpg", "https://site.example/p"},
        {"", "http://engine.example/g", "https://img.example/f.jpg", "http://engine.example/g"},
        {"", "", "https://img.example/f.jpg", "https://img.example/f.jpg"},
        {"javascript:alert(1)", "", "https://img.example/f.jpg", ""},
        {"ftp://site.example/p", "", "", ""},
        {"mailto:me@site.example", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        RawHit raw;
        raw.page = QString::fromLatin1(c.page);
        raw.goto_ = QString::fromLatin1(c.goto_);
        raw.full = QString::fromLatin1(c.full);
        Hit hit(1, raw);
        opened.clear();
        Actions::openInDefaultBrowser(&hit);
        EXPECT_EQ(opened, c.opens[0] ? QList<QUrl>{QUrl(c.opens)} : QList<QUrl>{}) << c.page;
    }

    // The picture: its full address, else its thumbnail's, handed over only when it is a web one.
    const struct {
        const char *full;
        const char *thumb;
        const char *opens;
    } pictures[] = {
        {"https://img.example/f.jpg", "https://img.example/t.jpg", "https://img.example/f.jpg"},
        {"", "http://img.example/t.jpg", "http://img.example/t.jpg"},
        {"javascript:alert(1)", "https://img.example/t.jpg", ""},
        {"", "data:image/png;base64,AAAA", ""},
    };
    // Here too the choice comes before the check: a full address with an unfit scheme opens
    // nothing and doesn't give way to the https thumbnail. The thumbnail is used only when the
    // full address is empty.
    for (const auto &c : pictures) {
        RawHit raw;
        raw.full = QString::fromLatin1(c.full);
        raw.thumb = QString::fromLatin1(c.thumb);
        Hit hit(3, raw);
        opened.clear();
        Actions::openPicture(&hit);
        EXPECT_EQ(opened, c.opens[0] ? QList<QUrl>{QUrl(c.opens)} : QList<QUrl>{}) << c.full << " " << c.thumb;
    }

    RawHit raw;
    raw.full = QStringLiteral("https://img.example/f.jpg");
    raw.thumb = QStringLiteral("https://img.example/t.jpg");
    Hit hit(2, raw);
    Actions::copyLink(&hit);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), raw.full);
    EXPECT_EQ(SearchModel::shared().notice(), QStringLiteral("Copied the link: ") + raw.full);
    // With the full address gone, the picture's link falls back to the thumbnail. `raw` still
    // holds both addresses to compare with.
    hit.full.clear();
    Actions::copyPictureLink(&hit);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), raw.thumb);
    EXPECT_EQ(SearchModel::shared().notice(), QStringLiteral("Copied the picture's link."));

    // A local result without its file does nothing at all.
    const auto local = localHit("/nowhere/x.jpg", "x.jpg");
    local->setLocal(QUrl());
    // A known text makes "nothing happened" visible: a copy, or even a notice of failure, would
    // replace it.
    SearchModel::shared().setNotice(QStringLiteral("before"));
    Actions::copyLink(local.get());
    EXPECT_EQ(SearchModel::shared().notice(), QStringLiteral("before"));
    // The opener holds a reference to `opened`, which ends with this test, so it must be removed
    // before a later action could call it.
    Actions::setOpener({});
}

TEST(ActionsReveal, AsksTheFileManagerAndOpensTheFolderWhenNoneAnswers)
{
    QTemporaryDir dir;
    const QString path = write(QDir(dir.path()), "a,b.png", test::encoded(test::textured(8, 8), "png"));
    QStringList arguments;
    // The first round plays a file manager that doesn't answer, the second one that does. The
    // fakes call `done` before they return, so everything can be checked right after openFolder.
    bool answer = false;
    QList<QUrl> folders;
    FolderReveal::setRunner([&](const QString &program, const QStringList &given, std::function<void(bool)> done) {
        EXPECT_EQ(program, QStringLiteral("dbus-send"));
        arguments = given;
        done(answer);
    });
    FolderReveal::setFolderOpener([&](const QUrl &folder, std::function<void(bool)> done) {
        folders << folder;
        done(true);
    });

    const auto hit = localHit(path, "a,b.png");
    Actions::openFolder(hit.get());
    // Stops here if the runner wasn't called, because the lookups below count back from the end of
    // the list and need it filled.
    ASSERT_FALSE(arguments.isEmpty());
    EXPECT_TRUE(arguments.contains("org.freedesktop.FileManager1.ShowItems"));
    // The comma of the name can't split the one item in two.
    EXPECT_EQ(arguments.at(arguments.size() - 2), "array:string:" + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).replace(",", "%2C"));
    // "array:string:" is 13 characters long; what follows it must lead back to the very same path
    // once the "%2C" is decoded.
    EXPECT_EQ(QUrl(arguments.at(arguments.size() - 2).mid(13)).toLocalFile(), path);
    EXPECT_EQ(folders, QList<QUrl>{QUrl::fromLocalFile(dir.path())});

    // Now the file manager shows the item itself, so the folder must not be opened as well.
    answer = true;
    folders.clear();
    Actions::openFolder(hit.get());
    EXPECT_TRUE(folders.isEmpty());
    // Both fakes refer to locals of this test and must be gone before those are.
    FolderReveal::setRunner({});
    FolderReveal::setFolderOpener({});
}

TEST(ActionsDrag, AWebResultCarriesItsAddressUntilItsFileIsThereAndThenTheFileUnderItsName)
{
    LocalHttpServer server;
    const QByteArray bytes = test::encoded(test::textured(30, 20), "png");
    server.answer("/drag.png", {200, bytes, "image/png", {}});
    RawHit raw;
    raw.full = server.base() + "/drag.png";
    raw.page = server.base() + "/owls.html";
    raw.title = QStringLiteral("Dragged owl");
    Hit hit(6, raw);
    std::unique_ptr<QMimeData> item(Actions::dragItem(&hit));
    auto *drag = qobject_cast<DragItem *>(item.get());
    ASSERT_NE(drag, nullptr);
    // A target that asks at once gets an answer at once (no waiting inside the ask): the
    // file isn't there yet, so the picture's address and its page.
    EXPECT_TRUE(item->hasFormat(QStringLiteral("text/uri-list")));
    // The picture's address comes before the page's, so a target that takes only the first entry
    // gets the picture.
    EXPECT_EQ(item->urls(), (QList<QUrl>{QUrl(raw.full), QUrl(raw.page)}));
    EXPECT_EQ(item->text(), raw.full);

    // The fetch goes on only while the event loop runs, so the spy is in place before `done` can
    // be sent.
    QSignalSpy done(drag, &DragItem::done);
    ASSERT_TRUE(done.wait(10000));
    const QList<QUrl> urls = item->urls();
    ASSERT_EQ(urls.size(), 1);
    const QFileInfo file(urls.first().toLocalFile());
    EXPECT_EQ(file.fileName(), QStringLiteral("Dragged owl.png"));
    // In a folder of this drag's own among the drags'.
    EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), QDir(Paths::caches()).filePath("drag"));
    EXPECT_EQ(read(file.filePath()), bytes);
    EXPECT_EQ(server.requests().size(), 1);
    // Asked again, the same file: no second fetch. Text targets keep the address.
    EXPECT_EQ(item->urls(), urls);
    // In a text/uri-list each address is encoded and ends with a carriage return and a line feed,
    // even when there is just one.
    EXPECT_EQ(item->data(QStringLiteral("text/uri-list")), urls.first().toEncoded() + "\r\n");
    EXPECT_EQ(item->text(), raw.full);
    EXPECT_EQ(server.requests().size(), 1);
    // A folder the item is dropped on copies what the list names: the picture arrives there
    // under the result's name.
    QTemporaryDir folder;
    // The line ending has to be trimmed off before the text is read as an address, or it would end
    // up in the file's name.
    const QUrl listed(QString::fromUtf8(item->data(QStringLiteral("text/uri-list")).trimmed()));
    ASSERT_TRUE(QFile::copy(listed.toLocalFile(), QDir(folder.path()).filePath(QFileInfo(listed.path()).fileName())));
    EXPECT_EQ(read(QDir(folder.path()).filePath(QStringLiteral("Dragged owl.png"))), bytes);

    // A result with its own file carries that file as it is.
    QTemporaryDir dir;
    const QString path = write(QDir(dir.path()), "mine.png", bytes);
    const auto local = localHit(path, "mine.png");
    // There is nothing to fetch, so the item has its file at once and no `done` is awaited. The
    // path is the user's own and not a copy among the drags.
    std::unique_ptr<QMimeData> own(Actions::dragItem(local.get()));
    EXPECT_EQ(own->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
}

// The trial's case: a result whose full picture answers 404 and that has no thumbnail to
// fall back on. The drop still gets the addresses, the notice says why, and the same item
// dropped on our own window is read as a drop of a link.
TEST(ActionsDrag, AFetchThatFailsLeavesTheAddressAndSaysWhy)
{
    LocalHttpServer server;
    server.answer("/gone.png", {404, "gone", "text/plain", {}});
    RawHit raw;
    raw.full = server.base() + "/gone.png";
    raw.page = server.base() + "/fox.html";
    raw.title = QStringLiteral("Red fox in snow");
    Hit hit(7, raw);
    SearchModel &model = SearchModel::shared();
    model.setNotice(std::nullopt);
    std::unique_ptr<QMimeData> item(Actions::dragItem(&hit));
    auto *drag = qobject_cast<DragItem *>(item.get());
    ASSERT_NE(drag, nullptr);
    QSignalSpy done(drag, &DragItem::done);
    ASSERT_TRUE(done.wait(30000));
    // Ready means that the fetch is over, not that it worked. Whether there is a file is told by
    // file() alone, which is empty here.
    EXPECT_TRUE(drag->ready());
    EXPECT_FALSE(drag->file());
    EXPECT_EQ(item->urls(), (QList<QUrl>{QUrl(raw.full), QUrl(raw.page)}));
    EXPECT_EQ(item->data(QStringLiteral("text/uri-list")), QUrl(raw.full).toEncoded() + "\r\n" + QUrl(raw.page).toEncoded() + "\r\n");
    EXPECT_EQ(item->text(), raw.full);
    EXPECT_EQ(model.notice(), QStringLiteral("Drag didn't work: the picture couldn't be downloaded (the site answered 404); "
                                             "the drop gets the web addresses of the picture and of its page."));

    // Cleared so that the wait below ends on the drop's own notice and not on the failed drag's.
    model.setNotice(std::nullopt);
    EXPECT_TRUE(model.drop(item.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.notice().has_value(); }, 30000));
    // Only the start is compared, as the reason in the brackets comes from the fetch.
    EXPECT_TRUE(model.notice()->startsWith(QStringLiteral("There's no picture at that link ("))) << model.notice()->toStdString();
}

// The notice goes on after its colon in lower case and names what the drop gets instead of
// the picture's file: the addresses the item carries.
TEST(ActionsDrag, TheFailedDragNoticeSaysWhatTheDropGets)
{
    const QString why = QStringLiteral("The picture couldn't be downloaded");
    // The sentence about the drop changes with the addresses at hand and disappears when there are
    // none. The last row keeps a name's capitals: "The" becomes "the", but "HTTP/2" stays as it
    // is.
    const struct {
        const char *name;
        QString error;
        bool picture;
        bool page;
        QString notice;
    } cases[] = {
        {"both", why, true, true,
         "Drag didn't work: the picture couldn't be downloaded; the drop gets the web addresses of the picture and of its page."},
        {"picture", why, true, false, "Drag didn't work: the picture couldn't be downloaded; the drop gets the picture's web address."},
        {"page", why, false, true, "Drag didn't work: the picture couldn't be downloaded; the drop gets the web address of its page."},
        {"nothing", why, false, false, "Drag didn't work: the picture couldn't be downloaded."},
        {"a name first", "HTTP/2 stream reset", true, false, "Drag didn't work: HTTP/2 stream reset; the drop gets the picture's web address."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DragItem::failedNotice(c.error, c.picture, c.page), c.notice) << c.name;

    // A real drag of a result without a page.
    LocalHttpServer server;
    server.answer("/gone.png", {404, "gone", "text/plain", {}});
    RawHit raw;
    raw.full = server.base() + "/gone.png";
    raw.title = QStringLiteral("Heron");
    Hit hit(10, raw);
    SearchModel &model = SearchModel::shared();
    model.setNotice(std::nullopt);
    std::unique_ptr<QMimeData> item(Actions::dragItem(&hit));
    auto *drag = qobject_cast<DragItem *>(item.get());
    ASSERT_NE(drag, nullptr);
    QSignalSpy done(drag, &DragItem::done);
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(item->urls(), QList<QUrl>{QUrl(raw.full)});
    EXPECT_EQ(model.notice(), QStringLiteral("Drag didn't work: the picture couldn't be downloaded (the site answered 404); "
                                             "the drop gets the picture's web address."));
}

// A failed drag's notice stays until a later drag gets its file: that drop got the picture,
// and the notice of the earlier one no longer holds. Any other notice is left as it is.
TEST(ActionsDrag, ADragThatGetsItsFileTakesBackAFailedDragsNotice)
{
    LocalHttpServer server;
    server.answer("/gone.png", {404, "gone", "text/plain", {}});
    server.answer("/owl.png", {200, test::encoded(test::textured(20, 20), "png"), "image/png", {}});
    RawHit gone;
    gone.full = server.base() + "/gone.png";
    gone.title = QStringLiteral("Gone");
    RawHit owl = gone;
    owl.full = server.base() + "/owl.png";
    owl.title = QStringLiteral("Owl");
    SearchModel &model = SearchModel::shared();
    // A result of its own each time: one whose file was fetched carries that file as its own.
    int id = 11;
    // Makes a drag, waits for its end and answers whether it got a file. The waiting has to happen
    // in here, because the result and the item are destroyed on return.
    const auto dragged = [&id](const RawHit &raw) {
        Hit hit(id++, raw);
        std::unique_ptr<QMimeData> item(Actions::dragItem(&hit));
        auto *drag = qobject_cast<DragItem *>(item.get());
        EXPECT_NE(drag, nullptr);
        // A drag that is over already would send no further `done`, and waiting for one would fail
        // after 30 seconds.
        if (drag && !drag->ready()) {
            QSignalSpy done(drag, &DragItem::done);
            EXPECT_TRUE(done.wait(30000));
        }
        return drag && drag->file().has_value();
    };

    model.setNotice(std::nullopt);
    EXPECT_FALSE(dragged(gone));
    ASSERT_TRUE(model.notice().has_value());
    EXPECT_TRUE(model.notice()->startsWith(QStringLiteral("Drag didn't work: ")));
    EXPECT_TRUE(dragged(owl));
    EXPECT_FALSE(model.notice().has_value());

    // This notice isn't from a failed drag, so the successful drag that follows must leave it word
    // for word.
    model.setNotice(QStringLiteral("Copied (1600 × 1067 JPEG, 250 KB)."));
    EXPECT_TRUE(dragged(owl));
    EXPECT_EQ(model.notice(), QStringLiteral("Copied (1600 × 1067 JPEG, 250 KB)."));
    model.setNotice(std::nullopt);
}

// The server holds the picture until a second drag asks for it too: meanwhile the first drag
// carries the address; then each drag gets a file of its own, though both are named after
// the same title, and the second never replaces the first.
TEST(ActionsDrag, ASlowFetchGivesTheAddressFirstAndEachDragKeepsItsOwnFile)
{
    LocalHttpServer server;
    const QByteArray bytes = test::encoded(test::textured(24, 16), "png");
    server.answer("/slow.png", {200, bytes, "image/png", {}});
    // The answer goes out once two requests for this path have come. That makes the "not there
    // yet" state below certain instead of a matter of timing.
    server.gather("/slow.png", 2);
    RawHit raw;
    raw.full = server.base() + "/slow.png";
    raw.title = QStringLiteral("Red fox in snow");
    Hit first(8, raw);
    Hit second(9, raw);

    std::unique_ptr<QMimeData> firstItem(Actions::dragItem(&first));
    auto *firstDrag = qobject_cast<DragItem *>(firstItem.get());
    ASSERT_NE(firstDrag, nullptr);
    QSignalSpy firstDone(firstDrag, &DragItem::done);
    // Waits until the request has reached the server, so the drag is known to be in the middle of
    // its fetch when it is asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));
    // The request is there and held: the target asking now gets the address.
    EXPECT_FALSE(firstDrag->ready());
    EXPECT_EQ(firstItem->urls(), QList<QUrl>{QUrl(raw.full)});
    EXPECT_EQ(firstItem->text(), raw.full);

    // This drag's request is the second one, which lets the server answer both.
    std::unique_ptr<QMimeData> secondItem(Actions::dragItem(&second));
    auto *secondDrag = qobject_cast<DragItem *>(secondItem.get());
    ASSERT_NE(secondDrag, nullptr);
    QSignalSpy secondDone(secondDrag, &DragItem::done);
    // The count is looked at first because wait() only notices a signal sent after it is called.
    // While one drag is awaited the other may finish as well, and its wait would then run out for
    // nothing.
    ASSERT_TRUE(firstDone.count() > 0 || firstDone.wait(10000));
    ASSERT_TRUE(secondDone.count() > 0 || secondDone.wait(10000));
    ASSERT_TRUE(firstDrag->file());
    ASSERT_TRUE(secondDrag->file());
    const QString one = firstDrag->file()->toLocalFile();
    const QString two = secondDrag->file()->toLocalFile();
    // Both files are called "Red fox in snow.png", so the paths can differ only by their folders.
    // Reading both after both drags are done shows that neither was overwritten.
    EXPECT_NE(one, two);
    EXPECT_EQ(QFileInfo(one).fileName(), QStringLiteral("Red fox in snow.png"));
    EXPECT_EQ(QFileInfo(two).fileName(), QStringLiteral("Red fox in snow.png"));
    EXPECT_EQ(read(one), bytes);
    EXPECT_EQ(read(two), bytes);
    EXPECT_EQ(firstItem->urls(), QList<QUrl>{QUrl::fromLocalFile(one)});
}
