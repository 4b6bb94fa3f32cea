/*
 * Runs the picture commands on small files drawn under the fixture's root and checks what comes
 * out: files on disk, the clipboard, the notice and the programs that would have been started.
 * Starts go through a hook that notes them instead of running anything, and panels, keystrokes and
 * the opener are replaced in the same way where a test needs them. Several commands go on after
 * their call returns, so those tests wait for the notice or a start before they look at the rest.
 * The search model, the clipboard, the settings and these hooks are shared by the whole process,
 * so tests clear or put back what could leak into the next case.
 */
#include "fetch/FileActions.h"

#include "fetch/Actions.h"
#include "fetch/FakeCompanion.h"
#include "fetch/FileOpsTesting.h"
#include "local/Nuvarra.h"
#include "platform/DesktopApps.h"
#include "platform/Keystrokes.h"
#include "platform/Paths.h"
#include "runtime/Notices.h"
#include "runtime/Settings.h"
#include "support/LocalHttpServer.h"
#include "support/WaitFor.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>

#include <functional>

using test::FileOpsFixture;

namespace {

// One start as DesktopApps asked for it. Program and arguments are kept apart, so a test can
// compare the arguments exactly, file paths with spaces included.
struct Started {
    QString program;
    QStringList arguments;
};

// Adds the start recorder and the picture helpers to the file fixture. The recorder is a
// process-wide hook that captures `this`, so SetUp and TearDown must stay a pair: a hook left in
// place would write into a destroyed test object.
class FileActionsTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        // No shareable copies yet, as in a new process: the names a test expects are free.
        QDir(shareFolder()).removeRecursively();
        // The answer is read from `starts` at the moment of the call, so a test can set it to
        // false halfway through to play an application that doesn't start. The start is noted
        // either way.
        DesktopApps::setStarter([this](const QString &program, const QStringList &arguments) {
            started.append({program, arguments});
            return starts;
        });
    }

    void TearDown() override
    {
        // In reverse of SetUp: the hook is replaced before the fixture it writes into is taken
        // down.
        DesktopApps::setStarter({});
        FileOpsFixture::TearDown();
    }

    // A picture file: half transparent when `clear`, else opaque.
    QString drawn(const QString &relative, const char *format, bool clear, QSize size = QSize(40, 20))
    {
        // `relative` may hold a folder, as in "one/same.png", and QImage::save doesn't make
        // folders, so the folder is made first. That is how two files of the same name can exist
        // in one test.
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 30));
        // Clears the left half and leaves the right one red: at the default 40 by 20, x from 0 to
        // 19 becomes transparent and 20 to 39 stays. Tests that look for transparency therefore
        // read a pixel near the left edge, such as (0, 0) or (5, 5).
        if (clear) {
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width() / 2; ++x)
                    image.setPixelColor(x, y, Qt::transparent);
            }
        }
        // `format` decides the bytes and the extension in `path` is only a name. EXPECT rather
        // than ASSERT, because ASSERT can't be used in a function that returns a value; after a
        // failed save the test goes on with the path and is already marked as failed.
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // Where FileActions::shareable is expected to put its copies. The path is spelled out here a
    // second time, so it has to change together with the folder the code uses.
    QString shareFolder() const { return Paths::caches() + QStringLiteral("/shareable"); }

    // In the order of the starts. Tests that loop over cases clear it at the start of each round,
    // since they compare the whole list or its size.
    QList<Started> started;
    bool starts = true; // what the desktop answers to a start
};

// A file that can't be decoded gives a null image, whose size is 0 by 0, so the size checks fail
// on it without a check of their own.
QImage readBack(const QString &path)
{
    return QImageReader(path).read();
}

// Keys that go nowhere: whether they are available and sent is the test's to choose, and each
// send is noted with the time since the paste began.
class FakeKeystrokes final : public Keystrokes
{
public:
    [[nodiscard]] bool available() const override { return canSend; }
    bool sendPaste() override
    {
        // Noted before the answer is given, so a refused send counts as a try too: with `sends`
        // false the list still gets its entry.
        sentAfter << since.elapsed();
        return sends;
    }

    // The two answers are different failures: with `canSend` false no send should be tried at all,
    // with `sends` false one is tried and refused.
    bool canSend = true;
    bool sends = true;
    // The test must start this clock before it hands the keys over; the elapsed time of a timer
    // that was never started means nothing.
    QElapsedTimer since;
    QList<qint64> sentAfter;
};

} // namespace

// Seven files go through one call, and each answer stands at the index of its input. A WebP with
// transparency becomes a PNG, an opaque one a JPEG, and a file that needs no change or can't be
// read comes back as its own path, so the list never has gaps.
TEST_F(FileActionsTest, ShareableCopiesFollowTheFormatRulesAndNeverShareAName)
{
    const QString clearWebp = drawn(QStringLiteral("clear.webp"), "WEBP", true);
    const QString opaqueWebp = drawn(QStringLiteral("opaque.webp"), "WEBP", false);
    const QString capitals = drawn(QStringLiteral("shout.JPG"), "JPEG", false);
    const QString video = root + QStringLiteral("/clip.mov");
    write(video, "not read");
    const QString broken = root + QStringLiteral("/broken.webp");
    // Plain text under a picture's name: there is nothing to decode, so the original is expected
    // back instead of a copy.
    write(broken, "no picture here");
    const QString first = drawn(QStringLiteral("one/same.png"), "PNG", false);
    const QString second = drawn(QStringLiteral("two/same.png"), "PNG", true);

    const QList<QUrl> out = FileActions::shareable(
        {QUrl::fromLocalFile(clearWebp), QUrl::fromLocalFile(opaqueWebp), QUrl::fromLocalFile(capitals), QUrl::fromLocalFile(video),
         QUrl::fromLocalFile(broken), QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    // ASSERT, because the lines below read up to index 6 and a shorter list would be read out of
    // range.
    ASSERT_EQ(out.size(), 7);
    EXPECT_EQ(out.at(0).toLocalFile(), shareFolder() + QStringLiteral("/clear.png"));
    EXPECT_TRUE(readBack(out.at(0).toLocalFile()).hasAlphaChannel());
    // An alpha channel alone could still be opaque throughout, so a pixel from the cleared half is
    // checked as well.
    EXPECT_EQ(readBack(out.at(0).toLocalFile()).pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(out.at(1).toLocalFile(), shareFolder() + QStringLiteral("/opaque.jpg"));
    // The new extension doesn't prove a conversion, so the file must also read as a JPEG.
    EXPECT_EQ(QImageReader(out.at(1).toLocalFile()).format(), QByteArray("jpeg"));
    // An extension in capitals neither causes a copy nor is rewritten.
    EXPECT_EQ(out.at(2).toLocalFile(), capitals);
    EXPECT_EQ(out.at(3).toLocalFile(), video);
    EXPECT_EQ(out.at(4).toLocalFile(), broken);
    // The first holder of a name keeps it and goes out as the original file, without a copy.
    EXPECT_EQ(out.at(5).toLocalFile(), first);
    // The second "same.png" goes out under a name of its own, with its own bytes.
    EXPECT_EQ(out.at(6).toLocalFile(), shareFolder() + QStringLiteral("/same 2.png"));
    // The two "same.png" differ, one opaque and one half transparent, so equal bytes prove that
    // the copy was made from the second.
    EXPECT_EQ(bytes(out.at(6).toLocalFile()), bytes(second));

    // Shared again, the copies take new names: an earlier one is never written over.
    const QList<QUrl> again = FileActions::shareable({QUrl::fromLocalFile(clearWebp)});
    // The copy from the first call still holds "clear.png", so the next free name is the one with
    // 2.
    EXPECT_EQ(again.at(0).toLocalFile(), shareFolder() + QStringLiteral("/clear 2.png"));
    EXPECT_TRUE(QFileInfo::exists(out.at(0).toLocalFile()));
}

// Every share makes new copies; a copy stays while the application it was handed to may still
// read it, and the next share after that removes it.
TEST_F(FileActionsTest, SharingAgainRemovesTheCopiesMadeMoreThanADayBefore)
{
    // Other tests of this process may have shared before.
    QDir(shareFolder()).removeRecursively();
    const QUrl webp = QUrl::fromLocalFile(drawn(QStringLiteral("clear.webp"), "WEBP", true));
    // Hidden files are listed too, for the dot file made further down. Sorted by name, "clear
    // 2.png" comes before "clear.png", because a space sorts before a dot.
    const auto listed = [&] { return QDir(shareFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    // Dates a file back by `seconds`. setFileTime needs an open file, and Append opens it without
    // cutting off what it holds.
    const auto madeAgo = [](const QString &path, qint64 seconds) {
        QFile file(path);
        return file.open(QIODevice::Append)
            && file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(FileActions::shareable({webp}).first().toLocalFile().startsWith(shareFolder()));
    EXPECT_EQ(listed(), (QStringList{"clear 2.png", "clear 3.png", "clear.png"}));

    // The limit is taken from the code, so the test follows when it changes. One minute on either
    // side decides: "clear.png" and "clear 3.png" are just too old, "clear 2.png" is just young
    // enough and stays so as long as the rest of the test takes less than that minute.
    const qint64 kept = FileActions::kKeptCopySeconds;
    ASSERT_TRUE(madeAgo(shareFolder() + QStringLiteral("/clear.png"), kept + 60));
    ASSERT_TRUE(madeAgo(shareFolder() + QStringLiteral("/clear 2.png"), kept - 60));
    ASSERT_TRUE(madeAgo(shareFolder() + QStringLiteral("/clear 3.png"), kept + 60));
    // Age decides, not the name: a hidden file that no share of "clear.webp" would have named so
    // has to go as well.
    write(shareFolder() + QStringLiteral("/.left over"), "from an older share");
    ASSERT_TRUE(madeAgo(shareFolder() + QStringLiteral("/.left over"), 30 * kept));

    // The copy made now takes the name an old copy left free.
    const QList<QUrl> now = FileActions::shareable({webp});
    // Getting "clear.png" shows that the old copies are removed before the new name is chosen. The
    // other way round, all three names would still be taken and the copy would be "clear 4.png".
    EXPECT_EQ(now.first().toLocalFile(), shareFolder() + QStringLiteral("/clear.png"));
    EXPECT_EQ(listed(), (QStringList{"clear 2.png", "clear.png"}));
    // The name is the same as before, so the time tells the new file from the old one, which was
    // dated past the limit.
    EXPECT_GT(QFileInfo(now.first().toLocalFile()).lastModified(), QDateTime::currentDateTimeUtc().addSecs(-kept));
}

TEST_F(FileActionsTest, ExportKeepsOrScalesAndReencodesAsChosen)
{
    const QString wide = drawn(QStringLiteral("wide.png"), "PNG", true, QSize(1600, 800));
    const QString small = drawn(QStringLiteral("small.png"), "PNG", false, QSize(300, 200));
    const QString broken = root + QStringLiteral("/broken.png");
    write(broken, "no picture here");
    const QList<QUrl> files{QUrl::fromLocalFile(wide), QUrl::fromLocalFile(small), QUrl::fromLocalFile(broken)};

    // One run of exportInto over the same three files. `side` limits the long side in pixels, with
    // 0 for no scaling.
    struct Case {
        const char *name;
        int side;
        bool jpeg;
        int count;
        QStringList written;   // in the export folder, sorted
        QSize wideSize;        // of what became of wide.png
        const char *wideFormat;
    };
    // The unreadable "broken.png" tells a plain copy from a re-encoding: with side 0 and no JPEG
    // it goes out as it is and the count is 3; in the other rows it would have to be decoded, so
    // it is skipped and the count is 2. "wide.png" has 1600 by 800 pixels: a side of 1000 makes it
    // 1000 by 500, while 2000 is more than it has and leaves its size alone.
    const Case cases[] = {
        {"original size copies every file as it is", 0, false, 3, {"broken.png", "small.png", "wide.png"}, {1600, 800}, "png"},
        {"original size as JPEG", 0, true, 2, {"small.jpg", "wide.jpg"}, {1600, 800}, "jpeg"},
        {"small scales the long side down, never up", 1000, false, 2, {"small.png", "wide.png"}, {1000, 500}, "png"},
        {"medium as JPEG", 2000, true, 2, {"small.jpg", "wide.jpg"}, {1600, 800}, "jpeg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case; in a shared one the names of the earlier case would be taken
        // and the files would get numbers.
        QTemporaryDir out;
        const FileActions::Exported done = FileActions::exportInto(files, out.path(), c.side, c.jpeg);
        EXPECT_EQ(done.count, c.count);
        EXPECT_EQ(done.skipped, c.count == 3 ? QStringList() : QStringList{"broken.png"});
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name), c.written);
        // The names are sorted, so the last one is what became of "wide.png" in each row.
        const QString made = out.path() + u'/' + c.written.last();
        const QImage image = readBack(made);
        EXPECT_EQ(image.size(), c.wideSize);
        EXPECT_EQ(QImageReader(made).format(), QByteArray(c.wideFormat));
        if (c.jpeg) {
            // What was transparent is white in a JPEG, as on a page.
            const QColor left = image.pixelColor(5, 5);
            // JPEG is lossy, so the check allows a margin below 255. The picture was filled with
            // red 200 and green 30, so both values above 240 rule out the fill colour showing
            // through as well as black.
            EXPECT_GT(left.red(), 240);
            EXPECT_GT(left.green(), 240);
        }
        // At 300 by 200 the small picture is below both limits, so it must keep its size in each
        // row, whatever format it is written in.
        EXPECT_EQ(readBack(out.path() + (c.jpeg ? QStringLiteral("/small.jpg") : QStringLiteral("/small.png"))).size(), QSize(300, 200));
    }

    // A taken name gets a number; the file there keeps its bytes.
    QTemporaryDir out;
    write(out.path() + QStringLiteral("/small.png"), "mine");
    EXPECT_EQ(FileActions::exportInto({QUrl::fromLocalFile(small)}, out.path(), 0, false).count, 1);
    EXPECT_EQ(bytes(out.path() + QStringLiteral("/small.png")), QByteArray("mine"));
    // Side 0 without JPEG copies byte for byte, so the numbered file can be compared with its
    // source.
    EXPECT_EQ(bytes(out.path() + QStringLiteral("/small 2.png")), bytes(small));
}

TEST_F(FileActionsTest, AReencodedExportIsNamedForTheBytesWritten)
{
    // A name whose format can't be written (a JPEG under ".svg", a file without an
    // extension) becomes a ".jpg" when the picture is re-encoded.
    const QString jpegBytes = drawn(QStringLiteral("drawn.jpg"), "JPEG", false);
    const QString logo = root + QStringLiteral("/logo.svg");
    const QString bare = root + QStringLiteral("/bare");
    // The same JPEG bytes go under both names, so the names are the only thing that can lead to a
    // different result.
    ASSERT_TRUE(QFile::copy(jpegBytes, logo));
    ASSERT_TRUE(QFile::copy(jpegBytes, bare));
    QTemporaryDir out;

    // The side of 1000 is what asks for a re-encoding here, even though a 40 by 20 picture needs
    // no scaling. With side 0 and no JPEG the files would be copied as they are, and the names
    // would never be put to the test.
    const FileActions::Exported done = FileActions::exportInto({QUrl::fromLocalFile(logo), QUrl::fromLocalFile(bare)}, out.path(), 1000, false);

    EXPECT_EQ(done.count, 2);
    EXPECT_TRUE(done.skipped.isEmpty());
    // The extension that doesn't fit is replaced, not added to: "logo.jpg" and not "logo.svg.jpg".
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name), (QStringList{"bare.jpg", "logo.jpg"}));
    EXPECT_EQ(QImageReader(out.path() + QStringLiteral("/logo.jpg")).format(), QByteArray("jpeg"));
}

TEST_F(FileActionsTest, ExportAsksThenTellsHowManyWentWhere)
{
    const QString a = drawn(QStringLiteral("a.png"), "PNG", false);
    const QString broken = root + QStringLiteral("/broken.png");
    const QString torn = root + QStringLiteral("/torn.png");
    write(broken, "no picture here");
    write(torn, "nor here");
    const QString folder = dir.filePath(QStringLiteral("Exported"));
    QDir().mkpath(folder);
    QString asked;
    // Answers in place of the panel with the folder, a side of 1000 and JPEG, and keeps the
    // question for the checks below.
    FilePanels::current().exportTo = [&](const QString &message) {
        asked = message;
        return std::optional<FilePanels::Export>(FilePanels::Export{folder, 1000, true});
    };
    FileActions::exportFiles(show({a}));
    // The notice gives the folder's last name, not its path. It has to be waited for, since the
    // export goes on after the call; once it's there, the file is written.
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Exported 1 to Exported.")));
    EXPECT_EQ(asked, QStringLiteral("Export the picture to:"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/a.jpg")));

    // What couldn't be read is named, not passed over.
    FileActions::exportFiles(show({broken, a, torn}));
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Exported 1 to Exported. Couldn't export broken.png, torn.png.")));
    // The question counts what was chosen, here 3, because it is asked before a file is read. That
    // two of them can't be exported is only known for the notice afterwards.
    EXPECT_EQ(asked, QStringLiteral("Export 3 pictures to:"));
}

TEST_F(FileActionsTest, InsertPutsThePictureOnTheClipboardAndStartsTheAppWithoutFiles)
{
    const QString a = drawn(QStringLiteral("a.png"), "PNG", false);
    // In a desktop entry's command %U stands for a list of URLs. Started without files, it has to
    // vanish while "--show" stays, so the arguments below hold that one word.
    const FileActions::InsertTarget impress{QStringLiteral("Impress"),
                                            {QStringLiteral("impress.desktop"), QStringLiteral("Impress"), QStringLiteral("impress-bin --show %U")}};
    FileActions::insert(impress, show({a}));
    ASSERT_TRUE(noticeBecomes(QStringLiteral(
        "Copied the picture: in Impress, select the picture to replace (or click where it goes) and press Ctrl+V.")));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0).program, QStringLiteral("impress-bin"));
    EXPECT_EQ(started.at(0).arguments, QStringList{QStringLiteral("--show")});
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // A single picture is offered in two forms, as its file and as decoded pixels, so an
    // application that takes either one can paste it. The size of 40 by 20 shows that the pixels
    // are the picture's own.
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(a)});
    ASSERT_TRUE(data->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(40, 20));
    // The preparing line must already be gone when the final notice shows, or the two would stand
    // side by side.
    EXPECT_FALSE(SearchModel::shared().preparing());

    // Two pictures go as their files.
    const QString b = drawn(QStringLiteral("b.png"), "PNG", false);
    FileActions::insert(impress, show({a, b}));
    ASSERT_TRUE(noticeBecomes(QStringLiteral(
        "Copied 2 pictures: in Impress, select the picture to replace (or click where it goes) and press Ctrl+V.")));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
}

// Where keys can be typed into another application, the paste key goes once the application
// had its time to come forward and the notice says the pictures were pasted; where they can't,
// or the keys weren't taken, the pictures wait on the clipboard and the notice says to paste.
TEST_F(FileActionsTest, InsertSendsThePasteKeyWhereTheDesktopLetsItAndSaysWhichHappened)
{
    const QString a = drawn(QStringLiteral("a.png"), "PNG", false);
    const QString b = drawn(QStringLiteral("b.png"), "PNG", false);
    const DesktopApps::App impress{QStringLiteral("impress.desktop"), QStringLiteral("Impress"), QStringLiteral("impress-bin %U")};
    const QString problem = QStringLiteral("the slide is locked");
    // `canSend` and `sends` are the desktop's answers, `problem` is the reason a direct placement
    // failed, empty for none, and `sent` is how many times the paste key should be tried. "not
    // taken" tries once and still tells the user to press the keys. "no way to type" leaves
    // `sends` true on purpose: a key sent there by mistake would be accepted, and the count of 0
    // would show it.
    const struct {
        const char *name;
        bool canSend;
        bool sends;
        QStringList files;
        QString problem;
        QString notice;
        int sent;
    } cases[] = {
        {"sent", true, true, {a}, {}, QStringLiteral("Pasted the picture into Impress."), 1},
        {"sent, two", true, true, {a, b}, {}, QStringLiteral("Pasted 2 pictures into Impress."), 1},
        {"sent after a failed placement", true, true, {a}, problem,
         QStringLiteral("Impress couldn't be controlled directly (the slide is locked), so the picture was pasted instead."), 1},
        {"not taken", true, false, {a, b}, {},
         QStringLiteral("Copied 2 pictures: in Impress, select the picture to replace (or click where it goes) and press Ctrl+V."),
         1},
        {"no way to type", false, true, {a}, problem,
         QStringLiteral("Impress couldn't be controlled directly (the slide is locked), so copied the picture: in Impress, select "
                        "the picture to replace (or click where it goes) and press Ctrl+V."),
         0},
    };
    SearchModel &model = SearchModel::shared();
    for (const auto &each : cases) {
        FakeKeystrokes keys;
        keys.canSend = each.canSend;
        keys.sends = each.sends;
        // A notice from the case before could end the wait below too early, and starts left over
        // would spoil the count of one.
        model.setNotice(std::nullopt);
        started.clear();
        QList<QUrl> files;
        for (const QString &file : each.files)
            files << QUrl::fromLocalFile(file);
        keys.since.start();
        // The paste key is sent after a delay, so `keys` has to live past this call; it does until
        // the end of the round, after the notice has come. The last argument receives the text to
        // tell the user, which is made the notice here.
        auto pasting = FileActions::paste(files, QStringLiteral("Impress"), impress, each.problem, keys,
                                          [](const QString &told) { Notices::shared().setNotice(told); });
        ASSERT_TRUE(noticeBecomes(each.notice)) << each.name << ": " << model.notice().value_or("none").toStdString();
        ASSERT_EQ(keys.sentAfter.size(), each.sent) << each.name;
        if (each.sent) {
            // A lower bound only: a key sent too early would go to whatever window is still in
            // front, while a slow machine may well send it later.
            EXPECT_GE(keys.sentAfter.first(), FileActions::kPasteWait.count()) << each.name;
        }
        // The application is started (or raised) without files before any key, and the pictures
        // are on the clipboard either way.
        ASSERT_EQ(started.size(), 1) << each.name;
        EXPECT_EQ(started.at(0).program, QStringLiteral("impress-bin")) << each.name;
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), files) << each.name;
    }
}

// Insert Into itself uses the keys it was given: replaced here, it pastes.
TEST_F(FileActionsTest, InsertUsesTheKeysItWasGiven)
{
    const QString a = drawn(QStringLiteral("a.png"), "PNG", false);
    const FileActions::InsertTarget writer{QStringLiteral("Writer"),
                                           {QStringLiteral("writer.desktop"), QStringLiteral("Writer"), QStringLiteral("writer-bin %U")}};
    FakeKeystrokes keys;
    keys.since.start();
    // `keys` is a local variable and the pointer is held by the whole process, so it is set back
    // to null below before the ASSERT: a failing ASSERT leaves the function at once and would
    // leave the pointer to an object that is gone.
    FileActions::setKeystrokes(&keys);
    FileActions::insert(writer, show({a}));
    const bool pasted = noticeBecomes(QStringLiteral("Pasted the picture into Writer."));
    FileActions::setKeystrokes(nullptr);
    ASSERT_TRUE(pasted) << SearchModel::shared().notice().value_or("none").toStdString();
    EXPECT_EQ(keys.sentAfter.size(), 1);
}

// With the companion application installed, the applications it can place pictures into get
// them placed, the preparing line showing while it works; its answers become the notices, a
// refusal or its own "Open a …" stand alone, and any other failure falls back on the clipboard
// with the reason. The others always take the clipboard.
TEST_F(FileActionsTest, InsertReachesTheCompanionsPlacementWhenItIsInstalled)
{
    const QString app = root + QStringLiteral("/Nuvarra/resources");
    ASSERT_TRUE(test::fakeCompanion(app));
    write(app + QStringLiteral("/runtime/.ready"), "");
    Settings::setValue(QStringLiteral("nuvarraApp"), app);
    // The shared bridge reads its folder when it is made.
    delete &Nuvarra::shared();
    // Relies on shared() making a new bridge after the old one was deleted, which is why the
    // folder and the setting were put in place first. Without an installed companion the cases
    // would go by way of the clipboard and test nothing new.
    ASSERT_TRUE(Nuvarra::shared().installed());
    const QString answer = Paths::caches() + QStringLiteral("/placed/answer.json");
    QDir().mkpath(QFileInfo(answer).absolutePath());

    const QString a = drawn(QStringLiteral("a.png"), "PNG", false);
    const FileActions::InsertTarget impress{QStringLiteral("Impress"),
                                            {QStringLiteral("impress.desktop"), QStringLiteral("Impress"), QStringLiteral("impress-bin %U")}};
    const FileActions::InsertTarget writer{QStringLiteral("Writer"),
                                           {QStringLiteral("writer.desktop"), QStringLiteral("Writer"), QStringLiteral("writer-bin %U")}};
    // In lower case, because it follows "so" in the middle of a sentence. The row for Writer
    // spells out its own text, since there it begins the notice.
    const QString pasted = QStringLiteral(
        "copied the picture: in Impress, select the picture to replace (or click where it goes) and press Ctrl+V.");
    const struct {
        const char *name;
        // A reference to `impress` or `writer` above, so both must stay declared before the table
        // and outlive it.
        const FileActions::InsertTarget &target;
        QJsonObject told;
        QString notice;
        // True where the picture ends up on the clipboard. A refusal and "Open a presentation
        // first" are false although nothing was placed: the notice then stands alone and no
        // application is started.
        bool pastes;
    } cases[] = {
        {"placed, silent", impress, {{"said", ""}}, QStringLiteral("Put into Impress."), false},
        {"placed, with its word", impress, {{"said", "  Placed on slide 3.\n"}}, QStringLiteral("Placed on slide 3."), false},
        {"open a document first", impress, {{"status", 2}, {"error", "nuvcore.placement.PlaceError: Open a presentation first"}},
         QStringLiteral("Open a presentation first"), false},
        // The companion's number for a refusal is a refusal, wherever it stands in the last line.
        {"refused by number", impress, {{"status", 1}, {"error", "OSError: error -1743 from the desktop"}},
         FileActions::refusedNotice(QStringLiteral("Impress")), false},
        {"the number before the last line pastes", impress,
         {{"status", 1}, {"error", "OSError: error -1743 from the desktop\nValueError: the slide is locked"}},
         QStringLiteral("Impress couldn't be controlled directly (the slide is locked), so ") + pasted, true},
        {"another number pastes", impress, {{"status", 1}, {"error", "OSError: error -1744 from the desktop"}},
         QStringLiteral("Impress couldn't be controlled directly (error -1744 from the desktop), so ") + pasted, true},
        {"refused in words", impress, {{"status", 1}, {"error", "PermissionError: Not Allowed to drive it"}},
         FileActions::refusedNotice(QStringLiteral("Impress")), false},
        {"any other failure pastes with the reason", impress, {{"status", 1}, {"error", "ValueError: the slide is locked"}},
         QStringLiteral("Impress couldn't be controlled directly (the slide is locked), so ") + pasted, true},
        {"a document editor always pastes", writer, {{"said", "never asked"}},
         QStringLiteral("Copied the picture: in Writer, select the picture to replace (or click where it goes) and press Ctrl+V."), true},
    };
    SearchModel &model = SearchModel::shared();
    for (const auto &each : cases) {
        write(answer, QJsonDocument(each.told).toJson());
        // Removed so that the mark of an earlier case can't pass for a call made in this one.
        QFile::remove(Paths::caches() + QStringLiteral("/placed/called.json"));
        model.setNotice(std::nullopt);
        started.clear();
        FileActions::insert(each.target, show({a}));
        // Looked for where the placement alone settles the case. The wait starts right after the
        // insert, because the line is gone again once the companion has answered.
        if (!each.pastes) {
            // The line stays while the companion works, gone once it answered.
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.preparing() == QStringLiteral("Putting the picture into Impress…"); }, 5000))
                << each.name;
        }
        ASSERT_TRUE(noticeBecomes(each.notice)) << each.name << ": " << model.notice().value_or("none").toStdString();
        EXPECT_FALSE(model.preparing()) << each.name;
        EXPECT_EQ(started.size(), each.pastes ? 1 : 0) << each.name;
        // Decided by the target, not by the outcome: the companion is asked for Impress even when
        // the picture is pasted in the end, and Writer never gets that far.
        EXPECT_EQ(QFileInfo::exists(Paths::caches() + QStringLiteral("/placed/called.json")), each.target.name == u"Impress")
            << each.name;
    }
    // Drops the bridge made for this test's folder, so a later test gets one made from the
    // settings of its own time.
    delete &Nuvarra::shared();
}

TEST_F(FileActionsTest, WithoutAPictureFileTheCommandSaysSoAndStartsNothing)
{
    RawHit video;
    video.full = QStringLiteral("https://videos.example/watch?v=1");
    video.kind = HitKind::video;
    SearchModel &model = SearchModel::shared();
    model.showBookmarks();
    model.add(QStringLiteral("youtube"), {video});
    // The model makes its own Hit from the raw result, so it is looked up by key. Null would mean
    // that the result wasn't taken in, and the commands below would have nothing to work on.
    Hit *hit = model.byKey(video.key());
    ASSERT_TRUE(hit);
    const FileActions::InsertTarget gimp{QStringLiteral("GIMP"), {QStringLiteral("gimp.desktop"), QStringLiteral("GIMP"), QStringLiteral("gimp %U")}};
    FileActions::insert(gimp, {hit});
    // Read without a wait: with no file to fetch, the command gives its answer before it returns.
    // The notice begins with the command's name, so the user knows which one is meant.
    EXPECT_EQ(model.notice(), QStringLiteral("Insert Into GIMP: there's no picture file for that."));
    FileActions::email({hit});
    EXPECT_EQ(model.notice(), QStringLiteral("Email: there's no picture file for that."));
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(FileActionsTest, APictureThatCouldntBeDownloadedSaysSoAndWhy)
{
    test::LocalHttpServer server;
    // The full picture and the thumbnail both answer 404, so neither address can supply a file and
    // hide the failure.
    server.answer("/gone.jpg", {404, "not here", "text/plain", {}});
    server.answer("/gone-small.jpg", {404, "not here", "text/plain", {}});
    RawHit picture;
    picture.full = server.base() + "/gone.jpg";
    picture.thumb = server.base() + "/gone-small.jpg";
    picture.kind = HitKind::web;
    SearchModel &model = SearchModel::shared();
    model.showBookmarks();
    model.add(QStringLiteral("google"), {picture});
    Hit *hit = model.byKey(picture.key());
    ASSERT_TRUE(hit);
    const DesktopApps::App viewer{QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("viewer %F")};
    FileActions::openWith(viewer, {hit});
    // The download is tried after openWith has returned, hence the wait. The site's status is
    // passed on as the reason, and the viewer must not be opened empty.
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Open With: the picture couldn't be downloaded (the site answered 404).")))
        << model.notice().value_or("none").toStdString();
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(FileActionsTest, AnAppThatDidntStartOrNoAppAtAllIsTold)
{
    const QString a = drawn(QStringLiteral("a.png"), "PNG", false);
    const QString data = root + QStringLiteral("/data.bin");
    // The length is given because the first byte is zero: without it the text would end right
    // there and the file would be empty.
    write(data, QByteArray("\x00\x01\x02\x03", 4));
    const DesktopApps::App viewer{QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("viewer %F")};
    SearchModel &model = SearchModel::shared();

    starts = false;
    FileActions::openWith(viewer, show({a}));
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Open With: Viewer didn't start.")));
    // The failed start is in the list too, which shows that it was tried and not ruled out
    // beforehand.
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0).program, QStringLiteral("viewer"));

    // Nothing on the test's desktop edits or opens a file of unknown bytes.
    FileActions::edit(show({data}));
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Edit: there's no app for that file.")));

    // Refuses each URL and is taken out again right after the call, so no later test gets an
    // opener that always fails.
    Actions::setOpener([](const QUrl &) { return false; });
    FileActions::openInDefaultApp(show({a, data}), nullptr);
    Actions::setOpener({});
    // Both failures are gathered in one notice; told one by one, the second would have replaced
    // the first.
    EXPECT_EQ(model.notice(), QStringLiteral("Open in Default App: nothing opened a.png, data.bin."));

    // Still the one try with Viewer: neither Edit nor the default application led to another
    // start.
    EXPECT_EQ(started.size(), 1);
}

// An application that takes one file at a time, or whose command names no file at all, is
// started once for each file with that file; one that takes a list gets them all at once.
TEST_F(FileActionsTest, OpenWithGivesEveryFileToTheApp)
{
    const QString a = drawn(QStringLiteral("a.png"), "PNG", false);
    const QString b = drawn(QStringLiteral("b.png"), "PNG", false);
    // `starts` holds one argument list for each expected start. In a desktop entry %F takes a list
    // of files, so two files give one start with {a, b}; %f takes one, so they give two starts. A
    // command without either gets the file behind its own arguments, as in "--new" and then the
    // path.
    const struct {
        const char *exec;
        QList<QStringList> starts;
    } cases[] = {
        {"viewer %F", {{a, b}}},
        {"viewer %f", {{a}, {b}}},
        {"viewer --new", {{"--new", a}, {"--new", b}}},
    };
    for (const auto &c : cases) {
        started.clear();
        const DesktopApps::App viewer{QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QString::fromLatin1(c.exec)};
        FileActions::openWith(viewer, show({a, b}));
        // The starts for one choice come together.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, kDeadlineMs)) << c.exec;
        QList<QStringList> arguments;
        for (const Started &each : started) {
            EXPECT_EQ(each.program, QStringLiteral("viewer")) << c.exec;
            arguments << each.arguments;
        }
        EXPECT_EQ(arguments, c.starts) << c.exec;
    }
    // Opening says nothing when it works, so a notice here would mean that one of the three cases
    // failed on the way.
    EXPECT_FALSE(SearchModel::shared().notice().has_value());
}

TEST_F(FileActionsTest, MailAttachesEachPictureUnderItsOwnName)
{
    const QString first = drawn(QStringLiteral("one/same.png"), "PNG", false);
    const QString second = drawn(QStringLiteral("two/same.png"), "PNG", false);
    FileActions::email(show({first, second}));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0).program, QStringLiteral("xdg-email"));
    const QStringList arguments = started.at(0).arguments;
    // Two arguments go with each picture, and the path is the second of them, so the paths stand
    // at 1 and 3.
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments.at(1), first);
    // The first picture is attached as the original file, the second as a copy with a new name, so
    // the mail never holds two attachments called "same.png".
    EXPECT_NE(QFileInfo(arguments.at(3)).fileName(), QFileInfo(arguments.at(1)).fileName());
    EXPECT_EQ(bytes(arguments.at(3)), bytes(second));
}

TEST_F(FileActionsTest, InsertTargetsAreTheInstalledEntriesOfTheTable)
{
    // The fixture's data folder is also where installed desktop entries are looked for, so two
    // files written here count as installed applications.
    const QString applications = trashHome + QStringLiteral("/applications");
    QDir().mkpath(applications);
    write(applications + QStringLiteral("/org.gimp.GIMP.desktop"), "[Desktop Entry]\nType=Application\nName=GNU Image Manipulation Program\nExec=gimp %U\n");
    write(applications + QStringLiteral("/scribus.desktop"), "[Desktop Entry]\nType=Application\nName=Scribus\nExec=scribus %f\n");
    QStringList names;
    for (const FileActions::InsertTarget &target : FileActions::findInsertTargets())
        names << target.name;
    // The desktop entry calls itself "GNU Image Manipulation Program", so finding "GIMP" shows
    // that the name comes from the table and not from the file.
    EXPECT_TRUE(names.contains(QStringLiteral("GIMP")));
    EXPECT_TRUE(names.contains(QStringLiteral("Scribus")));
    // Just the order of these two is compared, so further installed entries in the list don't
    // matter.
    EXPECT_LT(names.indexOf(QStringLiteral("GIMP")), names.indexOf(QStringLiteral("Scribus")));
}

TEST_F(FileActionsTest, PathsAndFilesGoOnTheClipboardWithTheirNotices)
{
    const QString a = drawn(QStringLiteral("a.png"), "PNG", false);
    const QString b = drawn(QStringLiteral("b.png"), "PNG", false);
    const QList<Hit *> hits = show({a, b});
    SearchModel &model = SearchModel::shared();
    FileActions::copyPaths({hits.at(0)});
    // One path is shown in full, several are only counted. On the clipboard they stand one to a
    // line, with no line break after the last.
    EXPECT_EQ(model.notice(), QStringLiteral("Copied: ") + a);
    FileActions::copyPaths(hits);
    EXPECT_EQ(model.notice(), QStringLiteral("Copied 2 paths."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), a + u'\n' + b);

    FileActions::copyFiles(hits);
    // Unlike the paths, the files are put there after the call has returned, so the clipboard is
    // read only once the notice has come.
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Copied 2 files: paste them in the file manager or another app.")));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
}

// A file on the clipboard is "it" and several are "them", whether Copy File or Share's Copy put
// them there.
TEST_F(FileActionsTest, FilesOnTheClipboardAreItForOneAndThemForSeveral)
{
    const QString a = drawn(QStringLiteral("a.png"), "PNG", false);
    const QString b = drawn(QStringLiteral("b.png"), "PNG", false);
    const QList<Hit *> hits = show({a, b});
    // Fixes the service, so that Share's Copy takes a list of results like copyFiles does and both
    // fit the same column of the table.
    const auto shared = [](const QList<Hit *> &some) { FileActions::share(FileActions::Service::copy, some); };
    const QString one = QStringLiteral("Copied the file: paste it in the file manager or another app.");
    const QString two = QStringLiteral("Copied 2 files: paste them in the file manager or another app.");
    const struct {
        const char *what;
        std::function<void(const QList<Hit *> &)> copy;
        // How many of the two results to take from the front, and also how many URLs must be on
        // the clipboard afterwards.
        qsizetype files;
        QString notice;
    } cases[] = {
        {"Copy File, one file", &FileActions::copyFiles, 1, one},
        {"Copy File, two files", &FileActions::copyFiles, 2, two},
        {"Share's Copy, one file", shared, 1, one},
        {"Share's Copy, two files", shared, 2, two},
    };
    SearchModel &model = SearchModel::shared();
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        // Rows 1 and 3 expect the same text, as do 2 and 4, so a notice left standing could pass
        // for the one a later row should give.
        model.setNotice(std::nullopt);
        each.copy(hits.mid(0, each.files));
        // Waits for a notice of whatever text and compares it afterwards, so a wrong wording shows
        // up as a difference and not as a timeout.
        ASSERT_TRUE(test::waitFor([&model] { return model.notice().has_value(); }));
        EXPECT_EQ(model.notice(), each.notice);
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls().size(), each.files);
    }
}
