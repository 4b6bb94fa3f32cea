/*
 * Exercises the actions on a result with no panel or menu put before a user: the order of a
 * gallery's files, the entries of a sharing menu, saving under a chosen name, and sharing a file
 * or a link. Pictures of web results come from a local HTTP server, so saving and sharing them
 * finish later, and the tests wait on the shared SearchModel or on what a hook recorded. The hooks
 * for the save panel and the menu capture a test's locals by reference, so an empty function
 * replaces them in the test's last line.
 */
#include "views/look/ActionsUI.h"

#include "fetch/TestPictures.h"
#include "model/SearchModel.h"
#include "platform/Paths.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/LocalHttpServer.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using test::LocalHttpServer;

namespace {

QStringList texts(const QMenu *menu)
{
    QStringList out;
    // A plain separator would come out as an empty string, so the lists expected below also rule
    // separators out, and their order counts.
    for (const QAction *action : menu->actions())
        out << action->text();
    return out;
}

QByteArray read(const QString &path)
{
    QFile in(path);
    // A file that can't be opened reads as empty, so a missing one shows up as a mismatch with the
    // expected bytes.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

TEST(ActionsUI, AGalleryStartsAtTheResultAndOpensAtMostFourHundred)
{
    QList<QUrl> files;
    for (int i = 0; i < 401; ++i)
        files << QUrl::fromLocalFile(QStringLiteral("/pics/%1.jpg").arg(i));
    const QList<QUrl> opened = ActionsUI::rotated(files, 300);
    // One file more than the limit shows both the wrap and the cut. From 300, place 100 holds file
    // 400, the end of the list, and place 101 wraps to file 0. Place 399 holds (300 + 399) mod 401
    // = 298, so file 299, the one just before the start, is dropped.
    ASSERT_EQ(opened.size(), 400);
    EXPECT_EQ(opened.first(), files.at(300));
    EXPECT_EQ(opened.at(100), files.at(400));
    EXPECT_EQ(opened.at(101), files.at(0));
    EXPECT_EQ(opened.last(), files.at(298));
    EXPECT_EQ(ActionsUI::rotated(files.mid(0, 400), 0).size(), 400);
    // With no files, a start of 3 lies outside the list and must still give an empty list.
    EXPECT_TRUE(ActionsUI::rotated({}, 3).isEmpty());
}

TEST(ActionsUI, TheSharingMenuOffersWhatTheDesktopHas)
{
    QWidget window;
    // With no window the result is null, so a caller has to check for it.
    EXPECT_EQ(ActionsUI::shareMenu(QList<QUrl>{QUrl::fromLocalFile("/pics/a.png")}, nullptr), nullptr);
    QMenu *files = ActionsUI::shareMenu(QList<QUrl>{QUrl::fromLocalFile("/pics/a.png")}, &window);
    ASSERT_TRUE(files);
    EXPECT_EQ(texts(files), (QStringList{"Copy", "E-mail", "Open With"}));
    QMenu *link = ActionsUI::shareMenu(QUrl("https://site.example/page"), &window);
    ASSERT_TRUE(link);
    EXPECT_EQ(texts(link), (QStringList{"Copy Link", "E-mail", "Open With"}));
    // A mailto address keeps the copy and e-mail entries but loses "Open With", which the https
    // page above has.
    QMenu *other = ActionsUI::shareMenu(QUrl("mailto:me@site.example"), &window);
    ASSERT_TRUE(other);
    EXPECT_EQ(texts(other), (QStringList{"Copy Link", "E-mail"}));
}

TEST(ActionsUI, SaveAsWritesWhereThePanelSaysAndACancelSaysNothing)
{
    LocalHttpServer server;
    const QByteArray bytes = test::encoded(test::textured(40, 30), "png");
    server.answer("/fox.png", {200, bytes, "image/png", {}});
    RawHit raw;
    raw.full = server.base() + "/fox.png";
    raw.title = QStringLiteral("Red fox");
    Hit hit(1, raw);
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("chosen.png");
    // The panel's lambda reads this by reference: while it is empty the panel counts as cancelled,
    // and assigning a path later turns the same panel into one that accepts.
    std::optional<QString> answer;
    QString suggested;
    ActionsUI::setSavePanel([&](const QString &name, const QString &folder, const QString &) {
        suggested = QDir(folder).filePath(name);
        return answer;
    });
    SearchModel &model = SearchModel::shared();
    QSignalSpy preparing(&model, &SearchModel::preparingChanged);

    model.setNotice(std::nullopt);
    ActionsUI::saveAs(&hit);
    // A cancel leaves no notice to wait for, so the end of preparing is the signal here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.preparing(); }, 20000));
    EXPECT_EQ(suggested, QDir(Paths::saved()).filePath("Red fox.png"));
    EXPECT_FALSE(model.notice());

    answer = target;
    ActionsUI::saveAs(&hit);
    // The notice was empty until now, so its appearance marks the end of this save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.notice().has_value(); }, 20000));
    EXPECT_EQ(model.notice(), QStringLiteral("Saved: ") + target);
    // The file must hold the served bytes exactly; a picture encoded anew could look the same and
    // still differ here.
    EXPECT_EQ(read(target), bytes);
    ActionsUI::setSavePanel({});
}

TEST(ActionsUI, SharingAWebResultSharesANamedCopyAndALocalOneItsOwnFile)
{
    LocalHttpServer server;
    server.answer("/a.png", {200, test::encoded(test::textured(20, 20), "png"), "image/png", {}});
    QWidget window;
    window.show();
    window.activateWindow();
    // share() is passed no window, and shareMenu() gives null without one, so an active window is
    // made ready first.
    QApplication::setActiveWindow(&window);
    QList<QStringList> shown;
    ActionsUI::setMenuShower([&](QMenu *menu) {
        shown << texts(menu);
        // Deletion waits for the event loop, so the menu stays valid for the rest of the call that
        // handed it over.
        menu->deleteLater();
    });

    RawHit raw;
    raw.full = server.base() + "/a.png";
    raw.title = QStringLiteral("Shared fox");
    Hit web(1, raw);
    SearchModel::shared().setNotice(std::nullopt);
    ActionsUI::share(&web);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 20000));
    const QString copy = QDir(Paths::caches()).filePath("share/Shared fox.png");
    EXPECT_TRUE(QFile::exists(copy));
    // The menu stands in for a sharing panel, and says so.
    EXPECT_EQ(SearchModel::shared().notice(), ActionsUI::kShareFileNotice);
    ActionsUI::share(&web);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 20000));
    // Sharing the same result again must leave one copy under the same name, with no numbered
    // second file beside it.
    EXPECT_EQ(QDir(QFileInfo(copy).path()).entryList({"Shared fox*"}, QDir::Files), QStringList{"Shared fox.png"});

    QTemporaryDir dir;
    const QString own = QDir(dir.path()).filePath("mine.png");
    QFile out(own);
    out.open(QIODevice::WriteOnly);
    out.write(test::encoded(test::textured(8, 8), "png"));
    out.close();
    RawHit local;
    local.full = QUrl::fromLocalFile(own).toString();
    local.title = QStringLiteral("mine.png");
    Hit mine(2, local);
    ActionsUI::share(&mine);
    // No wait here: a local file needs no fetch, so its menu must have been shown by the time
    // share() returns.
    EXPECT_EQ(shown.size(), 3);
    EXPECT_FALSE(QFile::exists(QDir(Paths::caches()).filePath("share/mine.png")));

    ActionsUI::shareLink(&web);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.last().first(), QStringLiteral("Copy Link"));
    EXPECT_EQ(SearchModel::shared().notice(), ActionsUI::kShareLinkNotice);
    ActionsUI::setMenuShower({});
}
