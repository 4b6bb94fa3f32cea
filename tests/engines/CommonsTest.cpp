/*
 * Checks three things about Wikimedia Commons: the thumbnail address worked out from a file's
 * address, the picture search and the video search. Both searches ask the same api.php path, so
 * what they want shows only in the query; a handler answers from the words and the offset in it,
 * and the tests compare the order of requests as well as the rows. The picture tests build answers
 * with file() and pictureAnswer() and serve them through serve(), while the video tests use
 * video() and videoAnswer() with handlers of their own. Everything goes through the one shared
 * FixtureWeb, which has to be reset between the cases of a loop.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("commons.wikimedia.org");
const QString kApi = QStringLiteral("/w/api.php");
// Everything before the searched words, which a test appends in encoded form. The whole target is
// compared, so the order of the parameters counts too.
const QString kPictures = QStringLiteral(
    "/w/api.php?action=query&format=json&formatversion=2&generator=search&gsrnamespace=6&gsrlimit=max"
    "&prop=imageinfo&iiprop=url%7Csize%7Cmime&gsrsearch=");
// Unlike the picture request this one has no formatversion=2, so `pages` comes as an object keyed
// by page id and not as a list.
const QString kVideos = QStringLiteral(
    "/w/api.php?action=query&format=json&generator=search&gsrnamespace=6&gsrlimit=50&prop=videoinfo"
    "&viprop=url%7Csize%7Cmime%7Cderivatives%7Ctimestamp%7Cuser%7Cextmetadata&viurlwidth=1280&gsrsearch=");
// A scaled picture lies in the same tree with thumb/ put in after commons/, and the file's name
// becomes a folder: a/ab/Fox.jpg turns into thumb/a/ab/Fox.jpg/500px-Fox.jpg.
const QString kUpload = QStringLiteral("https://upload.wikimedia.org/wikipedia/commons/a/ab/");

// One file entry of a picture answer, as the interface lists it in the file namespace.
QJsonObject file(const QString &name, int index, const QString &mime, int width = 800, const QString &url = {})
{
    const QString address = url.isEmpty() ? kUpload + name : url;
    return {{"title", "File:" + name},
            {"index", index},
            {"imageinfo", QJsonArray{QJsonObject{{"url", address},
                                                 {"descriptionurl", "https://commons.wikimedia.org/wiki/File:" + name},
                                                 {"mime", mime},
                                                 {"width", width},
                                                 {"height", 600},
                                                 {"size", 12345}}}}};
}

QJsonObject pictureAnswer(const QJsonArray &pages, std::optional<int> next = std::nullopt)
{
    QJsonObject answer{{"batchcomplete", true}, {"query", QJsonObject{{"pages", pages}}}};
    // It is the presence of an offset that is tested and not its value. Without "continue" the
    // search has no further page.
    if (next)
        answer.insert("continue", QJsonObject{{"gsroffset", *next}, {"continue", "gsroffset||"}});
    return answer;
}

// Answers each request of the interface with `answer` of its request, and keeps the
// searched words and offsets in order.
using Answerer = std::function<FixtureWeb::Answer(const QString &search, int offset)>;
void serve(Answerer answerer)
{
    FixtureWeb::shared().handle(kHost, kApi, [answerer](const FixtureWeb::Request &request) {
        const QUrlQuery query = request.query();
        // The words are fully decoded, so handlers can compare plain text such as
        // filetype:bitmap|drawing. A first request has no gsroffset, and the empty text reads as
        // 0.
        return answerer(query.queryItemValue("gsrsearch", QUrl::FullyDecoded),
                        query.queryItemValue("gsroffset").toInt());
    });
}

// The searched words and offsets, in the order they were asked.
QStringList searches()
{
    // An entry reads words@offset. The first request of a search has no offset and so ends in a
    // bare @, which tells it apart from one that sends 0.
    QStringList asked;
    for (const auto &request : requests(kHost, kApi)) {
        const QUrlQuery query = request.query();
        asked << query.queryItemValue("gsrsearch", QUrl::FullyDecoded) + u'@' + query.queryItemValue("gsroffset");
    }
    return asked;
}
} // namespace

class Commons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

// A plain TEST without the fixture, as working out an address needs neither the engine host nor
// the web.
TEST(CommonsThumb, FollowsTheTypeTheWidthAndTheTree)
{
    const QString jpeg = kUpload + "Fox.jpg";
    // For JPEG, PNG and WebP the width decides: up to 500 the file is its own preview, from 501 on
    // it gets a scaled one, and 0 means unknown and counts as too wide. A drawing is scaled even
    // at a width of 120, because its preview has to be a bitmap. An address outside the commons
    // tree comes back unchanged, whatever its type and width.
    const struct {
        const char *name;
        QString file;
        const char *mime;
        qint64 width;
        QString thumb;
    } cases[] = {
        {"a small JPEG is its own preview", jpeg, "image/jpeg", 400, jpeg},
        {"at the bound", jpeg, "image/png", 500, jpeg},
        {"one pixel wider", jpeg, "image/jpeg", 501,
         "https://upload.wikimedia.org/wikipedia/commons/thumb/a/ab/Fox.jpg/500px-Fox.jpg"},
        {"an unknown width", jpeg, "image/webp", 0,
         "https://upload.wikimedia.org/wikipedia/commons/thumb/a/ab/Fox.jpg/500px-Fox.jpg"},
        {"a drawing becomes a PNG", kUpload + "Mark.svg", "image/svg+xml", 120,
         "https://upload.wikimedia.org/wikipedia/commons/thumb/a/ab/Mark.svg/500px-Mark.svg.png"},
        {"a PDF shows its first page", kUpload + "Sheet.pdf", "application/pdf", 2000,
         "https://upload.wikimedia.org/wikipedia/commons/thumb/a/ab/Sheet.pdf/page1-500px-Sheet.pdf.jpg"},
        {"another type through the file path", kUpload + "Scan.tif", "image/tiff", 3000,
         "https://commons.wikimedia.org/wiki/Special:FilePath/Scan.tif?width=500"},
        {"outside the tree", "https://upload.wikimedia.org/other/Fox.jpg", "image/jpeg", 3000,
         "https://upload.wikimedia.org/other/Fox.jpg"},
        {"no slash at all", "Fox.jpg", "image/tiff", 3000, "Fox.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Engines::commonsThumb(c.file, QString::fromLatin1(c.mime), c.width), c.thumb);
    }
}

TEST_F(Commons, AWordSearchAsksOnceAndReportsPicturesInTheInterfacesRank)
{
    // Seven entries give two rows: the video, the DjVu and the PDF are no pictures for a word
    // search, one file comes twice, and one has no imageinfo. The entry with index 1 stands fifth,
    // so rows in the order of the list would be wrong.
    serve([](const QString &, int) {
        return json(pictureAnswer(
            {
                file("Second.png", 2, "image/png", 300),
                file("Clip.webm", 3, "video/webm"),
                file("Book.djvu", 4, "image/vnd.djvu"),
                file("Sheet.pdf", 5, "application/pdf"),
                file("First.photo.jpg", 1, "image/jpeg", 4000, kUpload + "First.photo.jpg?download"),
                // The same file again under another address query: reported once.
                file("First again.jpg", 6, "image/jpeg", 4000, kUpload + "First.photo.jpg?other"),
                QJsonObject{{"title", "File:No info.jpg"}, {"index", 7}},
            },
            50));
    });

    const Outcome outcome = search(&Engines::commons, "commons", words("red fox"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The answer offers a continuation at 50, but without more results a word search asks only
    // once.
    EXPECT_EQ(targets(kHost, kApi), QStringList{kPictures + "red%20fox%20filetype%3Abitmap%7Cdrawing"});
    // The address query ?download is gone from both the file and its thumbnail, which is what
    // makes the repeated file recognizable. The title loses only the last extension, so
    // First.photo keeps its dot, and the format jpeg follows the type rather than the ending .jpg.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 " + kUpload + "First.photo.jpg | https://upload.wikimedia.org/wikipedia/commons/thumb/a/ab/"
                                   "First.photo.jpg/500px-First.photo.jpg | https://commons.wikimedia.org/wiki/"
                                   "File:First.photo.jpg | First.photo | commons.wikimedia.org | 4000x600 | web | jpeg | 12345",
                  "1 " + kUpload + "Second.png | " + kUpload + "Second.png | https://commons.wikimedia.org/wiki/"
                                   "File:Second.png | Second | commons.wikimedia.org | 300x600 | web | png | 12345",
              }));
}

TEST_F(Commons, MoreAlternatesTheWordsAndThePhraseAndReportsEachFileOnce)
{
    serve([](const QString &search, int offset) {
        // Both searches find the same first file; each page has one file of its own.
        const QString own = QStringLiteral("%1 %2.jpg").arg(search.startsWith(u'"') ? "Phrase" : "Words").arg(offset);
        // There is always a next page, so the list of requests below shows the engine's own
        // limits.
        return json(pictureAnswer({file("Shared.jpg", 1, "image/jpeg"), file(own, 2, "image/jpeg")}, offset + 50));
    });

    const Outcome outcome = search(&Engines::commons, "commons", words("red fox", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    const QString words = QStringLiteral("red fox filetype:bitmap|drawing@");
    const QString phrase = QStringLiteral("\"red fox\" filetype:bitmap|drawing@");
    // The plain words are asked twice before the phrase gets its first turn, and then the two
    // alternate. The words end after six pages and the phrase after four.
    EXPECT_EQ(searches(), (QStringList{words, words + "50", phrase, words + "100", phrase + "50", words + "150",
                                       phrase + "100", words + "200", phrase + "150", words + "250"}));
    QStringList titles;
    for (const RawHit &hit : outcome.rows)
        titles << QString::number(hit.rank) + u' ' + hit.title;
    // Ten answers of two files each make eleven rows, since Shared.jpg counts only the first time
    // and its repetitions take no rank.
    EXPECT_EQ(titles, (QStringList{"0 Shared", "1 Words 0", "2 Words 50", "3 Phrase 0", "4 Words 100", "5 Phrase 50",
                                   "6 Words 150", "7 Phrase 100", "8 Words 200", "9 Phrase 150", "10 Words 250"}));
}

TEST_F(Commons, ASearchEndsWithoutAContinuationOrWithAnError)
{
    // The words end at once; the phrase answers an error on its first request.
    serve([](const QString &search, int) {
        // The error comes as a body of valid JSON without a "query", so it has to be recognized by
        // its content.
        if (search.startsWith(u'"'))
            return json({{"error", QJsonObject{{"code", "internal"}}}});
        return json(pictureAnswer({file("Only.jpg", 1, "image/jpeg")}));
    });

    const Outcome outcome = search(&Engines::commons, "commons", words("red fox", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The words have no second page, so the turn passes to the phrase at once. The phrase's error
    // ends the asking, but the search still counts as a success with the one row it has.
    EXPECT_EQ(searches(), (QStringList{"red fox filetype:bitmap|drawing@", "\"red fox\" filetype:bitmap|drawing@"}));
    EXPECT_EQ(outcome.rows.size(), 1);
}

TEST_F(Commons, LogoSearchesAskForDrawingsLogoSheetsAndBitmaps)
{
    // The drawings come first, then PDF sheets with the words in their titles, then bitmaps and
    // drawings together. "logo" is added only where the text lacks it, and more results add a page
    // to the last search alone.
    const struct {
        const char *text;
        bool more;
        QStringList asked;
    } cases[] = {
        {"acme", false,
         {"acme logo filemime:image/svg+xml@", "intitle:acme intitle:logo filemime:application/pdf@",
          "acme logo filetype:bitmap|drawing@"}},
        {"acme logo", true,
         {"acme logo filemime:image/svg+xml@", "intitle:acme intitle:logo filemime:application/pdf@",
          "acme logo filetype:bitmap|drawing@", "acme logo filetype:bitmap|drawing@50"}},
        // No word but "logo" is left to look for in titles: no sheet search.
        {"logo", false, {"logo filemime:image/svg+xml@", "logo filetype:bitmap|drawing@"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        web.reset();
        // Every answer offers a continuation, so only the engine decides which of the searches
        // goes on.
        serve([](const QString &search, int) {
            // In a logo search a PDF is reported, while the word search above drops it.
            if (search.contains("application/pdf"))
                return json(pictureAnswer({file("Acme sheet.pdf", 1, "application/pdf", 2000)}, 50));
            return json(pictureAnswer({file(search.contains("svg") ? "Acme.svg" : "Other.png", 1,
                                            search.contains("svg") ? "image/svg+xml" : "image/png", 900)},
                                      50));
        });

        const Outcome outcome = search(&Engines::commons, "commons", words(c.text, c.more, true));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(searches(), c.asked);
        // Only "acme" without more results makes three requests, so the checks of single rows run
        // for that case alone, where each search gives one row.
        if (c.asked.size() == 3) {
            ASSERT_EQ(outcome.rows.size(), 3);
            EXPECT_EQ(outcome.rows[0].thumb, "https://upload.wikimedia.org/wikipedia/commons/thumb/a/ab/Acme.svg/500px-Acme.svg.png");
            EXPECT_EQ(outcome.rows[1].thumb,
                      "https://upload.wikimedia.org/wikipedia/commons/thumb/a/ab/Acme sheet.pdf/page1-500px-Acme sheet.pdf.jpg");
            EXPECT_EQ(outcome.rows[1].format, "pdf");
            // "Other" names no word of the search: off topic in a logo search.
            EXPECT_TRUE(outcome.rows[2].offTopic);
            EXPECT_FALSE(outcome.rows[0].offTopic);
        }
    }
}

TEST_F(Commons, ADeepPageThatLeftTheWordsEndsTheWordSearchUnreported)
{
    // The share of titles that name a word of the search decides. 1 of 11 is below a tenth, and
    // only the first page's row is reported; 1 of 10 is enough, and its ten rows join the first
    // for 11. "Red_fox" counts, so an underscore separates words.
    const struct {
        const char *name;
        QStringList deepTitles;
        int reported;
    } cases[] = {
        // One title in eleven names "fox": under one in ten.
        {"drifted", {"Fox 1.jpg", "A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg", "G.jpg", "H.jpg", "I.jpg", "J.jpg"}, 1},
        // One in ten still counts as on the subject.
        {"on the words", {"Red_fox 1.jpg", "A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg", "G.jpg", "H.jpg", "I.jpg"}, 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        const QStringList deep = c.deepTitles;
        // The continuation leaps from 0 to 1000 to reach a deep page with one request. Pages near
        // the start aren't judged this way: in the alternating test above, titles without the
        // words are still reported at offset 250.
        serve([deep](const QString &, int offset) {
            if (offset == 0)
                return json(pictureAnswer({file("Fox 0.jpg", 1, "image/jpeg")}, 1000));
            QJsonArray pages;
            for (const QString &title : deep)
                pages.append(file(title, int(pages.size()), "image/jpeg"));
            return json(pictureAnswer(pages));
        });

        const Outcome outcome = search(&Engines::commons, "commons", words("fox", true));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        // The deep page is asked in both cases, as its titles can only be judged once it is there.
        // A single word has no phrase search, so just the plain one appears.
        EXPECT_EQ(searches(), (QStringList{"fox filetype:bitmap|drawing@", "fox filetype:bitmap|drawing@1000"}));
        EXPECT_EQ(outcome.rows.size(), c.reported);
    }
}

TEST_F(Commons, OnlyTheFirstRequestsFailureFailsTheEngine)
{
    // Every request fails, and so the very first one does, which leaves nothing to report.
    serve([](const QString &, int) { return json({}, 500); });
    Outcome outcome = search(&Engines::commons, "commons", words("fox", true));
    EXPECT_EQ(bingyahoo::endOf(outcome), "other: the site answered 500");

    web.reset();
    serve([](const QString &, int offset) {
        // Only a later page has an offset. Its status is 200 but the body is a web page, which
        // must end the search quietly with the rows it has.
        if (offset > 0)
            return FixtureWeb::Answer{200, "<html>busy</html>", "text/html", {}};
        return json(pictureAnswer({file("Fox.jpg", 1, "image/jpeg")}, 50));
    });
    outcome = search(&Engines::commons, "commons", words("fox", true));
    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(searches().size(), 2);
    EXPECT_EQ(outcome.rows.size(), 1);
}

// --- videos ---

namespace {
// A complete video entry in which `info` replaces or adds single fields, so a test names only what
// differs.
QJsonObject video(const QString &title, int index, const QJsonObject &info)
{
    QJsonObject own{{"url", kUpload + title},  {"descriptionurl", "https://commons.wikimedia.org/wiki/File:" + title},
                    {"thumburl", kUpload + title + ".jpg"}, {"width", 1920}, {"height", 1080},
                    {"user", "Uploader"}, {"timestamp", "2020-01-02T03:04:05Z"}, {"duration", 12.5},
                    {"mime", "video/webm"}};
    // insert() overwrites a key that is already there, which lets `info` win over the defaults.
    for (auto it = info.begin(); it != info.end(); ++it)
        own.insert(it.key(), it.value());
    return {{"title", "File:" + title}, {"index", index}, {"videoinfo", QJsonArray{own}}};
}

// A page of the video answer: entries under made-up page ids, with or without a continuation.
QJsonObject videoAnswer(const QList<QJsonObject> &entries, bool more)
{
    QJsonObject pages;
    for (const QJsonObject &entry : entries)
        pages.insert(QString::number(1000 + pages.size()), entry);
    // The order of the page ids means nothing for the rank; as with pictures, that is for `index`.
    QJsonObject answer{{"query", QJsonObject{{"pages", pages}}}};
    // The offset is 50 on every page. The engine is expected to go on to 100 and 150, so it has to
    // count for itself and use the continuation only as a sign that there is more.
    if (more)
        answer.insert("continue", QJsonObject{{"gsroffset", 50}});
    return answer;
}

// `from` moves both the names and the indexes, so the files of different pages stay distinct.
QList<QJsonObject> plainVideos(int count, int from)
{
    QList<QJsonObject> list;
    for (int k = 0; k < count; ++k)
        list << video(QStringLiteral("Clip %1.webm").arg(from + k), from + k, {});
    return list;
}
} // namespace

TEST_F(Commons, VideosReadEachFilesPlayableAddressAndCleanMetadata)
{
    // The values are HTML. Tags go, &nbsp; becomes a plain space and the line break at the end is
    // cut; &amp;lt;3 is escaped twice and has to come out as <3.
    const QJsonObject meta{{"ObjectName", QJsonObject{{"value", "<b>Sunset</b> &amp; sea &amp;lt;3"}}},
                           {"Artist", QJsonObject{{"value", "<a href=\"/wiki/User:A\">Ann&nbsp;Lee</a>\n"}}},
                           {"DateTimeOriginal", QJsonObject{{"value", "1999-12-31"}}}};
    // For an Ogg file the tallest WebM version is played. The MP4 is taller at 2160 but of another
    // type, and of the two WebM files at 1080 the first is taken, without its utm_source.
    const QJsonArray derivatives{
        QJsonObject{{"type", "video/webm; codecs=vp9"}, {"height", 720}, {"src", kUpload + "d720.webm"}},
        QJsonObject{{"type", "video/webm"}, {"height", 1080}, {"src", kUpload + "d1080a.webm?utm_source=x"}},
        QJsonObject{{"type", "video/webm"}, {"height", 1080}, {"src", kUpload + "d1080b.webm"}},
        QJsonObject{{"type", "video/mp4"}, {"height", 2160}, {"src", kUpload + "d2160.mp4"}},
    };
    FixtureWeb::shared().handle(kHost, kApi, [=](const FixtureWeb::Request &) {
        // Six entries give four rows, as the sound file and the entry without videoinfo are
        // dropped. The answer has a continuation, but six files are no full page, so one request
        // is all.
        return json(videoAnswer(
            {
                video("Ogg clip.ogv", 2, {{"mime", "application/ogg"}, {"derivatives", derivatives}, {"duration", "12"}}),
                video("Sunset over sea.webm", 1,
                      {{"url", kUpload + "Sunset.webm?utm_campaign=a&utm_medium=b"}, {"extmetadata", meta}, {"duration", 12.5}}),
                video("Bare ogg.ogv", 3, {{"mime", "application/ogg"}}),
                video("Kept query.mp4", 4, {{"mime", "video/mp4"}, {"url", kUpload + "Kept.mp4?version=2"}}),
                video("Sound.oga", 5, {{"mime", "audio/ogg"}}),
                QJsonObject{{"title", "File:Nothing.webm"}, {"index", 0}},
            },
            true));
    });

    const Outcome outcome = search(&Engines::commonsVideos, "commons", words("sunset"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kHost, kApi), QStringList{kVideos + "sunset%20filetype%3Avideo"});
    QStringList found;
    for (const RawHit &hit : outcome.rows)
        found << QStringLiteral("%1 %2 | %3 | %4 | %5 | %6 | %7 | %8s | %9")
                     .arg(hit.rank)
                     .arg(hit.page, hit.full, hit.thumb, hit.title, hit.by, hit.date)
                     .arg(hit.duration)
                     .arg(bingyahoo::kindName(hit.kind));
    const QString page = QStringLiteral("https://commons.wikimedia.org/wiki/File:");
    // A duration of 12.5 is rounded to 13, while the text "12" is no number and gives 0. The Ogg
    // file without other versions keeps its row with an empty file address. Only utm_ parameters
    // are cut from an address, so ?version=2 stays. A title and a date in the metadata win over
    // the file's name and timestamp.
    EXPECT_EQ(found, (QStringList{
                         "0 " + page + "Sunset over sea.webm | " + kUpload + "Sunset.webm | " + kUpload
                             + "Sunset over sea.webm.jpg | Sunset & sea <3 | Ann Lee | 1999-12-31 | 13s | video",
                         "1 " + page + "Ogg clip.ogv | " + kUpload + "d1080a.webm | " + kUpload
                             + "Ogg clip.ogv.jpg | Ogg clip | Uploader | 2020-01-02T03:04:05Z | 0s | video",
                         "2 " + page + "Bare ogg.ogv |  | " + kUpload
                             + "Bare ogg.ogv.jpg | Bare ogg | Uploader | 2020-01-02T03:04:05Z | 13s | video",
                         "3 " + page + "Kept query.mp4 | " + kUpload + "Kept.mp4?version=2 | " + kUpload
                             + "Kept query.mp4.jpg | Kept query | Uploader | 2020-01-02T03:04:05Z | 13s | video",
                     }));
    ASSERT_FALSE(outcome.rows.isEmpty());
    EXPECT_EQ(outcome.rows[0].width, 1920);
    EXPECT_EQ(outcome.rows[0].height, 1080);
}

TEST_F(Commons, VideoPagesFollowFullAnswersWithAContinuationUpToTheLimit)
{
    // Both a full page of 50 and a continuation are needed to go on; the last two cases each lack
    // one of them. The first two offer a page beyond the limit, so the limit is what ends them.
    const struct {
        const char *name;
        bool more;
        QList<int> sizes; // files on each page the interface answers
        bool continues;
        QStringList offsets;
    } cases[] = {
        {"two full pages without more", false, {50, 50, 50}, true, {"", "50"}},
        {"four with more", true, {50, 50, 50, 50, 50}, true, {"", "50", "100", "150"}},
        {"a short page ends", true, {49, 50}, true, {""}},
        {"no continuation ends", true, {50, 50}, false, {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        const QList<int> sizes = c.sizes;
        const bool continues = c.continues;
        FixtureWeb::shared().handle(kHost, kApi, [=](const FixtureWeb::Request &request) {
            // Offset 100 is page 2, and the first request without an offset is page 0. Past the
            // end of `sizes` value() gives 0, an empty page.
            const int page = request.query().queryItemValue("gsroffset").toInt() / 50;
            return json(videoAnswer(plainVideos(sizes.value(page), page * 50), continues));
        });

        const Outcome outcome = search(&Engines::commonsVideos, "commons", words("sea", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList offsets;
        for (const auto &request : requests(kHost, kApi))
            offsets << request.query().queryItemValue("gsroffset");
        // The first offset is an empty text because the first request doesn't send the parameter
        // at all.
        EXPECT_EQ(offsets, c.offsets);
        ASSERT_FALSE(outcome.rows.isEmpty());
        // Each page's rows take the ranks of its place in the search.
        EXPECT_EQ(outcome.rows.last().rank, outcome.rows.size() - 1);
    }
}

TEST_F(Commons, AFailedLaterVideoPageFailsTheEngineAfterTheFirstPagesRows)
{
    FixtureWeb::shared().handle(kHost, kApi, [](const FixtureWeb::Request &request) {
        // The first request has no offset, so it gets its full page and only the second one fails.
        if (request.query().hasQueryItem("gsroffset"))
            return json({}, 503);
        return json(videoAnswer(plainVideos(50, 0), true));
    });

    const Outcome outcome = search(&Engines::commonsVideos, "commons", words("sea"));

    // Here the video search differs from the picture search, which ends quietly when a later page
    // fails. The 50 rows reported before the failure are kept in both.
    EXPECT_EQ(bingyahoo::endOf(outcome), "other: the site answered 503");
    EXPECT_EQ(outcome.rows.size(), 50);
}
