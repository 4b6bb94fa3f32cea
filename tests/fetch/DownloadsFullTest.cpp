/*
 * Checks how Downloads::full turns a Hit into a file on disk: which addresses it tries and in what
 * order, how it names the file, and what it writes back to the hit. Most tests script a
 * LocalHttpServer, await the fetch, then read the server's request log to see what was asked.
 * Expected file names come from downloadFile, which hashes the address a picture is filed under.
 * The tests at the end need named https hosts, so they use the shared FixtureWeb and reset it
 * before and after each test.
 */
#include "fetch/Downloads.h"

#include "fetch/TestPictures.h"
#include "model/SearchModel.h"
#include "platform/Paths.h"
#include "platform/WebPage.h"
#include "platform/WebSetup.h"
#include "runtime/EngineError.h"
#include "runtime/Hit.h"
#include "runtime/Net.h"
#include "runtime/RawHit.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"
#include "support/LocalHttpServer.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using test::FixtureWeb;
using test::LocalHttpServer;

namespace {

QByteArray picture(int width, int height, const char *format = "jpeg")
{
    return test::encoded(test::textured(width, height), format);
}

// The caller owns the hit and must keep it alive until the fetch is done, since Downloads::full
// gets only a QPointer, which doesn't hold its target. An empty string for an address leaves that
// way to a picture out, so a test can single out the one it is after.
std::unique_ptr<Hit> webHit(const QString &full, const QString &page, const QString &thumb, const QString &site = {})
{
    RawHit raw;
    raw.full = full;
    raw.page = page;
    raw.thumb = thumb;
    raw.site = site;
    return std::make_unique<Hit>(7, raw);
}

// A file that can't be opened reads as empty, so a missing download shows up as a mismatch with
// the expected bytes.
QByteArray fileBytes(const QUrl &file)
{
    QFile in(file.toLocalFile());
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Requests the program's own session sent; the browser's carry the fetch metadata headers.
QList<QByteArray> sessionTargets(const LocalHttpServer &server)
{
    // The order of the log is kept, because the fall-through test compares the whole sequence.
    QList<QByteArray> sent;
    for (const auto &request : server.requests()) {
        if (!request.headers.contains("sec-fetch-mode"))
            sent << request.target;
    }
    return sent;
}

// The name passed in is the full address of the picture or page, not a file name. Its hash becomes
// the base name and the extension is given without the dot.
QString downloadFile(const QString &name, const QString &ext)
{
    return QDir(Paths::downloads()).filePath(Net::hash(name) + u'.' + ext);
}

// A 403 makes the session go on to the next referer, which is why each refused address appears
// three times in the log of the fall-through test.
const LocalHttpServer::Answer kRefused{403, "no", "text/plain", {}};

// The profile's cookie store reports nothing until the profile has loaded a page.
void grantCookie(const QString &host)
{
    {
        WebPage page(WebSetup::profile());
        // The spy is in place before setHtml, so the signal can't slip by before anyone listens.
        // The block around it ends the page once it has loaded.
        QSignalSpy loaded(&page, &WebPage::navigationFinished);
        page.setHtml(QStringLiteral("<html></html>"));
        ASSERT_TRUE(loaded.wait(20000));
    }
    QWebEngineCookieStore *store = WebSetup::profile()->cookieStore();
    bool added = false;
    // Declared after the flag that the lambda captures by reference, so it is destroyed first and
    // takes the connection with it. Without it the store could call the lambda after this function
    // has returned.
    QObject context;
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, &context, [&](const QNetworkCookie &cookie) {
        // The store reports other cookies too, so the name and the domain are both checked. The
        // domain is compared by its end because it may carry a leading dot.
        added = added || (cookie.name() == "pass" && cookie.domain().endsWith(host));
    });
    // Setting a cookie is asynchronous, so the function returns only once the store has reported
    // it. A fetch started sooner could go out without it.
    store->setCookie(QNetworkCookie("pass", "granted"), QUrl("https://" + host + "/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return added; }, 20000));
}

// Two fetches of one result at once. Each file is read the moment its fetch hands it back,
// as the caller would go on to open it.
struct Fetched {
    // The two lists run in parallel: read.at(i) holds what files.at(i) contained when that fetch
    // finished.
    QList<QUrl> files;
    QList<QByteArray> read;
};

QCoro::Task<Fetched> fetchTwice(QPointer<Hit> hit)
{
    // A QCoro task starts running when it is called, so both fetches are under way before the
    // first co_await. Awaiting each call on its own line would run them one after the other and
    // test nothing. The QPointer is taken by value so that it lives in the coroutine's frame
    // across the suspensions.
    auto one = Downloads::full(hit);
    auto two = Downloads::full(hit);
    Fetched fetched;
    fetched.files << co_await std::move(one);
    fetched.read << fileBytes(fetched.files.last());
    fetched.files << co_await std::move(two);
    fetched.read << fileBytes(fetched.files.last());
    co_return fetched;
}

} // namespace

TEST(DownloadsFull, FallsThroughEveryWayToTheSmallCopyInTheFixedOrder)
{
    LocalHttpServer server;
    // Thumbnail and page picture are far apart by their hashes: brighter and darker to the right.
    const QByteArray thumb = test::encoded(test::horizontalRamp(120, 90, false), "jpeg");
    // The hit never names this address: it is the reported /photo-300x200.jpg with the size suffix
    // taken off.
    server.answer("/photo.jpg", kRefused);
    server.answer("/photo-300x200.jpg", kRefused);
    server.answer("/thumb.jpg", {200, thumb, "image/jpeg", {}});
    server.answer("/page", {200, "<html><img src=\"/other.jpg\"></html>", "text/html", {}});
    server.answer("/other.jpg", {200, test::encoded(test::horizontalRamp(400, 300, true), "jpeg"), "image/jpeg", {}});
    const QString base = server.base();
    const auto hit = webHit(base + "/photo-300x200.jpg", base + "/page", base + "/thumb.jpg", QStringLiteral("Pics Example"));
    // The size of the reported picture. It must give way to the thumbnail's 120 by 90 once that is
    // what was saved.
    hit->setWidth(300);
    hit->setHeight(200);

    const QUrl file = test::await(Downloads::full(QPointer<Hit>(hit.get())));

    // The file is named by the address the bytes came from, not by the full address that refused
    // them.
    EXPECT_EQ(file.toLocalFile(), downloadFile(base + "/thumb.jpg", "jpg"));
    EXPECT_EQ(fileBytes(file), thumb);
    EXPECT_EQ(hit->local(), file);
    EXPECT_EQ(hit->width(), 120);
    EXPECT_EQ(hit->height(), 90);
    EXPECT_EQ(hit->bytes(), thumb.size());
    EXPECT_EQ(hit->format(), QStringLiteral("jpeg"));
    EXPECT_EQ(SearchModel::shared().notice(),
              QStringLiteral("Pics Example wouldn't give the full picture: this is only the engine's small copy."));
    // The original's address before the reported one, each with the page, the origin and no
    // referer; then the page's matching with the thumbnail, then the thumbnail kept.
    EXPECT_EQ(sessionTargets(server),
              (QList<QByteArray>{"/photo.jpg", "/photo.jpg", "/photo.jpg", "/photo-300x200.jpg", "/photo-300x200.jpg",
                                 "/photo-300x200.jpg", "/thumb.jpg", "/page", "/other.jpg", "/thumb.jpg"}));

    // Kept: a later call answers the same file without asking anything.
    const qsizetype asked = server.requests().size();
    EXPECT_EQ(test::await(Downloads::full(QPointer<Hit>(hit.get()))), file);
    EXPECT_EQ(server.requests().size(), asked);
}

TEST(DownloadsFull, TheSmallCopyNamesTheSiteOrTheSiteAndNothingLeftEndsInTheError)
{
    LocalHttpServer server;
    server.answer("/thumb.png", {200, picture(40, 30, "png"), "image/png", {}});
    // No full address, no page and no site name: the thumbnail is the only way left, and the
    // notice has to fall back to "The site".
    const auto named = webHit(QString(), QString(), server.base() + "/thumb.png");
    test::await(Downloads::full(QPointer<Hit>(named.get())));
    EXPECT_EQ(SearchModel::shared().notice(),
              QStringLiteral("The site wouldn't give the full picture: this is only the engine's small copy."));
    EXPECT_EQ(named->format(), QStringLiteral("png"));
    EXPECT_TRUE(named->local().toLocalFile().endsWith(".png"));

    server.answer("/error-page", {200, "<html>sorry</html>", "text/html", {}});
    // Three dead ends that must look alike to the caller: no thumbnail address, one the server was
    // given no answer for, and one that answers 200 with HTML instead of a picture.
    for (const QString &thumb : {QString(), server.base() + "/missing.jpg", server.base() + "/error-page"}) {
        SCOPED_TRACE(thumb.toStdString());
        const auto nothing = webHit(QString(), QString(), thumb);
        try {
            test::await(Downloads::full(QPointer<Hit>(nothing.get())));
            // Reached only if the fetch returned normally. The expected way out is the EngineError
            // caught below.
            FAIL() << "a result without any picture gave a file";
        } catch (const EngineError &error) {
            EXPECT_EQ(error.errorDescription(), QStringLiteral("The picture couldn't be downloaded"));
        }
        // A failed fetch must leave the hit without a local file, or a later call could take it
        // for one already downloaded.
        EXPECT_TRUE(nothing->local().isEmpty());
    }
}

TEST(DownloadsFull, ALocalFileIsAnsweredWithoutARequestUntilItIsGone)
{
    LocalHttpServer server;
    const QByteArray bytes = picture(64, 48);
    server.answer("/full.jpg", {200, bytes, "image/jpeg", {}});
    const auto hit = webHit(server.base() + "/full.jpg", QString(), QString());
    const QUrl first = test::await(Downloads::full(QPointer<Hit>(hit.get())));
    EXPECT_EQ(fileBytes(first), bytes);
    EXPECT_EQ(first.toLocalFile(), downloadFile(server.base() + "/full.jpg", "jpg"));
    EXPECT_EQ(server.requests().size(), 1);

    EXPECT_EQ(test::await(Downloads::full(QPointer<Hit>(hit.get()))), first);
    EXPECT_EQ(server.requests().size(), 1);

    // The hit still holds the file's address at this point, so the field alone can't be what
    // decides: the file has to exist as well. The request count goes from 1 to 2 and the same path
    // is filled again.
    ASSERT_TRUE(QFile::remove(first.toLocalFile()));
    EXPECT_EQ(test::await(Downloads::full(QPointer<Hit>(hit.get()))), first);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(QFile::exists(first.toLocalFile()));
}

TEST(DownloadsFull, AResultOfThisMachineIsItsOwnFile)
{
    const QString path = QDir(Paths::caches()).filePath("mine.png");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(picture(10, 10, "png"));
    // Closing flushes the buffered bytes, so the file is complete on disk before the fetch looks
    // at it.
    out.close();
    RawHit raw;
    raw.full = QUrl::fromLocalFile(path).toString();
    Hit hit(3, raw);
    // The answer is the original path itself, not a copy in the downloads folder.
    EXPECT_EQ(test::await(Downloads::full(QPointer<Hit>(&hit))), QUrl::fromLocalFile(path));
}

TEST(DownloadsFull, TwoFetchesOfOneResultNeverLeaveATornFile)
{
    LocalHttpServer server;
    // Answers of one size that differ: whichever write lands last, the file is one of them whole.
    const auto answer = [](char fill) { return QByteArray(4 * 1024 * 1024, fill).prepend(picture(50, 50)); };
    // Each body opens with the same small jpeg, so it passes as a picture, and goes on with 4 MiB
    // of one letter, which tells the three apart.
    const QByteArray earlier = answer('e');
    const QByteArray first = answer('a');
    const QByteArray second = answer('b');
    QList<QByteArray> answers{earlier, first, second};
    server.respond("/big.jpg", [&](const LocalHttpServer::Request &) {
        // Requests take the answers in turn: the earlier fetch gets 'e', the two overlapping ones
        // 'a' and 'b'. The check for an empty list is needed because takeFirst must not be called
        // on one.
        return LocalHttpServer::Answer{200, answers.isEmpty() ? QByteArray() : answers.takeFirst(), "image/jpeg", {}};
    });
    const QString address = server.base() + "/big.jpg";

    // An earlier result of the same picture was fetched, and its file is open for reading, as
    // the viewer holds it.
    const auto before = webHit(address, QString(), QString());
    const QUrl opened = test::await(Downloads::full(QPointer<Hit>(before.get())));
    // Opened but not read yet, so the readAll at the end starts from the first byte, after both
    // later writes are done.
    QFile reader(opened.toLocalFile());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    // Neither answer leaves before both were asked for, so the two writes overlap.
    server.gather("/big.jpg", 2);
    // A fresh hit is needed, since the earlier one now has its local file and would be answered
    // without a request. The address is the same, so all three fetches aim at one file name.
    const auto hit = webHit(address, QString(), QString());
    const Fetched fetched = test::await(fetchTwice(QPointer<Hit>(hit.get())));
    const QList<QUrl> &files = fetched.files;
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.at(0), opened);
    EXPECT_EQ(files.at(1), opened);
    // An empty list proves that both fetches really asked the server and neither was served from
    // the earlier file.
    EXPECT_TRUE(answers.isEmpty());
    // The earlier bytes don't count as whole here: each fetch has to hand back one of the two new
    // answers.
    const auto whole = [&](const QByteArray &bytes) { return bytes == first || bytes == second; };
    EXPECT_TRUE(whole(fetched.read.at(0))) << "the first fetch handed back " << fetched.read.at(0).size()
                                           << " bytes that are neither answer";
    EXPECT_TRUE(whole(fetched.read.at(1))) << "the second fetch handed back " << fetched.read.at(1).size()
                                           << " bytes that are neither answer";
    EXPECT_TRUE(whole(fileBytes(files.first())));
    EXPECT_EQ(hit->local(), files.first());
    // The file already open still reads as the picture it was: the new ones took its place
    // beside it rather than being written into it.
    EXPECT_TRUE(reader.readAll() == earlier) << "the open file changed under its reader";
    // No half-written leftovers beside it.
    const QString name = QFileInfo(files.first().toLocalFile()).fileName();
    // The part of the name before the first dot is the hash, so the pattern hash* also catches
    // files with another ending added, and hidden ones are listed too. Only the finished file may
    // be left.
    EXPECT_EQ(QDir(Paths::downloads()).entryList({name.section(u'.', 0, 0) + u'*'}, QDir::Files | QDir::Hidden),
              QStringList{name});
}

TEST(DownloadsFull, TheSizeComesFromThePictureWhenItCanBeReadElseStaysAsItWas)
{
    LocalHttpServer server;
    server.answer("/drawing.svg", {200, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\"></svg>",
                                   "image/svg+xml", {}});
    const QByteArray pdf = "%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n";
    server.answer("/page.pdf", {200, pdf, "application/pdf", {}});
    const struct {
        const char *path;
        const char *format;
        const char *ext;
        int width;
        int height;
    } cases[] = {
        {"/drawing.svg", "svg", "svg", 120, 80},
        // No size in the file: the size known before stays.
        {"/page.pdf", "pdf", "pdf", 300, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto hit = webHit(server.base() + c.path, QString(), QString());
        // Set to 300 by 200 so that both outcomes can be told apart: the drawing must overwrite it
        // with 120 by 80, the PDF must leave it alone.
        hit->setWidth(300);
        hit->setHeight(200);
        const QUrl file = test::await(Downloads::full(QPointer<Hit>(hit.get())));
        EXPECT_EQ(file.toLocalFile(), downloadFile(server.base() + c.path, c.ext));
        EXPECT_EQ(hit->format(), QString::fromLatin1(c.format));
        EXPECT_EQ(hit->width(), c.width);
        EXPECT_EQ(hit->height(), c.height);
        EXPECT_EQ(hit->bytes(), fileBytes(file).size());
        EXPECT_EQ(hit->local(), file);
    }
}

// A page of its own wins over the goto address. Without one, the url parameter is taken wherever
// it stands in the query and is percent-decoded, so %2Fb%3Fc%3D1 comes back as /b?c=1. A parameter
// called uri doesn't count, and with nothing to go by the result is empty.
TEST(DownloadsFull, MatchesOnTheGotoAddressesPageWhenThereIsNoPage)
{
    const struct {
        const char *page;
        const char *goto_;
        const char *wanted;
    } cases[] = {
        {"https://site.example/a", "https://engine.example/r?url=https%3A%2F%2Fother.example%2Fb", "https://site.example/a"},
        {"", "https://engine.example/r?x=1&url=https%3A%2F%2Fother.example%2Fb%3Fc%3D1", "https://other.example/b?c=1"},
        {"", "https://engine.example/r?uri=https%3A%2F%2Fother.example%2Fb", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        RawHit raw;
        raw.page = QString::fromLatin1(c.page);
        raw.goto_ = QString::fromLatin1(c.goto_);
        Hit hit(1, raw);
        EXPECT_EQ(Downloads::matchPage(hit), QString::fromLatin1(c.wanted)) << c.goto_;
    }
}

TEST(DownloadsFull, APageMatchIsNamedByThePage)
{
    LocalHttpServer server;
    const QImage scene = test::verticalRamp(600, 400);
    server.answer("/page", {200, "<html><img src=\"/big.png\"></html>", "text/html", {}});
    server.answer("/big.png", {200, test::encoded(scene, "png"), "image/png", {}});
    // The thumbnail is the page's 600 by 400 picture at a quarter of its size, so the two match.
    server.answer("/thumb.jpg", {200, test::encoded(scene.scaled(150, 100), "jpeg"), "image/jpeg", {}});
    RawHit raw;
    raw.thumb = server.base() + "/thumb.jpg";
    // Encoded so that the page's own colon and slashes travel as one query value. The hit has no
    // page and no full address, which leaves this parameter as the only way to the large picture.
    raw.goto_ = "https://engine.example/r?url=" + QUrl::toPercentEncoding(server.base() + "/page");
    Hit hit(2, raw);
    const QUrl file = test::await(Downloads::full(QPointer<Hit>(&hit)));
    // The hash is of the page's address, although the bytes came from /big.png. The extension
    // still follows the picture's format.
    EXPECT_EQ(file.toLocalFile(), downloadFile(server.base() + "/page", "png"));
    EXPECT_EQ(hit.width(), 600);
    EXPECT_EQ(hit.format(), QStringLiteral("png"));
}

// These cases hang on the host name, for the rewritten address and for the cookie's domain, which
// the loopback server can't provide.
class DownloadsFullWeb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        FixtureWeb::shared().reset();
    }
    void TearDown() override { FixtureWeb::shared().reset(); }
};

TEST_F(DownloadsFullWeb, ThePinterestOriginalIsTriedFirstAndNamesTheFile)
{
    const QByteArray original = picture(900, 700);
    FixtureWeb::shared().handle("i.pinimg.com", "/originals/ab/cd/x.jpg", [original](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, original, "image/jpeg", {}};
    });
    const auto hit = webHit(QStringLiteral("https://i.pinimg.com/236x/ab/cd/x.jpg"), QString(), QString());
    const QUrl file = test::await(Downloads::full(QPointer<Hit>(hit.get())));
    // The 236x segment of the address is replaced by originals before anything is asked, and the
    // file is named by that rewritten address. As the first try succeeds, the loop below must find
    // no request for the smaller picture.
    EXPECT_EQ(file.toLocalFile(), downloadFile(QStringLiteral("https://i.pinimg.com/originals/ab/cd/x.jpg"), "jpg"));
    EXPECT_EQ(hit->width(), 900);
    for (const FixtureWeb::Request &request : FixtureWeb::shared().requests())
        EXPECT_NE(request.path, QStringLiteral("/236x/ab/cd/x.jpg"));
}

TEST_F(DownloadsFullWeb, ASiteThatServesOnlyItsVisitorsGivesThePictureThroughTheBrowser)
{
    grantCookie(QStringLiteral("guarded.example"));
    const QByteArray bytes = picture(320, 240, "png");
    FixtureWeb::shared().handle("guarded.example", "/pic.png", [bytes](const FixtureWeb::Request &request) {
        // The cookie was set only in the browser profile's store, so a request without it gets the
        // refusal, and the bytes can only arrive by way of the browser.
        if (!request.headers.value("cookie").contains("pass=granted"))
            return FixtureWeb::Answer{403, "forbidden", "text/plain", {}};
        return FixtureWeb::Answer{200, bytes, "image/png", {}};
    });
    FixtureWeb::shared().handle("guarded.example", "/page.html", [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, "<html>a page, not a picture</html>", "text/html", {}};
    });
    const auto hit = webHit(QStringLiteral("https://guarded.example/pic.png"), QString(), QString());
    const QUrl file = test::await(Downloads::full(QPointer<Hit>(hit.get())));
    EXPECT_EQ(fileBytes(file), bytes);
    // Coming through the browser doesn't change the name: it is still the hash of the picture's
    // address.
    EXPECT_EQ(file.toLocalFile(), downloadFile(QStringLiteral("https://guarded.example/pic.png"), "png"));

    // An HTML page the browser brings back is no picture: nothing is left to try.
    const auto page = webHit(QStringLiteral("https://guarded.example/page.html"), QString(), QString());
    EXPECT_THROW(test::await(Downloads::full(QPointer<Hit>(page.get()))), EngineError);
}
