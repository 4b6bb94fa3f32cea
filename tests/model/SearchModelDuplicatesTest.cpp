/*
 * Draws pictures in memory, feeds them to the model as results and checks which ones its duplicate
 * finder puts together, which copy it keeps and what it tells the user. The usual path is show,
 * which replaces the rows, then groupDuplicates, then finished, and after that the notice, the
 * sections and the group and keep marks on the hits are read. The comparison goes on after
 * groupDuplicates returns, so its outcome must not be read before that wait.
 */
#include "model/SearchModel.h"

#include "fetch/Thumbs.h"
#include "local/Duplicates.h"
#include "local/GeneratedPictures.h"
#include "local/LocalAnalyzer.h"
#include "local/LocalLibrary.h"
#include "model/PlainResults.h"
#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/FreshProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <bit>
#include <functional>

// Grouping the shown results into copies of one picture. The pictures are made here and
// reach the thumbnail loader as data: addresses or local files.

namespace {

class SearchModelDuplicates : public test::SharedModelTest
{
};

constexpr int kWaitMs = 60000;

// The format names both the encoder and the media type in the address. Passing "jpg" gives a lossy
// copy, so two addresses made from one scene carry different bytes and can't be matched as text.
QString dataAddress(const QImage &image, const char *format = "png")
{
    return QStringLiteral("data:image/%1;base64,").arg(QString::fromLatin1(format))
        + QString::fromLatin1(test::encoded(image, format).toBase64());
}

// A web result whose thumbnail is `thumb`, with the size its engine reported.
RawHit picture(const QString &name, const QString &thumb, qint64 width, qint64 height, qint64 bytes = 1000)
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/") + name;
    raw.thumb = thumb;
    raw.page = QStringLiteral("https://pages.example/") + name;
    raw.title = name;
    raw.rank = 1;
    raw.kind = HitKind::web;
    raw.width = width;
    raw.height = height;
    raw.bytes = bytes;
    return raw;
}

QImage scene(quint32 seed, QSize size)
{
    // The seed decides the picture and the size just stretches it, without keeping its
    // proportions. Calls with one seed and two sizes therefore give copies of one picture.
    return test::scene(seed).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A picture of 9 × 8 cells of 10 × 10 pixels, each row a little lighter than the one above.
// Every cell holds the same steep ramp from left to right, which is all that the gradient hash
// and the feature print see; the difference hash compares the cells' mean levels, which
// `offset` sets a few grey levels apart.
QImage cells(const std::function<int(int row, int column)> &offset)
{
    constexpr int kSide = 10;
    QImage image(9 * kSide, 8 * kSide, QImage::Format_RGB32);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 9; ++c)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    // The product is taken before the integer division, so x from 0 to 9 adds 0,
                    // 4, 8, 13 and so on up to 40; dividing first would give 0 up to the last
                    // pixel. With offsets between -12 and 12 the levels stay within 28 to 232, so
                    // the clamp flattens no difference.
                    const int level = std::clamp(40 + 20 * r + offset(r, c) + 40 * x / (kSide - 1), 0, 255);
                    image.setPixel(c * kSide + x, r * kSide + y, qRgb(level, level, level));
                }
    return image;
}

// The base picture, or the same with `flips` cells of the first and last columns moved so
// that exactly that many bits of the difference hash change. `detailed`: every other cell of
// a row lighter, for 32 set bits; otherwise all cells level, for a low-detail hash.
QImage cellsFlipped(bool detailed, int flips)
{
    return cells([detailed, flips](int r, int c) {
        // Rows 0 to 7 of the first column are flips 0 to 7, those of the last column flips 8 to
        // 15. Each of these cells has one neighbour in its row, so moving it changes one
        // comparison, where an inner cell could change two. Nine flips move the whole first column
        // and row 0 of the last.
        const int flip = c == 0 ? r : c == 8 ? 8 + r : -1;
        // In a detailed row a moved cell goes from 0, below its neighbour's 6, to 12, above it. In
        // a level row the first cell rises and the last one falls, so that in both places the left
        // cell of the pair becomes the lighter one.
        if (flip >= 0 && flip < flips)
            return c == 0 || detailed ? 12 : -12;
        return detailed && c % 2 == 1 ? 6 : 0;
    });
}

void show(SearchModel &model, const QList<RawHit> &rows)
{
    // Going to the bookmarks starts the model over, which drops earlier rows, a grouping and a
    // running comparison; tests that call this more than once rely on it. The rebuild then puts
    // the new rows on show before the caller goes on.
    model.showBookmarks();
    model.add(QStringLiteral("google"), rows);
    model.rebuild();
}

// Every progress line the model showed, none as "".
QStringList progressLines(const QList<std::optional<QString>> &seen)
{
    QStringList lines;
    for (const auto &line : seen)
        lines << line.value_or(QString());
    return lines;
}

bool finished(const SearchModel &model)
{
    // Waits for the progress line to go away, running the event loop meanwhile. It is true at once
    // when nothing is being scanned, so it must follow groupDuplicates, and false when the time
    // runs out, which is why callers assert it.
    return QTest::qWaitFor([&] { return !model.scanning(); }, kWaitMs);
}

using test::titled;

} // namespace

TEST_F(SearchModelDuplicates, OnlyVideosShownLeaveNothingToCompare)
{
    QList<RawHit> rows;
    for (int n = 0; n < 3; ++n) {
        // The three videos share one thumbnail, so they would make a group if videos were
        // compared.
        RawHit video = picture(QStringLiteral("v%1").arg(n), dataAddress(scene(1, QSize(64, 48))), 640, 480);
        video.kind = HitKind::video;
        rows << video;
    }
    show(model, rows);
    model.groupDuplicates();
    EXPECT_EQ(model.notice(), "There are no pictures to compare.");
    EXPECT_FALSE(model.scanning());
    EXPECT_FALSE(model.grouped());
}

TEST_F(SearchModelDuplicates, PicturesThatCannotBeReadAreCountedInTheNotice)
{
    // Four base64 characters carry three bytes, fewer than the eight of a PNG signature, so
    // neither thumbnail can be decoded. Both still count towards the 2 pictures in the notice.
    show(model, {picture("a.jpg", QStringLiteral("data:image/png;base64,AAAA"), 800, 600),
                 picture("b.jpg", QStringLiteral("data:image/png;base64,BBBB"), 800, 600)});
    model.groupDuplicates();
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.notice(), "No duplicates among these 2 pictures (2 couldn't be read).");
    EXPECT_FALSE(model.grouped());
}

TEST_F(SearchModelDuplicates, TenDifferentPicturesShowProgressAndNoGroup)
{
    QList<RawHit> rows;
    for (int n = 0; n < 10; ++n)
        rows << picture(QStringLiteral("p%1.jpg").arg(n), dataAddress(scene(100 + n, QSize(160, 120))), 800, 600);
    show(model, rows);
    QList<std::optional<QString>> seen;
    QObject context;
    QObject::connect(&model, &SearchModel::scanningChanged, &context, [&] { seen << model.scanning(); });
    model.groupDuplicates();
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(progressLines(seen),
              (QStringList{"Comparing the pictures… 0 of 10", "Comparing the pictures… 10 of 10", ""}));
    EXPECT_EQ(model.notice(), "No duplicates among these 10 pictures.");
    EXPECT_FALSE(model.grouped());
    EXPECT_EQ(model.sections().size(), 1);
}

TEST_F(SearchModelDuplicates, ThreeCopiesMakeOneGroupThatKeepsTheBiggest)
{
    // The thumbnails' own sizes don't count: the engines' sizes do.
    RawHit small = picture("small.jpg", dataAddress(scene(1, QSize(400, 300))), 400, 300);
    // The smallest thumbnail of the three copies belongs to the picture reported as biggest: 1600
    // × 1200 is 1,920,000 pixels, against 480,000 for middle.jpg and 120,000 for small.jpg.
    // Choosing by thumbnail would keep small.jpg instead.
    RawHit big = picture("big.jpg", dataAddress(scene(1, QSize(200, 150)), "jpg"), 1600, 1200);
    RawHit middle = picture("middle.jpg", QString(), 800, 600);
    middle.full = dataAddress(scene(1, QSize(320, 240))); // compared through its full picture
    show(model, {small, picture("other.jpg", dataAddress(scene(2, QSize(320, 240))), 800, 600), big, middle,
                 picture("third.jpg", dataAddress(scene(3, QSize(320, 240))), 800, 600)});
    model.setSelecting(true);
    model.click(model.flat().first(), Qt::NoModifier);
    model.groupDuplicates();
    ASSERT_TRUE(finished(model));

    EXPECT_EQ(model.notice(), "1 group of the same picture (3 pictures). The first in each is the biggest: Pick the "
                              "Extra Copies picks the others.");
    EXPECT_TRUE(model.grouped());
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_TRUE(model.selecting());
    struct Expected {
        const char *title;
        // Groups count from 1; 0 marks a picture without copies.
        qint64 group;
        bool keep;
    };
    const Expected expected[] = {
        {"big.jpg", 1, true}, {"small.jpg", 1, false}, {"middle.jpg", 1, false},
        {"other.jpg", 0, false}, {"third.jpg", 0, false},
    };
    for (const Expected &e : expected) {
        const Hit *hit = titled(model, QString::fromUtf8(e.title));
        ASSERT_NE(hit, nullptr) << e.title;
        EXPECT_EQ(hit->group, e.group) << e.title;
        EXPECT_EQ(hit->keep, e.keep) << e.title;
    }
    // The two pictures without copies have no section while the results are grouped, though the
    // model still holds them.
    ASSERT_EQ(model.sections().size(), 1);
    EXPECT_EQ(model.sections().first().id, "copies-1");
    EXPECT_EQ(model.sections().first().hits.first()->title, "big.jpg");

    model.pickExtraCopies(nullptr);
    EXPECT_EQ(model.pickedHits().size(), 2);

    model.leaveGrouping();
    EXPECT_FALSE(model.grouped());
    EXPECT_TRUE(model.picked().isEmpty());
    // Leaving brings back the five rows, with the two that the grouping left out, and wipes the
    // marks from the hits, so nothing of this comparison carries into the next.
    EXPECT_EQ(model.flat().size(), 5);
    for (const Hit *hit : model.hits()) {
        EXPECT_EQ(hit->group, 0);
        EXPECT_FALSE(hit->keep);
    }
}

TEST_F(SearchModelDuplicates, TwoGroupsAreCountedInThePlural)
{
    show(model, {picture("a1.jpg", dataAddress(scene(11, QSize(320, 240))), 1600, 1200),
                 picture("a2.jpg", dataAddress(scene(11, QSize(240, 180)), "jpg"), 800, 600),
                 picture("b1.jpg", dataAddress(scene(12, QSize(320, 240))), 1600, 1200),
                 picture("b2.jpg", dataAddress(scene(12, QSize(240, 180)), "jpg"), 800, 600),
                 picture("c.jpg", dataAddress(scene(13, QSize(320, 240))), 800, 600)});
    model.groupDuplicates();
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.notice(), "2 groups of the same picture (4 pictures). The first in each is the biggest: Pick the "
                              "Extra Copies picks the others.");
    EXPECT_EQ(model.sections().size(), 2);
    // A new search leaves the grouping.
    model.showBookmarks();
    EXPECT_FALSE(model.grouped());
}

TEST_F(SearchModelDuplicates, ANewSearchDropsTheRunningComparison)
{
    show(model, {picture("a1.jpg", dataAddress(scene(21, QSize(320, 240))), 1600, 1200),
                 picture("a2.jpg", dataAddress(scene(21, QSize(240, 180)), "jpg"), 800, 600)});
    QStringList notices;
    QObject context;
    QObject::connect(&model, &SearchModel::noticeChanged, &context, [&] {
        if (model.notice())
            notices << *model.notice();
    });
    model.groupDuplicates();
    ASSERT_TRUE(model.scanning());
    show(model, {picture("b.jpg", dataAddress(scene(22, QSize(320, 240))), 800, 600),
                 picture("c.jpg", dataAddress(scene(23, QSize(320, 240))), 800, 600)});
    EXPECT_FALSE(model.scanning());

    model.groupDuplicates();
    ASSERT_TRUE(finished(model));
    // The first pair shows one scene and would have reported a group. A single notice, about the
    // second pair, means that the dropped comparison never delivered its result.
    EXPECT_EQ(notices, QStringList{"No duplicates among these 2 pictures."});
    EXPECT_FALSE(model.grouped());
}

TEST_F(SearchModelDuplicates, ASecondComparisonReplacesTheRunningOne)
{
    show(model, {picture("a1.jpg", dataAddress(scene(31, QSize(320, 240))), 1600, 1200),
                 picture("a2.jpg", dataAddress(scene(31, QSize(240, 180)), "jpg"), 800, 600),
                 picture("b.jpg", dataAddress(scene(32, QSize(320, 240))), 800, 600)});
    QStringList notices;
    QObject context;
    QObject::connect(&model, &SearchModel::noticeChanged, &context, [&] {
        if (model.notice())
            notices << *model.notice();
    });
    model.groupDuplicates();
    // The second call comes straight after the first, without the event loop running in between.
    // Both compare the same rows and would give the same text, so it is the number of notices that
    // tells whether the first was dropped.
    model.groupDuplicates();
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(notices, QStringList{"1 group of the same picture (2 pictures). The first in each is the biggest: Pick "
                                   "the Extra Copies picks the others."});
    EXPECT_EQ(titled(model, "a1.jpg")->group, 1);
}

TEST_F(SearchModelDuplicates, AnIndexedFileIsComparedByItsStoredFingerprint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString indexed = dir.filePath("Pictures");
    const QString elsewhere = dir.filePath("Elsewhere");
    QDir().mkpath(indexed);
    QDir().mkpath(elsewhere);
    const QString a = indexed + "/a.png";
    const QString c = elsewhere + "/c.png";
    ASSERT_TRUE(test::scene(5).save(a));
    ASSERT_TRUE(scene(5, QSize(320, 240)).save(c));
    LocalLibrary &library = LocalLibrary::shared();
    library.setFolders({indexed});
    library.setReadText(false);
    QSignalSpy ended(&library, &LocalLibrary::chainEnded);
    library.update();
    ASSERT_TRUE(ended.wait(kWaitMs));

    const QString aAddress = QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded);
    const QString cAddress = QUrl::fromLocalFile(c).toString(QUrl::FullyEncoded);
    // Without the index the first file would count as the smaller, its size being unknown.
    RawHit first = picture("a.png", aAddress, 0, 0, 0);
    first.full = aAddress;
    RawHit second = picture("c.png", cAddress, 320, 240, QFileInfo(c).size());
    second.full = cAddress;
    model.showBookmarks();
    model.add(QStringLiteral("bookmarks"), {first, second});
    model.rebuild();
    ASSERT_EQ(model.flat().size(), 2);

    model.groupDuplicates();
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.notice(), "1 group of the same picture (2 pictures). The first in each is the biggest: Pick the "
                              "Extra Copies picks the others.");
    EXPECT_TRUE(titled(model, "a.png")->keep);
    EXPECT_FALSE(titled(model, "c.png")->keep);
    // The thumbnail memory holds c.png alone: a.png went into the comparison without its picture
    // being loaded there, which shows that the stored fingerprint was used.
    EXPECT_FALSE(Thumbs::shared().memory().contains(aAddress));
    EXPECT_TRUE(Thumbs::shared().memory().contains(cAddress));
}

TEST_F(SearchModelDuplicates, FindingDuplicatesOnThisMachineSwitchesQuietlyToOneLocalSearch)
{
    // Counts from a model that has never searched.
    if (!test::inFreshProcess())
        return;
    model.setModeQuietly("photos");
    model.showBookmarks();
    model.setText("cats");
    // Read after the bookmarks and the words are in place, so the rise by one below is due to the
    // call under test. A mode change that also started a search of its own would make it two.
    const qint64 generation = model.generation();
    QSignalSpy modes(&model, &SearchModel::modeChanged);

    model.findDuplicatesOnMac();
    EXPECT_EQ(model.mode(), "local");
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(model.generation(), generation + 1);
    EXPECT_EQ(model.text(), "");
    EXPECT_TRUE(model.photo().isNull());
    EXPECT_TRUE(model.query().local);
    EXPECT_TRUE(model.query().duplicates);
    EXPECT_TRUE(model.query().more);
    EXPECT_TRUE(model.query().text.isEmpty());
    EXPECT_EQ(model.pastCount(), 1);
    EXPECT_FALSE(model.grouped());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, kWaitMs));
}

TEST_F(SearchModelDuplicates, OnlyPicturesWhoseDifferenceHashesAreCloseAreCompared)
{
    struct Case {
        const char *what;
        bool detailed;
        int bits;
        bool grouped;
    };
    // Each kind of picture is tried at its limit and one bit past it: 8 of the 64 bits for a
    // detailed hash, but 2 for a low-detail one.
    const Case cases[] = {
        {"detailed, equal hashes", true, 0, true},
        {"detailed, 8 bits apart", true, 8, true},
        {"detailed, 9 bits apart", true, 9, false},
        {"low detail, 2 bits apart", false, 2, true},
        {"low detail, 3 bits apart", false, 3, false},
    };
    for (const Case &c : cases) {
        const QImage base = cellsFlipped(c.detailed, 0);
        const QImage other = cellsFlipped(c.detailed, c.bits);
        // The pictures differ in nothing else that the same-picture rule weighs.
        const quint64 a = LocalAnalyzer::dhash(base).value();
        const quint64 b = LocalAnalyzer::dhash(other).value();
        // These checks guard the test itself: if the drawn pictures were not the wanted number of
        // bits apart, or not of the wanted kind, the grouping below would say nothing about the
        // limits.
        ASSERT_EQ(std::popcount(a ^ b), c.bits) << c.what;
        ASSERT_EQ(Duplicates::lowDetail(a), !c.detailed) << c.what;
        ASSERT_EQ(Duplicates::lowDetail(b), !c.detailed) << c.what;
        ASSERT_EQ(LocalAnalyzer::bits(*LocalAnalyzer::fineHash(base), *LocalAnalyzer::fineHash(other)), 0) << c.what;

        show(model, {picture("base.png", dataAddress(base), 900, 800), picture("other.png", dataAddress(other), 900, 800)});
        model.groupDuplicates();
        ASSERT_TRUE(finished(model)) << c.what;
        EXPECT_EQ(model.grouped(), c.grouped) << c.what;
        EXPECT_EQ(model.notice(), c.grouped ? QStringLiteral("1 group of the same picture (2 pictures). The first in "
                                                             "each is the biggest: Pick the Extra Copies picks the others.")
                                            : QStringLiteral("No duplicates among these 2 pictures."))
            << c.what;
        EXPECT_EQ(titled(model, "other.png")->group, c.grouped ? 1 : 0) << c.what;
    }
}
