#include "model/SearchModel.h"

#include "model/PlainResults.h"
#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The operations the grid and the viewer call. How clicks pick is the table in
// SearchModelPicksTest.cpp.

namespace {

class SearchModelViews : public test::SharedModelTest
{
};

QSet<int> idsOf(const QList<Hit *> &hits)
{
    QSet<int> ids;
    for (const Hit *hit : hits)
        ids.insert(hit->id());
    return ids;
}

} // namespace

TEST_F(SearchModelViews, StepWalksTheShownOrderAndStopsAtBothEnds)
{
    const QList<Hit *> shown = test::shownPlain(model, 5);
    EXPECT_EQ(model.step(shown[2], 1), shown[3]);
    EXPECT_EQ(model.step(shown[2], -2), shown[0]);
    EXPECT_EQ(model.step(shown[4], 1), nullptr);
    EXPECT_EQ(model.step(shown[0], -1), nullptr);
    EXPECT_EQ(model.step(nullptr, 1), nullptr);
}

TEST_F(SearchModelViews, ViewOpensTheResultAndStopsTheInlinePlayer)
{
    const QList<Hit *> shown = test::shownPlain(model, 5, HitKind::video);
    std::optional<SearchModel::InlinePlayback> playing = SearchModel::InlinePlayback{shown[1]->id(), 42.5};
    model.setInlineSource([&playing] { return playing; });
    model.setInlinePlaying(shown[1]->id());
    QSignalSpy viewing(&model, &SearchModel::viewingChanged);
    model.view(shown[1]);
    EXPECT_EQ(model.viewing(), shown[1]);
    EXPECT_EQ(model.viewingFrom(), 42.5);
    EXPECT_FALSE(model.inlinePlaying().has_value());
    EXPECT_EQ(viewing.count(), 1);
    // A result that isn't the one playing starts from the beginning.
    model.view(shown[2]);
    EXPECT_EQ(model.viewingFrom(), 0);
    model.setInlineSource({});
}

// Opened big or played in its tile, a result of this machine whose file went opens nothing and
// the notice names the file; one whose file is there opens as before.
TEST_F(SearchModelViews, AFileOfThisMachineThatWentIsToldOfInsteadOfOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Trips"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QList<RawHit> rows;
    for (const auto &[name, kind] : {std::pair{"here.jpg", HitKind::web}, std::pair{"gone.jpg", HitKind::web},
                                     std::pair{"here.webm", HitKind::video}, std::pair{"gone.webm", HitKind::video}}) {
        const QString path = folder + u'/' + QString::fromLatin1(name);
        if (QString::fromLatin1(name).startsWith(u"here")) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        RawHit raw;
        raw.full = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        raw.thumb = raw.full;
        raw.title = QString::fromLatin1(name);
        raw.kind = kind;
        rows << raw;
    }
    model.showBookmarks();
    model.add(QStringLiteral("local"), rows);
    model.rebuild();
    const auto hitNamed = [this](const char *name) { return test::titled(model, QString::fromLatin1(name)); };

    const struct {
        const char *name;
        bool play; // played in its tile, else opened big
        const char *notice;
    } cases[] = {
        {"gone.jpg", false, "Open: gone.jpg isn't in Trips any more."},
        {"gone.webm", false, "Open: gone.webm isn't in Trips any more."},
        {"gone.webm", true, "Play: gone.webm isn't in Trips any more."},
        {"here.jpg", false, nullptr},
        {"here.webm", false, nullptr},
        {"here.webm", true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.play ? ", played in its tile" : ", opened big"));
        model.setNotice(std::nullopt);
        model.setViewing(nullptr);
        model.setInlinePlaying(std::nullopt);
        Hit *hit = hitNamed(c.name);
        ASSERT_TRUE(hit);
        if (c.play)
            model.setInlinePlaying(hit->id());
        else
            model.view(hit);
        if (c.notice) {
            EXPECT_EQ(model.notice(), QString::fromUtf8(c.notice));
            EXPECT_EQ(model.viewing(), nullptr);
            EXPECT_FALSE(model.inlinePlaying().has_value());
        } else {
            EXPECT_FALSE(model.notice().has_value());
            EXPECT_EQ(c.play ? model.inlinePlaying() : std::optional<int>(model.viewing() ? model.viewing()->id() : -1),
                      hit->id());
        }
    }
    model.setViewing(nullptr);
    model.setInlinePlaying(std::nullopt);
    model.setNotice(std::nullopt);
}

TEST_F(SearchModelViews, TheViewerGoesOnFromWhereTheInlinePlayerWas)
{
    struct Case {
        const char *what;
        bool playerHoldsIt;
        bool video;
        bool reels; // the player is on the current reel page, `inline` is clear
        double from;
    };
    const Case cases[] = {
        {"the video playing in its tile", true, true, false, 17.25},
        {"the video playing on the current reel", true, true, true, 17.25},
        {"another video", false, true, false, 0},
        {"a picture", true, false, false, 0},
    };
    for (const Case &c : cases) {
        const QList<Hit *> shown = test::shownPlain(model, 5, c.video ? HitKind::video : HitKind::web);
        Hit *target = shown[3];
        const int playingID = c.playerHoldsIt ? target->id() : shown[0]->id();
        model.setInlineSource([playingID] { return SearchModel::InlinePlayback{playingID, 17.25}; });
        if (c.reels)
            model.openReels(target);
        else
            model.setInlinePlaying(playingID);
        model.view(target);
        EXPECT_EQ(model.viewingFrom(), c.from) << c.what;
        EXPECT_FALSE(model.inlinePlaying()) << c.what;
        EXPECT_EQ(model.viewing(), target) << c.what;
    }
    // Nothing plays inline: every video starts at its beginning.
    model.setInlineSource([] { return std::optional<SearchModel::InlinePlayback>(); });
    model.view(test::shownPlain(model, 5, HitKind::video)[0]);
    EXPECT_EQ(model.viewingFrom(), 0);
    model.setInlineSource({});
}

// The viewer shows its result until it closes: a search begun meanwhile lets go of the other
// results but not of the one viewed, which goes once the viewing ends. A result the model never
// held that goes while it is viewed ends the viewing, so no viewer is left showing a result the
// model no longer names.
TEST_F(SearchModelViews, TheViewedResultOutlivesANewSearchAndOneThatGoesEndsTheViewing)
{
    const QList<Hit *> shown = test::shownPlain(model, 3);
    const QPointer<Hit> viewed = shown[1];
    const QPointer<Hit> other = shown[2];
    model.view(viewed);
    model.reload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(other);
    ASSERT_TRUE(viewed);
    EXPECT_EQ(model.viewing(), viewed.data());
    model.setViewing(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewed);

    auto *stray = new Hit(100000, test::plainRow(9, HitKind::web));
    model.view(stray);
    QSignalSpy viewing(&model, &SearchModel::viewingChanged);
    delete stray;
    EXPECT_EQ(viewing.count(), 1);
    EXPECT_EQ(model.viewing(), nullptr);
}

TEST_F(SearchModelViews, PickAllAndPickNone)
{
    const QList<Hit *> shown = test::shownPlain(model, 5);
    model.pickAll();
    EXPECT_EQ(model.picked(), idsOf(shown));
    EXPECT_TRUE(model.selecting());
    EXPECT_EQ(model.pickedHits(), shown);
    model.pickNone();
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_FALSE(model.selecting());
}

TEST_F(SearchModelViews, PickExtraCopiesLeavesTheKeptOnes)
{
    const QList<Hit *> shown = test::shownPlain(model, 5);
    // Two groups of copies: 1-2-3 keeping the first, 4-5 keeping the last.
    for (int i = 0; i < 5; ++i) {
        shown[i]->group = i < 3 ? 1 : 2;
        shown[i]->keep = i == 0 || i == 4;
    }
    model.setGrouped(true);
    model.rebuild();
    ASSERT_EQ(model.sections().size(), 2);
    const ResultSection first = model.sections()[0];
    model.pickExtraCopies(&first);
    QSet<int> extra;
    for (const Hit *hit : first.hits) {
        if (!hit->keep)
            extra.insert(hit->id());
    }
    EXPECT_EQ(model.picked(), extra);
    EXPECT_TRUE(model.selecting());
    model.pickExtraCopies(nullptr);
    EXPECT_EQ(model.picked(), idsOf({shown[1], shown[2], shown[3]}));
}
