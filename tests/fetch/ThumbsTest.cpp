/*
 * Exercises Thumbs in three groups: pictures fetched from a local HTTP server, pictures and video
 * frames read from this machine, and the bounded ImageCache behind the loader. The HTTP tests
 * share a fixture whose server logs its requests, so counting them tells a fetch from a cache hit;
 * a new loader over the same folder starts with empty memory but the same disk. The local tests
 * learn where an image came from by watching the file's opens, counting calls of the frame maker
 * or deleting the source. Loads are coroutine tasks awaited through test::await, and a null image
 * stands for failure. Answers, files and watchers must be in place before the ask they are meant
 * for.
 */
#include "fetch/Thumbs.h"

#include "fetch/TestPictures.h"
#include "platform/Paths.h"
#include "runtime/Bounded.h"
#include "runtime/Hit.h"
#include "runtime/Net.h"
#include "runtime/RawHit.h"
#include "support/Await.h"
#include "support/FileOpens.h"
#include "support/NamedFiles.h"
#include "support/PipeWatch.h"
#include "support/LocalHttpServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>

#include <sys/stat.h>

using test::LocalHttpServer;

namespace {
// Takes the place of an absent header, so a request sent without a referer still has its entry in
// the list and can't be mistaken for a request that was never made.
const QByteArray kNone = "(none)";

// A file that can't be opened reads as empty, so comparing the result with a non-empty body also
// checks that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The failed assertion leaves only this function, not the calling test, which goes on with the
// failure recorded. The bytes are written out when file is destroyed on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The type is fixed to image/png, so body should be PNG bytes.
LocalHttpServer::Answer picture(const QByteArray &body)
{
    return {200, body, "image/png", {}};
}
} // namespace

// The order of the members matters: thumbs is built from folder.path(), so folder has to come
// before it. Destruction runs the other way, so the loader is gone before the server and the
// folder are.
class ThumbsLoad : public ::testing::Test
{
protected:
    // The path brings its own leading slash and is joined as it stands, with no escaping, which
    // lets a test hand the loader raw spaces and bars.
    QString address(const QByteArray &path) const { return server.base() + QString::fromLatin1(path); }
    // Names no origin for the address, so the loader's default applies; the local tests below show
    // that this default reads no files.
    QImage ask(const QString &address, const QString &referer = QString())
    {
        return test::await(thumbs->image(address, referer));
    }
    // Lists the whole log in the order the requests came in, so a retry shows up as a second
    // entry.
    QList<QByteArray> referers() const
    {
        QList<QByteArray> sent;
        for (const auto &request : server.requests())
            sent << request.headers.value("referer", kNone);
        return sent;
    }

    // Both sides are under the 520 pixel limit, so a loaded copy keeps the size 300 by 200 and the
    // tests can compare it directly.
    const QByteArray body = test::encoded(test::textured(300, 200), "png");
    QTemporaryDir folder;
    LocalHttpServer server;
    // Held by pointer so that a test can replace it, which stands for a restart of the
    // application.
    std::unique_ptr<Thumbs> thumbs = std::make_unique<Thumbs>(folder.path());
};

// Both tasks are made before either is awaited. A QCoro task runs at once up to its first
// suspension, so the load is already under way when isLoading is asked, and the second ask has to
// join it.
TEST_F(ThumbsLoad, TwoAsksAtOnceMakeOneRequestAndGetTheSameImage)
{
    server.answer("/pic.png", picture(body));
    const QString pic = address("/pic.png");
    QCoro::Task<QImage> first = thumbs->image(pic, QStringLiteral("https://page.example/"));
    QCoro::Task<QImage> second = thumbs->image(pic, QStringLiteral("https://page.example/"));
    EXPECT_TRUE(thumbs->isLoading(pic));

    const QImage a = test::await(std::move(first));
    const QImage b = test::await(std::move(second));
    ASSERT_FALSE(a.isNull());
    // Equal cache keys mean that both images share one set of pixels; decoding the body twice
    // would give equal pictures with different keys.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(a.size(), QSize(300, 200));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(thumbs->isLoading(pic));
    EXPECT_TRUE(thumbs->memory().contains(pic));
}

// Three asks, one request: the second ask meets the first loader, the third a new loader that has
// only the folder to go by.
TEST_F(ThumbsLoad, ServesMemoryThenTheDiskCacheAfterARestart)
{
    server.answer("/kept.png", picture(body));
    const QString kept = address("/kept.png");
    EXPECT_FALSE(ask(kept).isNull());
    EXPECT_FALSE(ask(kept).isNull());
    EXPECT_EQ(server.requests().size(), 1);
    // The disk keeps the bytes as the server sent them, under the address's hash.
    EXPECT_EQ(thumbs->file(kept), QDir(folder.path()).filePath(Net::hash(kept)));
    EXPECT_EQ(readFile(thumbs->file(kept)), body);

    // The folder stays and memory starts empty, so an image that arrives without another request
    // can only come from the file on disk.
    thumbs = std::make_unique<Thumbs>(folder.path());
    EXPECT_FALSE(thumbs->memory().contains(kept));
    EXPECT_EQ(ask(kept).size(), QSize(300, 200));
    EXPECT_EQ(server.requests().size(), 1);
}

// A failure must leave nothing behind that would answer the next ask, so the second ask makes a
// second request and gets the new answer.
TEST_F(ThumbsLoad, AFailedLoadIsTriedAgainOnTheNextAsk)
{
    server.answer("/later.png", {404, "gone", "text/plain", {}});
    const QString later = address("/later.png");
    EXPECT_TRUE(ask(later).isNull());
    EXPECT_FALSE(thumbs->memory().contains(later));

    server.answer("/later.png", picture(body));
    EXPECT_FALSE(ask(later).isNull());
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ThumbsLoad, ARefusedRequestIsRepeatedOnceWithoutTheReferer)
{
    // The route refuses only requests that carry a referer, so getting a picture proves that the
    // repeated request left it out. The lambda captures this to reach body.
    server.respond("/strict.png", [this](const LocalHttpServer::Request &request) {
        return request.headers.contains("referer") ? LocalHttpServer::Answer{403, "no", "text/plain", {}} : picture(body);
    });
    EXPECT_FALSE(ask(address("/strict.png"), QStringLiteral("https://page.example/")).isNull());
    EXPECT_EQ(referers(), (QList<QByteArray>{"https://page.example/", kNone}));

    // This address refuses with or without a referer, which shows that the loader gives up after
    // the one repeat.
    server.answer("/never.png", {403, "no", "text/plain", {}});
    // The log still holds the two requests for /strict.png, so the counts below are taken from
    // here: 2 after the first ask, 3 after the one without a referer.
    const qsizetype before = server.requests().size();
    EXPECT_TRUE(ask(address("/never.png"), QStringLiteral("https://page.example/")).isNull());
    EXPECT_EQ(server.requests().size() - before, 2);

    // Without a referer there is nothing to leave out: one request.
    EXPECT_TRUE(ask(address("/never.png")).isNull());
    EXPECT_EQ(server.requests().size() - before, 3);
}

// The longer side sets the scale: 1200 becomes 520, and 600 * 520 / 1200 gives 260.
TEST_F(ThumbsLoad, DecodesAtMost520PixelsOnTheLongerSide)
{
    server.answer("/big.png", picture(test::encoded(test::textured(1200, 600), "png")));
    EXPECT_EQ(ask(address("/big.png")).size(), QSize(520, 260));
}

TEST_F(ThumbsLoad, EscapesTheAddressAndRequestsOnlyHttp)
{
    // The answer is registered under the escaped path, so the load succeeds only if the space goes
    // out as %20 and the bar as %7C.
    server.answer("/a%20b%7Cc.png", picture(body));
    EXPECT_FALSE(ask(address("/a b|c.png")).isNull());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, "/a%20b%7Cc.png");

    // The ftp address names the server's own port, and still neither it nor the empty address adds
    // to the one request logged so far.
    EXPECT_TRUE(ask(QStringLiteral("ftp://127.0.0.1:%1/a.png").arg(QUrl(server.base()).port())).isNull());
    EXPECT_TRUE(ask(QString()).isNull());
    EXPECT_EQ(server.requests().size(), 1);
}

// The picture is in the address itself, so there is nothing to fetch and no reason for a cache
// file. file() still gives a path for such an address, which is why its absence is checked.
TEST_F(ThumbsLoad, DataAddressesAreDecodedAndNotKeptOnDisk)
{
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(body.toBase64());
    EXPECT_EQ(ask(data).size(), QSize(300, 200));
    EXPECT_FALSE(QFile::exists(thumbs->file(data)));
    // A payload that gives no picture ends in a null image, again without a request.
    EXPECT_TRUE(ask(QStringLiteral("data:image/png;base64,iVBOR w0KGgo=")).isNull());
    EXPECT_TRUE(server.requests().isEmpty());
}

// Status 200 is not enough to be kept: the body has to decode first, or a web page would sit in
// the cache as a picture.
TEST_F(ThumbsLoad, KeepsOnDiskOnlyBodiesThatDecode)
{
    server.answer("/page.png", {200, "<html>a page</html>", "text/html", {}});
    EXPECT_TRUE(ask(address("/page.png")).isNull());
    EXPECT_FALSE(QFile::exists(thumbs->file(address("/page.png"))));
}

TEST_F(ThumbsLoad, ACachedFileThatDoesNotDecodeIsDeletedAndFetchedAgain)
{
    server.answer("/spoilt.png", picture(body));
    const QString spoilt = address("/spoilt.png");
    // Put at the path where the loader looks for this address, so the bad file is met before any
    // request is made.
    writeFile(thumbs->file(spoilt), "half a picture");
    EXPECT_EQ(ask(spoilt).size(), QSize(300, 200));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(readFile(thumbs->file(spoilt)), body);

    // When the fetch fails too, the spoilt file is gone all the same.
    const QString gone = address("/gone.png");
    // No answer is registered for /gone.png, so nothing can overwrite the file; if it disappears,
    // the loader deleted it.
    writeFile(thumbs->file(gone), "half a picture");
    EXPECT_TRUE(ask(gone).isNull());
    EXPECT_FALSE(QFile::exists(thumbs->file(gone)));
}

// A pipe in place of a cached file holds no loader thread: it is no cache entry, and the
// address is fetched.
TEST_F(ThumbsLoad, APipeInPlaceOfACachedFileIsPassedOverAndTheAddressFetched)
{
    server.answer("/piped.png", picture(body));
    const QString piped = address("/piped.png");
    // Opening a pipe for reading normally blocks until a writer comes, and none comes here. Mode
    // 0600 lets this user open it, so a missing permission can't be what keeps the loader away.
    ASSERT_EQ(::mkfifo(QFile::encodeName(thumbs->file(piped)).constData(), 0600), 0);
    const test::PipeWatch pipe(thumbs->file(piped));
    EXPECT_EQ(test::await(thumbs->image(piped, QString()), 20000).size(), QSize(300, 200));
    EXPECT_EQ(pipe.readers(), 0) << "the pipe held a loader thread";
    EXPECT_EQ(server.requests().size(), 1);
    // Reading the body back shows that the fetched picture took the pipe's place as an ordinary
    // cache file.
    EXPECT_EQ(readFile(thumbs->file(piped)), body);
}

// A host that never stops answering costs no more than a thumbnail's bound: the transfer
// ends there and nothing is shown or kept.
TEST_F(ThumbsLoad, AnEndlessAnswerEndsAtTheThumbnailsBound)
{
    // Starts out as a good PNG answer, so neither the status nor the type gives the loader a
    // reason to stop early.
    LocalHttpServer::Answer endless = picture(body);
    endless.endless = true;
    server.answer("/endless.png", endless);
    // Attached before the ask, because the server may notice the hang-up while the image is still
    // being awaited.
    QSignalSpy hungUp(&server, &LocalHttpServer::hungUp);
    EXPECT_TRUE(ask(address("/endless.png")).isNull());
    // The signal may have come already, and waiting then would hold out for a second one; so the
    // count is looked at first.
    ASSERT_TRUE(hungUp.size() > 0 || hungUp.wait(20000)) << "the client never let go";
    // The signal's second argument has to exceed the bound, so a client that let go earlier for
    // some other reason fails here.
    EXPECT_GT(hungUp.first().at(1).toLongLong(), Bounded::kThumbnail.bytes) << "the answer went past the bound";
    EXPECT_EQ(server.requests().size(), 1) << "a failure past the bound is not a refusal to try again";
    EXPECT_FALSE(QFile::exists(thumbs->file(address("/endless.png"))));
}

// Orientation 6 asks for a quarter turn. The 1200 by 600 picture shrinks to 520 by 260 and is then
// turned to 260 by 520, so the size alone shows that both steps took place.
TEST(ThumbsLocal, ReadsAPictureFileDownsampledAndTurned)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("turned.jpg");
    writeFile(path, test::withOrientation(test::encoded(test::textured(1200, 600), "jpeg"), 6));
    Thumbs thumbs(dir.filePath("thumbs"));
    const QString address = QUrl::fromLocalFile(path).toString();
    EXPECT_EQ(test::await(thumbs.image(address, QString(), Thumbs::Of::thisMachine)).size(), QSize(260, 520));
    EXPECT_TRUE(thumbs.memory().contains(address));
    EXPECT_TRUE(test::await(thumbs.image(QUrl::fromLocalFile(dir.filePath("missing.jpg")).toString(), QString(), Thumbs::Of::thisMachine)).isNull());
}

// A thumbnail shown before comes back from memory: the file is read once, whatever asks again.
TEST(ThumbsLocal, ASecondShowingReadsNoFileAgain)
{
    QTemporaryDir dir;
    Thumbs thumbs(dir.filePath("thumbs"));
    // Shared with the lambda, so the counter lives as long as the frame maker does, and atomic, so
    // counting holds whichever thread makes the frame.
    auto made = std::make_shared<std::atomic<int>>(0);
    thumbs.setVideoFrames({QStringLiteral("mp4")}, [made](const QString &, int) {
        ++*made;
        return test::solid(520, 292, Qt::blue);
    });
    const QString picturePath = dir.filePath("beach.jpg");
    writeFile(picturePath, test::encoded(test::textured(800, 600), "jpeg"));
    const QString picture = QUrl::fromLocalFile(picturePath).toString();
    // No clip.mp4 is ever written: the frame maker ignores the path and returns a plain blue
    // image.
    const QString video = QUrl::fromLocalFile(dir.filePath("clip.mp4")).toString();

    const QImage first = test::await(thumbs.image(picture, QString(), Thumbs::Of::thisMachine));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(test::await(thumbs.image(video, QString(), Thumbs::Of::thisMachine)).isNull());
    ASSERT_EQ(made->load(), 1);
    // Gone from the disk, the picture still shows: only memory can have answered.
    ASSERT_TRUE(QFile::remove(picturePath));
    // Counts from 2 because the first showing is the one above; the frame count has to stay at 1
    // through both rounds.
    for (int showing = 2; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        const QImage again = test::await(thumbs.image(picture, QString(), Thumbs::Of::thisMachine));
        EXPECT_EQ(again.cacheKey(), first.cacheKey());
        EXPECT_FALSE(test::await(thumbs.image(video, QString(), Thumbs::Of::thisMachine)).isNull());
        EXPECT_EQ(made->load(), 1) << "the video's frame was made again";
    }
}

namespace {
// A picture file of this machine with its loader, whose shared thumbnail cache is the test's own.
struct LocalPicture {
    // Only works out the paths. The picture doesn't exist until write() is called, so each test
    // picks the colour and the time itself.
    LocalPicture()
    {
        path = dir.filePath(QStringLiteral("shot.png"));
        address = QUrl::fromLocalFile(path).toString();
    }
    // A loader as after a start of the application: nothing in memory.
    std::unique_ptr<Thumbs> started() const
    {
        // Each loader returned gets the same two folders, so what passes from one to the next is
        // what was left on disk.
        return std::make_unique<Thumbs>(dir.filePath(QStringLiteral("thumbs")), desktop.folder());
    }
    QImage show(Thumbs &thumbs) const { return test::await(thumbs.image(address, QString(), Thumbs::Of::thisMachine)); }
    // Writes a plain 800 by 600 picture and then sets its modification time, which is what a kept
    // thumbnail is checked against.
    void write(QColor color, QDateTime modified) const
    {
        writeFile(path, test::encoded(test::solid(800, 600, color), "png"));
        // Opened a second time because setFileTime needs an open file. ReadWrite doesn't truncate,
        // and as nothing is written through this handle, closing it leaves the time as set.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // Must stay ahead of desktop, whose folder is made from it.
    QTemporaryDir dir;
    DesktopThumbs desktop{dir.filePath(QStringLiteral("xdg-cache/thumbnails"))};
    QString path;
    QString address;
    // An hour back, so that a test can add 60 seconds for a later change and still be in the past.
    const QDateTime taken = QDateTime::currentDateTime().addSecs(-3600);
};
} // namespace

// What one start made, the next start shows from the desktop's cache: the picture's file is
// not even opened.
TEST(ThumbsLocal, AThumbnailKeptInTheDesktopCacheShowsAfterARestartWithoutReadingTheFile)
{
    LocalPicture picture;
    picture.write(Qt::red, picture.taken);
    // The temporary loader lives until the end of this statement, long enough for the image to be
    // awaited, and takes its memory with it.
    const QImage first = picture.show(*picture.started());
    ASSERT_EQ(first.size(), QSize(520, 390));
    EXPECT_TRUE(QFileInfo::exists(picture.desktop.file(picture.path, DesktopThumbs::kWritten)));

    // Started after the first showing, which had to read the file, so that only opens by the
    // second loader are counted.
    test::FileOpens opens(picture.path);
    // Without a working watch, the count of 0 below would prove nothing.
    ASSERT_TRUE(opens.watching());
    const QImage again = picture.show(*picture.started());
    // The size gives the source away: read from the file, the picture is 520 by 390; from the
    // desktop's cache it is 512 wide, and 600 * 512 / 800 makes it 384 high.
    EXPECT_EQ(again.size(), QSize(512, 384));
    EXPECT_EQ(again.pixelColor(100, 100), QColor(Qt::red));
    EXPECT_EQ(opens.count(), 0);
}

TEST(ThumbsLocal, AFileChangedSinceItsThumbnailWasMadeIsReadAgainAndItsThumbnailRemade)
{
    LocalPicture picture;
    picture.write(Qt::red, picture.taken);
    ASSERT_EQ(picture.show(*picture.started()).pixelColor(0, 0), QColor(Qt::red));
    // The new time is 60 seconds later, so the red thumbnail's recorded time no longer matches the
    // file.
    picture.write(Qt::blue, picture.taken.addSecs(60));
    EXPECT_EQ(picture.show(*picture.started()).pixelColor(0, 0), QColor(Qt::blue));
    const QImage kept(picture.desktop.file(picture.path, DesktopThumbs::kWritten), "png");
    EXPECT_EQ(kept.pixelColor(0, 0), QColor(Qt::blue));
    // The remade thumbnail has to carry the new time in whole seconds, or the next start would
    // take it for outdated again.
    EXPECT_EQ(kept.text(QStringLiteral("Thumb::MTime")), QString::number(picture.taken.addSecs(60).toSecsSinceEpoch()));
}

// The file manager's thumbnail serves as ours; a damaged file in the cache is passed over and
// replaced by a good one.
TEST(ThumbsLocal, ShowsTheFileManagersThumbnailAndPassesOverADamagedOne)
{
    LocalPicture picture;
    picture.write(Qt::red, picture.taken);
    // Green while the file is red, so the colour shown tells which was used. The two texts tie the
    // thumbnail to this path and this modification time.
    QImage theirs = test::solid(200, 150, Qt::green);
    theirs.setText(QStringLiteral("Thumb::URI"), DesktopThumbs::uri(picture.path));
    theirs.setText(QStringLiteral("Thumb::MTime"), QString::number(picture.taken.toSecsSinceEpoch()));
    const QString large = picture.desktop.file(picture.path, DesktopThumbs::kSizes[2]);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(large).path()));
    ASSERT_TRUE(theirs.save(large, "png"));
    EXPECT_EQ(picture.show(*picture.started()).pixelColor(0, 0), QColor(Qt::green));

    // With the good thumbnail gone, the lookup is left with the damaged file written next.
    ASSERT_TRUE(QFile::remove(large));
    const QString ours = picture.desktop.file(picture.path, DesktopThumbs::kWritten);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ours).path()));
    // Begins with the PNG signature, so a look at the first bytes would accept it; only decoding
    // finds out that no picture follows.
    writeFile(ours, QByteArray("\x89PNG\r\n\x1a\n garbage"));
    EXPECT_EQ(picture.show(*picture.started()).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(QImage(ours, "png").pixelColor(0, 0), QColor(Qt::red));
}

TEST(ThumbsLocal, AVideoFileShowsAFrameWhateverTheCaseOfItsExtension)
{
    QTemporaryDir dir;
    Thumbs thumbs(dir.filePath("thumbs"));
    auto asked = std::make_shared<QString>();
    auto side = std::make_shared<std::atomic<int>>(0);
    // The case differs both ways: "mp4" is listed for a file ending in .MP4, and "MOV" for one
    // ending in .mov. Neither file exists, so the frames come from this function alone.
    thumbs.setVideoFrames({QStringLiteral("mp4"), QStringLiteral("MOV")}, [asked, side](const QString &path, int s) {
        *asked = path;
        *side = s;
        return test::solid(520, 292, Qt::blue);
    });
    const QString path = dir.filePath("clip.MP4");
    EXPECT_EQ(test::await(thumbs.image(QUrl::fromLocalFile(path).toString(), QString(), Thumbs::Of::thisMachine)).size(), QSize(520, 292));
    // Checked before the second video is asked for, since that call overwrites the path.
    EXPECT_EQ(*asked, path);
    EXPECT_EQ(side->load(), 520);
    EXPECT_FALSE(test::await(thumbs.image(QUrl::fromLocalFile(dir.filePath("b.mov")).toString(), QString(), Thumbs::Of::thisMachine)).isNull());
}

// A page can hand in any address: a file is read only when the result is one of this
// machine, and never past the size of a full picture.
TEST(ThumbsLocal, AFileIsReadOnlyForAResultOfThisMachine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secret.png");
    writeFile(path, test::encoded(test::textured(60, 40), "png"));
    Thumbs thumbs(dir.filePath("thumbs"));
    test::FileOpens opens(path);
    ASSERT_TRUE(opens.watching());
    const QString address = QUrl::fromLocalFile(path).toString();
    // Schemes are compared without case in URLs, so the upper-case spelling has to be turned away
    // just like the usual one.
    const QString shouted = QStringLiteral("FILE://") + path;
    for (const QString &each : {address, shouted}) {
        EXPECT_TRUE(test::await(thumbs.image(each, QStringLiteral("https://pages.example/p"))).isNull());
        EXPECT_TRUE(test::await(thumbs.image(each, QString(), Thumbs::Of::web)).isNull());
    }
    EXPECT_EQ(opens.count(), 0);

    // The same file as a result of this machine is shown, and stays kept in memory for it only.
    EXPECT_FALSE(test::await(thumbs.image(address, QString(), Thumbs::Of::thisMachine)).isNull());
    // Also shows that the watch does notice the loader's opens, which gives the 0 above its
    // meaning.
    EXPECT_GT(opens.count(), 0);
    // The image is in memory under this very address by now, so the origin has to be checked
    // before memory may answer.
    EXPECT_TRUE(test::await(thumbs.image(address, QString(), Thumbs::Of::web)).isNull());
}

// A result's file is read by its name, which may lead to a pipe or to a file larger than any
// picture by now: neither gives a thumbnail, at once, and a picture still does.
TEST(ThumbsLocal, OnlyAPlainFileOfAPicturesSizeIsRead)
{
    QTemporaryDir dir;
    const test::NamedFiles files =
        test::NamedFiles::make(QDir(dir.path()), QStringLiteral("beach.png"), test::encoded(test::textured(60, 40), "png"));
    ASSERT_FALSE(files.picture.isEmpty());
    Thumbs thumbs(dir.filePath("thumbs"));
    // A null QImage has the size 0 by 0, unlike a default QSize, which is -1 by -1; hence the
    // explicit zeros for the files that give no thumbnail.
    const struct {
        const char *name;
        QString path;
        QSize size;
    } cases[] = {
        {"a pipe with no writer", files.pipe, QSize(0, 0)},
        {"a file larger than any picture", files.huge, QSize(0, 0)},
        {"a picture", files.picture, QSize(60, 40)},
    };
    for (const auto &each : cases) {
        // The time limit makes a load stuck on the pipe show up as a failure instead of hanging
        // the run.
        const QImage image = test::await(thumbs.image(QUrl::fromLocalFile(each.path).toString(), QString(), Thumbs::Of::thisMachine), 10000);
        EXPECT_EQ(image.size(), each.size) << each.name;
    }
}

TEST(ThumbsLocal, AResultIsOfThisMachineWhenItsFullPictureIsAFile)
{
    const struct {
        const char *full;
        Thumbs::Of expected;
    } cases[] = {
        {"file:///home/me/Pictures/a.jpg", Thumbs::Of::thisMachine},
        {"https://img.example/a.jpg", Thumbs::Of::web},
        {"", Thumbs::Of::web},
        {"data:image/png;base64,AAAA", Thumbs::Of::web},
    };
    for (const auto &c : cases) {
        RawHit raw;
        raw.full = QString::fromLatin1(c.full);
        // The thumbnail is a local file in each case, the web ones included, so the decision can't
        // rest on it.
        raw.thumb = QStringLiteral("file:///home/me/.thumbnails/a.png");
        const Hit hit(1, raw);
        EXPECT_EQ(Thumbs::of(hit), c.expected) << c.full;
    }
}

TEST(ThumbMemory, DropsTheLeastRecentlyUsedPastTheCountLimit)
{
    // Two entries at most; the costs of 10 stay far from the limit of 1000, so the count alone
    // forces anything out.
    ImageCache cache(2, 1000);
    const QImage image = test::solid(2, 2, Qt::red);
    cache.insert("a", image, 10);
    cache.insert("b", image, 10);
    // Reading an entry counts as using it. That leaves b as the oldest, so inserting c drops b
    // although a was put in first.
    EXPECT_FALSE(cache.object("a").isNull()); // a is now the more recent
    cache.insert("c", image, 10);
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("c"));
    EXPECT_EQ(cache.count(), 2);
}

TEST(ThumbMemory, DropsEntriesPastTheCostLimitAndRefusesAnImageCostlierThanIt)
{
    ImageCache cache(10, 100);
    const QImage image = test::solid(2, 2, Qt::red);
    cache.insert("a", image, 60);
    cache.insert("b", image, 30);
    // Brings the total to 60 + 30 + 30 = 120, past the limit of 100. The oldest entry, a, goes,
    // and 60 is left.
    cache.insert("c", image, 30);
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_EQ(cache.totalCost(), 60);
    // The old cost of 30 is taken off before the new one is added: 60 - 30 + 50 = 80.
    cache.insert("b", image, 50); // replacing counts the new cost only
    EXPECT_EQ(cache.totalCost(), 80);
    // 101 can't fit even into an empty cache. It is refused without clearing room for it, so b and
    // c are still there.
    cache.insert("huge", image, 101);
    EXPECT_FALSE(cache.contains("huge"));
    EXPECT_EQ(cache.count(), 2);
}

TEST(ThumbMemory, CostsFourBytesAPixelSaturatingAndHasTheLoadersLimits)
{
    EXPECT_EQ(Thumbs::cost(QSize(520, 260)), 520 * 260 * 4);
    // A default QSize is -1 by -1, and multiplying the sides would give 4 bytes; an invalid size
    // has to cost nothing.
    EXPECT_EQ(Thumbs::cost(QSize()), 0);
    constexpr int most = std::numeric_limits<int>::max();
    // The product of the sides still fits 64 bits, but four times that does not, so the cost stops
    // at the largest qint64.
    EXPECT_EQ(Thumbs::cost(QSize(most, most)), std::numeric_limits<qint64>::max());
    // Well past the range of int but exact in 64 bits, so the sides must be widened before they
    // are multiplied.
    EXPECT_EQ(Thumbs::cost(QSize(most, 2)), qint64(most) * 8);

    QTemporaryDir dir;
    Thumbs thumbs(dir.path());
    EXPECT_EQ(thumbs.memory().countLimit(), 1500);
    // Large thumbnails reach this limit first: one of 520 by 520 costs 1,081,600 bytes, so 231 of
    // them fit, far fewer than 1500.
    EXPECT_EQ(thumbs.memory().costLimit(), 250'000'000);
    // Only works out a path, so the shared loader fetches nothing here.
    EXPECT_EQ(Thumbs::shared().file(QStringLiteral("https://x.example/a.jpg")),
              QDir(Paths::thumbs()).filePath(Net::hash(QStringLiteral("https://x.example/a.jpg"))));
}
