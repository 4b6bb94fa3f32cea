// Catalogue font files through the fixture web: the style sheet asked for and read, one file
// fetched and registered for a preview, every style installed into the user's font folder,
// and files that are not fonts refused.

#include "fonts/FontTesting.h"
#include "runtime/Notices.h"
#include "support/Await.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using test::Library;
using test::googleFace;

namespace {

// Drives the catalogue font code from style sheet to installed file, with canned web answers in
// place of the real hosts. The pure steps come first: building the address, reading the sheet,
// choosing a preview style and naming files. After them, whole runs of prepare() and install() are
// judged by the request log, the files on disk, the font database and the messages left behind.
// The web fixture, the font folder, the font database and the notices are shared, so the runs use
// family names of their own and register their answers before the call that needs them.
const QString kCssHost = QStringLiteral("fonts.googleapis.com");
const QString kFileHost = QStringLiteral("fonts.gstatic.com");

// Records what the font code starts (fc-cache, the font viewer) instead of starting it.
struct Started {
    // Lives on the stack of a test that lets an install finish. It must be built before install()
    // is called and stay in place until that call has ended, because the starter writes into this
    // object.
    Started()
    {
        // The lambda keeps this object's address, so a copied or moved Started would leave the
        // starter writing into the old one. Each start becomes one list, program first and
        // arguments after it, such as {"fc-cache", folder}.
        UserFonts::setStarter([this](const QString &program, const QStringList &arguments) {
            calls << (QStringList{program} + arguments);
            return true;
        });
    }
    // An empty function replaces the lambda. If it stayed, a start in a later test would append to
    // a calls list that no longer exists.
    ~Started() { UserFonts::setStarter({}); }
    QList<QStringList> calls;
};

QString installedFile(const QString &name)
{
    // The folder is asked for on each call, so the path follows whatever UserFonts uses at that
    // moment.
    return QDir(UserFonts::folder()).filePath(name);
}

// Styles are sorted, uprights before italics and light before heavy, whatever order they come in.
// The ital axis appears only when an italic is asked for: 400, 700, 400i becomes
// 0,400;0,700;1,400, while 700, 300 becomes plain 300;700. "regular" counts as 400, a space in the
// family becomes a plus, and a repeated style stays repeated.
TEST(FontFiles, asksTheStyleSheetForTheStylesInOrder)
{
    const struct {
        const char *family;
        QStringList styles;
        const char *address;
    } cases[] = {
        {"Open Sans", {"400", "700", "400i"}, "https://fonts.googleapis.com/css2?family=Open+Sans:ital,wght@0,400;0,700;1,400"},
        {"Roboto", {"700", "300"}, "https://fonts.googleapis.com/css2?family=Roboto:wght@300;700"},
        {"Roboto", {"regular", "700i", "700"}, "https://fonts.googleapis.com/css2?family=Roboto:ital,wght@0,400;0,700;1,700"},
        {"Roboto", {"400", "400"}, "https://fonts.googleapis.com/css2?family=Roboto:wght@400;400"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FontLibrary::stylesAddress(QString::fromLatin1(c.family), c.styles), QString::fromLatin1(c.address));
}

TEST(FontFiles, readsTheFilesOfEachBlockOnTheCataloguesHostsOnly)
{
    // One block for each way a file can be accepted or dropped. The weight in the leading comment
    // stands outside any block and must not reach the first one. The blocks for 300, 500, 600 and
    // 800 give nothing: no address, another host, plain http, and a local file.
    const QString css = QStringLiteral(
        "/* cyrillic */ font-weight: 900;\n"
        "@font-face { font-style: italic; font-weight: 700; src: url(https://fonts.gstatic.com/s/a/700i.ttf) format('truetype'); }\n"
        "@font-face { font-style: normal; src: url(https://fonts.gstatic.com/s/a/400.ttf); }\n"
        "@font-face { font-style: italic; src: url(https://fonts.gstatic.com/s/a/400i.ttf); }\n"
        "@font-face { font-weight: 300; src: local('A'); }\n"
        "@font-face { font-weight: 500; src: url(https://evil.example/s/a/500.ttf); }\n"
        "@font-face { font-weight: 600; src: url(http://fonts.gstatic.com/s/a/600.ttf); }\n"
        "@font-face { font-weight: 800; src: url(file:///etc/passwd); }\n"
        "@font-face { font-weight:   900; src: url(https://fonts.gstatic.com/s/a/900.ttf); }\n");
    // Pairs keep the order of the blocks, and an italic adds "i" to the weight. A block without a
    // weight counts as 400, so an italic one becomes 400i. The last block has several spaces
    // before its 900 and is listed as 400 too; the two 400 entries are not merged.
    const QList<FontLibrary::FilePair> expected = {
        {"700i", "https://fonts.gstatic.com/s/a/700i.ttf"},
        {"400", "https://fonts.gstatic.com/s/a/400.ttf"},
        {"400i", "https://fonts.gstatic.com/s/a/400i.ttf"},
        {"400", "https://fonts.gstatic.com/s/a/900.ttf"},
    };
    EXPECT_EQ(FontLibrary::filePairs(css), expected);
}

// The style sheet goes through the platform's own session: the request carries exactly the
// headers of a bare request with our agent, so nothing of the picture session's (its language,
// its refusal of any cache).
TEST(FontFiles, theStyleSheetIsAskedWithOurAgentAndOtherwiseAsThePlatformAsks)
{
    // The answers have to be registered before files() is called, since the request goes out
    // during the await on the next line.
    test::serveFamily(QStringLiteral("Mirvo Asked Plainly"), {QStringLiteral("400")});
    const QList<FontLibrary::FilePair> pairs = test::await(FontLibrary::files(QStringLiteral("Mirvo Asked Plainly"), {"400"}));
    EXPECT_EQ(pairs.size(), 1);
    const QList<test::FixtureWeb::Request> css = test::requestsTo(kCssHost);
    // An assertion that ends the test, because first() on an empty list is not allowed.
    ASSERT_EQ(css.size(), 1);
    // A reference into css, so that list must stay alive and unchanged. This is why the second
    // look at the log goes into a list of its own.
    const QHash<QByteArray, QByteArray> &asked = css.first().headers;
    EXPECT_EQ(asked.value("user-agent"), QByteArray("Mirvo Media/1.5 (Mac font preview)"));
    // Header names are looked up in lower case. When a header is there after all, the failure
    // prints its value.
    EXPECT_FALSE(asked.contains("cache-control")) << asked.value("cache-control").toStdString();
    EXPECT_FALSE(asked.contains("pragma")) << asked.value("pragma").toStdString();

    // A manager with nothing set on it shows what the platform sends by itself. Comparing with a
    // live request avoids a fixed header list, which could differ between Qt builds.
    QNetworkAccessManager bare;
    QNetworkRequest request(css.first().url());
    request.setRawHeader("User-Agent", "Mirvo Media/1.5 (Mac font preview)");
    // The caller owns the reply that get() returns. Being declared after the manager, it is
    // destroyed before it.
    std::unique_ptr<QNetworkReply> reply(bare.get(request));
    // The spy is connected before the event loop runs again, so the finished signal can't slip by
    // between the request and the wait.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(30000));
    const QList<test::FixtureWeb::Request> both = test::requestsTo(kCssHost);
    ASSERT_EQ(both.size(), 2);
    // Both header maps are compared whole, so a header that is missing, added or different on
    // either side fails the test.
    EXPECT_EQ(asked, both.last().headers);
}

// Upright 400 wins when it is listed; otherwise an upright that is listed is taken, 300 out of 300
// and 700. With italics only, or with no styles at all, the answer is 400 even though the list
// doesn't hold it.
TEST(FontFiles, choosesOneUprightStyleForAPreview)
{
    EXPECT_EQ(FontLibrary::previewStyle({"300", "400", "700"}), QStringLiteral("400"));
    EXPECT_EQ(FontLibrary::previewStyle({"300", "700"}), QStringLiteral("300"));
    EXPECT_EQ(FontLibrary::previewStyle({"300i", "400i"}), QStringLiteral("400"));
    EXPECT_EQ(FontLibrary::previewStyle({}), QStringLiteral("400"));
}

// Dropping dots and slashes keeps a family name from leading out of the font folder:
// "../../.config/autostart/x" shrinks to "configautostartx". Letters of any script stay, as the
// Arabic case shows. A name with nothing left becomes "font", so the file name never starts empty.
TEST(FontFiles, namesInstalledFilesWithLettersDigitsDashesAndUnderscores)
{
    EXPECT_EQ(FontLibrary::fileBase(QStringLiteral("Open Sans")), QStringLiteral("OpenSans"));
    EXPECT_EQ(FontLibrary::fileBase(QStringLiteral("../../.config/autostart/x")), QStringLiteral("configautostartx"));
    EXPECT_EQ(FontLibrary::fileBase(QStringLiteral("M PLUS 1p_Bold-2")), QStringLiteral("MPLUS1p_Bold-2"));
    EXPECT_EQ(FontLibrary::fileBase(QStringLiteral("Noto Sans العربية")), QStringLiteral("NotoSansالعربية"));
    EXPECT_EQ(FontLibrary::fileBase(QStringLiteral("/ . /")), QStringLiteral("font"));
}

TEST(FontFiles, aPreviewFetchesOneStyleAndRegistersItForThisProcess)
{
    // The face below also lists 700i, which is not served. That does no harm, because a preview
    // asks for its one chosen style only.
    test::serveFamily(QStringLiteral("Mirvo Preview One"), {QStringLiteral("300"), QStringLiteral("400")});
    Library made;
    const FontLibrary::Face face = googleFace(QStringLiteral("Mirvo Preview One"), {"300", "400", "700i"});
    test::await(made.lib->prepare(face));
    // The draw name is there only once the font is registered, so this also proves that the
    // download was accepted.
    ASSERT_EQ(made.lib->drawName(face), QStringLiteral("Mirvo Preview One"));
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Mirvo Preview One")));
    const QList<test::FixtureWeb::Request> css = test::requestsTo(kCssHost);
    ASSERT_EQ(css.size(), 1);
    // The query is compared raw, with the plus signs still in it. It holds 400 alone, although the
    // face has three styles.
    EXPECT_EQ(css.first().rawQuery, QStringLiteral("family=Mirvo+Preview+One:wght@400"));
    EXPECT_EQ(css.first().headers.value("user-agent"), QByteArray("Mirvo Media/1.5 (Mac font preview)"));
    EXPECT_EQ(test::requestsTo(kFileHost).size(), 1);
    // The file stays on disk after registration, which is what lets a later run do without the
    // web.
    EXPECT_TRUE(QFileInfo::exists(made.lib->previewFile(face.family)));

    // Drawable now: nothing more is asked.
    test::await(made.lib->prepare(face));
    EXPECT_EQ(test::requestsTo(kCssHost).size(), 1);
}

TEST(FontFiles, aPreviewFileFromAnEarlierRunIsRegisteredWithoutAsking)
{
    Library made;
    const FontLibrary::Face face = googleFace(QStringLiteral("Mirvo Kept"), {"400"});
    // The file is laid where prepare() looks for a kept preview: in the library's own folder,
    // under the family name with its space. Installed files are named differently, without spaces
    // and with the style added.
    ASSERT_TRUE(test::writeFile(made.lib->dir(), QStringLiteral("Mirvo Kept.ttf"), test::fontNamed(face.family)));
    test::await(made.lib->prepare(face));
    EXPECT_EQ(made.lib->drawName(face), QStringLiteral("Mirvo Kept"));
    // The whole log is checked, not one host, so a request for the style sheet would fail this as
    // well.
    EXPECT_TRUE(test::FixtureWeb::shared().requests().isEmpty());
}

// A face of this machine can be drawn by its family name already, so prepare() neither asks the
// web nor adds it to the ready ones.
TEST(FontFiles, aPreviewOfThisMachinesOrAnInstalledFaceDoesNothing)
{
    Library made;
    test::await(made.lib->prepare(test::macFace(QStringLiteral("Nowhere Mac"))));
    EXPECT_TRUE(made.lib->ready().isEmpty());
    EXPECT_TRUE(test::FixtureWeb::shared().requests().isEmpty());
}

TEST(FontFiles, aPreviewAnswerThatIsNotAFontIsNeitherKeptNorRegistered)
{
    // The status and the content type both claim a font, so only a look at the bytes can turn this
    // answer down.
    test::serveFamily(QStringLiteral("Mirvo Fake"), {QStringLiteral("400")}, [](const QString &) {
        return test::reply(200, "<html>not a font</html>", "font/ttf");
    });
    Library made;
    const FontLibrary::Face face = googleFace(QStringLiteral("Mirvo Fake"), {"400"});
    test::await(made.lib->prepare(face));
    EXPECT_EQ(made.lib->drawName(face), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(made.lib->previewFile(face.family)));
    // Not fetching any more: the next preparation asks again.
    test::await(made.lib->prepare(face));
    // One file request for each preparation: a failed one leaves no mark that would block the
    // next.
    EXPECT_EQ(test::requestsTo(kFileHost).size(), 2);
}

TEST(FontFiles, twoPreparationsOfOneFamilyFetchOnce)
{
    test::serveFamily(QStringLiteral("Mirvo Twice"), {QStringLiteral("400")});
    Library made;
    const FontLibrary::Face face = googleFace(QStringLiteral("Mirvo Twice"), {"400"});
    // A QCoro task starts running when it is called, so the first preparation is already under
    // way, not yet awaited, when the second one begins.
    QCoro::Task<> first = made.lib->prepare(face);
    test::await(made.lib->prepare(face));
    // A task can only be moved, not copied. Awaiting it here makes sure the first preparation has
    // ended before the checks and before the library is destroyed.
    test::await(std::move(first));
    EXPECT_EQ(made.lib->drawName(face), QStringLiteral("Mirvo Twice"));
    EXPECT_EQ(test::requestsTo(kFileHost).size(), 1);
}

// A file is named by the stripped family, a dash and the style: "Mirvo Install Three" in 400i
// gives MirvoInstallThree-400i.ttf. A face without styles is installed as 400 alone, and the
// notice then says "1 style" in the singular.
TEST(FontFiles, installWritesEveryStyleAndTellsHowMany)
{
    const struct {
        const char *family;
        QStringList styles;
        QStringList files;
        const char *notice;
    } cases[] = {
        {"Mirvo Install Three", {"400", "400i", "700"}, {"MirvoInstallThree-400.ttf", "MirvoInstallThree-700.ttf", "MirvoInstallThree-400i.ttf"},
         "Installed Mirvo Install Three (3 styles): every app can use it now (some after they're reopened)."},
        {"Mirvo Install One", {}, {"MirvoInstallOne-400.ttf"},
         "Installed Mirvo Install One (1 style): every app can use it now (some after they're reopened)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        const QString family = QString::fromLatin1(c.family);
        test::serveFamily(family, {"400", "400i", "700"});
        // A new recorder and a new library for each case, so the calls counted at the end belong
        // to this install only.
        Started started;
        Library made;
        test::await(made.lib->install(googleFace(family, c.styles)));
        EXPECT_EQ(made.lib->problem(), std::nullopt);
        for (const QString &file : c.files) {
            QFile written(installedFile(file));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << file.toStdString();
            // The bytes on disk must equal the served font completely; a file cut short would fail
            // here.
            EXPECT_EQ(written.readAll(), test::fontNamed(family));
        }
        // Families are kept in lower case in the installed set, so a lookup has to lower its key
        // first.
        EXPECT_TRUE(made.lib->installed().contains(family.toLower()));
        // An installed catalogue face is drawn by its family name with no preparation, and the
        // empty style list plays no part in that.
        EXPECT_EQ(made.lib->drawName(googleFace(family, {})), family);
        EXPECT_EQ(Notices::shared().notice(), QString::fromLatin1(c.notice));
        EXPECT_TRUE(QFontDatabase::families().contains(family));
        // The cache is refreshed once for the whole install, with the folder as its argument, and
        // not once for each file.
        EXPECT_EQ(started.calls, QList<QStringList>({{"fc-cache", UserFonts::folder()}}));
    }
}

TEST(FontFiles, installStopsAtAFailedDownloadKeepingWhatWasWritten)
{
    const QString family = QStringLiteral("Mirvo Half");
    // Returning nothing leaves the usual font answer in place, so 400 succeeds and only 700 fails.
    // The return type is written out because the two returns have different types and the compiler
    // could not deduce one.
    test::serveFamily(family, {"400", "700"}, [](const QString &style) -> std::optional<test::FixtureWeb::Answer> {
        if (style == u"700")
            return test::reply(404, "gone", "text/plain");
        return std::nullopt;
    });
    Started started;
    Library made;
    // The notice is shared by the whole process. Without this reset, one left by an earlier
    // install would break the check below that this install gave none.
    Notices::shared().setNotice(std::nullopt);
    test::await(made.lib->install(googleFace(family, {"400", "700"})));
    EXPECT_EQ(made.lib->problem(), QStringLiteral("Mirvo Half couldn't be installed (the site answered 404)."));
    EXPECT_TRUE(QFileInfo::exists(installedFile(QStringLiteral("MirvoHalf-400.ttf"))));
    EXPECT_FALSE(QFileInfo::exists(installedFile(QStringLiteral("MirvoHalf-700.ttf"))));
    // One missing style is enough to keep the family out of the installed set, even with the 400
    // file on disk. The notice and the cache refresh are left out as well.
    EXPECT_FALSE(made.lib->installed().contains(family.toLower()));
    EXPECT_EQ(Notices::shared().notice(), std::nullopt);
    EXPECT_TRUE(started.calls.isEmpty());
}

TEST(FontFiles, installRefusesAFileThatIsNotAFont)
{
    const QString family = QStringLiteral("Mirvo Script Kiddie");
    // A font's first bytes with a script after them: the signature alone doesn't make a font.
    test::serveFamily(family, {"400"}, [](const QString &) {
        // The length is given because the bytes include zeros; without it the array would end at
        // the first one and the signature would be lost.
        return test::reply(200, QByteArray("\x00\x01\x00\x00", 4) + "#!/bin/sh\nrm -rf ~\n", "font/ttf");
    });
    Library made;
    test::await(made.lib->install(googleFace(family, {"400"})));
    // The message names the style whose file was refused, which matters when a family has several.
    EXPECT_EQ(made.lib->problem(), QStringLiteral("Mirvo Script Kiddie couldn't be installed (the file for 400 is not a font)."));
    EXPECT_FALSE(QFileInfo::exists(installedFile(QStringLiteral("MirvoScriptKiddie-400.ttf"))));
    EXPECT_FALSE(made.lib->installed().contains(family.toLower()));
}

TEST(FontFiles, installWithoutFilesOrAnswerSaysSo)
{
    Library made;
    // A refused style sheet is reported as a family without files, not by its status. A refused
    // font file, in contrast, puts the status into the message.
    test::FixtureWeb::shared().handle(kCssHost, QStringLiteral("/css2"), [](const test::FixtureWeb::Request &) {
        return test::reply(400, "/* no such style */", "text/css");
    });
    test::await(made.lib->install(googleFace(QStringLiteral("Mirvo Nothing"), {"400"})));
    EXPECT_EQ(made.lib->problem(), QStringLiteral("Google gave no files for Mirvo Nothing."));

    // A style sheet beyond its bound is no answer.
    test::FixtureWeb::shared().handle(kCssHost, QStringLiteral("/css2"), [](const test::FixtureWeb::Request &) {
        // One byte over the bound, the smallest answer that must be refused. It is all spaces, so
        // if it were read it would lead to the "gave no files" message; the different message
        // below proves that the size stopped it. This handler takes the place of the one before
        // it.
        return test::reply(200, QByteArray(FontLibrary::kMaxStylesBytes + 1, ' '), "text/css");
    });
    test::await(made.lib->install(googleFace(QStringLiteral("Mirvo Nothing"), {"400"})));
    EXPECT_EQ(made.lib->problem(), QStringLiteral("Mirvo Nothing couldn't be installed (the answer was larger than 1 MB)."));
}

TEST(FontFiles, anInstallClearsAnEarlierProblemWhenItStarts)
{
    // The catalogue's list fails with a 500, so that start() leaves a problem behind for the
    // install to clear.
    test::FixtureWeb::shared().handle(QStringLiteral("fonts.google.com"), QStringLiteral("/metadata/fonts"),
                                      [](const test::FixtureWeb::Request &) { return test::reply(500, "", "text/plain"); });
    Library made;
    made.lib->start();
    // start() doesn't wait for the catalogue, so the problem has to be waited for. Without one
    // here, the empty problem at the end would prove nothing.
    ASSERT_TRUE(test::until([&] { return made.lib->problem().has_value(); }));
    test::serveFamily(QStringLiteral("Mirvo Clear"), {"400"});
    Started started;
    test::await(made.lib->install(googleFace(QStringLiteral("Mirvo Clear"), {"400"})));
    EXPECT_EQ(made.lib->problem(), std::nullopt);
}

} // namespace
