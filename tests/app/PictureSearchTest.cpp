// A search by picture from every entry a user has reaches the eight picture-search engines of
// the real dispatch, and the engine list shows how each of them ended.
#include "app/AppDelegate.h"
#include "app/BrowserTesting.h"
#include "app/ServiceProvider.h"
#include "app/ShellTesting.h"
#include "fetch/Picture.h"
#include "model/SearchModel.h"
#include "runtime/EngineDriver.h"
#include "runtime/WebSearch.h"
#include "views/bars/SearchField.h"
#include "views/bars/TopBar.h"
#include "views/bars/UploadPanel.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include "engines/PhotoTesting.h"
#include "local/GeneratedPictures.h"
#include "support/FixtureWeb.h"
#include "support/PictureSamples.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace {

const QStringList kPictureEngines{"google",  "yandex", "tineye", "saucenao",
                                  "sogou",   "so360",  "baidu",  "copyseeker"};

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every engine the real dispatch answers for runs as a stand-in that finds one copy of the
// picture, so the test sees which engines a search reached without loading their sites; a
// test may let one engine run its own flow against the fixture site instead.
QCoro::Task<> findOneCopy(EngineDriver &driver, Query query)
{
    RawHit row;
    row.page = QStringLiteral("https://pictures.example/") + driver.engine().key;
    row.full = row.page + QStringLiteral(".jpg");
    row.kind = HitKind::copy;
    driver.report({row});
    co_return;
}

// A picture file of a type Qt itself can't read, and the query picture it must give.
struct PictureFile {
    const char *name;
    QImage picture; // what the file holds
    int width, height; // of the query picture
};

// What the real TinEye flow sent the fixture site: the pictures it uploaded.
struct Uploads {
    QMutex lock;
    QList<QByteArray> pictures;
};

// TinEye's result request on the fixture site keeps each uploaded picture and answers one copy.
std::shared_ptr<Uploads> serveTinEye()
{
    auto uploads = std::make_shared<Uploads>();
    test::FixtureWeb::shared().handle(QStringLiteral("tineye.com"), QStringLiteral("/api/v1/result_json/"),
                                      [uploads](const test::FixtureWeb::Request &request) {
                                          for (const photos::Part &part : photos::parts(request)) {
                                              if (part.name == "image") {
                                                  const QMutexLocker locked(&uploads->lock);
                                                  uploads->pictures << part.body;
                                              }
                                          }
                                          const QJsonObject match{
                                              {"image_url", "https://img.tineye.example/t/found"},
                                              {"width", 1600},
                                              {"height", 1200},
                                              {"domain", "found.example"},
                                              {"backlinks", QJsonArray{QJsonObject{{"url", "https://found.example/found.jpg"},
                                                                                   {"backlink", "https://found.example/post"}}}}};
                                          return photos::json({{"matches", QJsonArray{match}}});
                                      });
    return uploads;
}

// A photograph saved as HEIC and as AVIF, and a one-page PDF of 200 × 100 points, whose page
// is drawn four times as large, as a vector picture is.
QList<PictureFile> pictureFiles()
{
    const QImage photo = test::scene(5, QSize(320, 240));
    return {
        {"photo.heic", photo, 320, 240},
        {"photo.avif", photo, 320, 240},
        {"page.pdf", test::scene(9, QSize(200, 100)), 800, 400},
    };
}

class PictureSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        WebSearch::shared().setFlowPicker(
            [this](const QString &key, const Query &query, bool withHome) -> std::optional<EngineFlow> {
                std::optional<EngineFlow> flow = SearchModel::dispatch(key, query, withHome);
                if (!flow)
                    return std::nullopt;
                asked << key;
                return key == realEngine ? flow : EngineFlow(&findOneCopy);
            });
        delegate = std::make_unique<AppDelegate>(model);
        delegate->buildMenus();
        delegate->showMain();
        delegate->installPasteKey();
        ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->mainWindow()));
    }

    void TearDown() override { test::FixtureWeb::shared().reset(); }

    // Waits for a search by picture newer than the generation `after` to end, then checks that
    // exactly the picture engines ran and that each shows as finished without an error.
    void expectPictureEnginesRan(qint64 after = -1)
    {
        ASSERT_TRUE(test::waitFor(
            [&] { return model.generation() > after && !model.query().b64.isEmpty() && !model.busy(); }, 60000));
        QStringList sorted = asked;
        sorted.sort();
        QStringList wanted = kPictureEngines;
        wanted.sort();
        EXPECT_EQ(sorted, wanted);
        for (const QString &key : kPictureEngines) {
            SCOPED_TRACE(key.toStdString());
            const auto state = model.states().constFind(key);
            ASSERT_NE(state, model.states().constEnd());
            EXPECT_EQ(*state, EngineState::finished());
        }
    }

    // The search by `file` that began after the generation `after` ran every picture engine
    // with the query picture the file's type gives; the real TinEye flow uploaded that very
    // picture and its answer came in among the results.
    void expectSearchedBy(const PictureFile &file, qint64 after, Uploads &uploads)
    {
        expectPictureEnginesRan(after);
        EXPECT_EQ(model.query().width, file.width);
        EXPECT_EQ(model.query().height, file.height);
        const QByteArray query = QByteArray::fromBase64(model.query().b64.toLatin1());
        const auto read = Picture::dhash(query);
        const auto original = Picture::dhash(test::encoded(file.picture, "png"));
        ASSERT_TRUE(read && original);
        EXPECT_LE(std::popcount(*read ^ *original), 2) << "the query picture is the file's picture";
        {
            const QMutexLocker locked(&uploads.lock);
            EXPECT_EQ(uploads.pictures, QList<QByteArray>{query}) << "TinEye was sent the query picture";
            uploads.pictures.clear();
        }
        const QList<Hit *> hits = model.flat();
        EXPECT_TRUE(std::any_of(hits.begin(), hits.end(),
                                [](const Hit *hit) { return hit->full == u"https://found.example/found.jpg"; }));
    }

    static void putPicture()
    {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png(64, 48));
        QGuiApplication::clipboard()->setMimeData(data);
    }

    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate;
    QStringList asked;
    // The engine that runs its own flow against the fixture site instead of the stand-in.
    QString realEngine;
};


// Calls the session-bus entry "searchImage" with `pasteboard` as another program would and
// waits for the answer.
QDBusMessage callSearchImage(const QDBusConnection &caller, const QVariantMap &pasteboard)
{
    QDBusMessage message = QDBusMessage::createMethodCall(ServiceProvider::busName(), ServiceProvider::kPath,
                                                          QString::fromLatin1(ServiceProvider::kInterface),
                                                          QStringLiteral("searchImage"));
    message.setArguments({pasteboard});
    QDBusPendingCallWatcher watcher(caller.asyncCall(message));
    QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
    if (!watcher.isFinished()) {
        EXPECT_TRUE(answered.wait(20000));
    }
    return watcher.reply();
}

// Whether a file dialog's name filter, "Title (*.a *.b …)", shows the file `name`.
bool offers(const QString &filter, const QString &name)
{
    const qsizetype open = filter.indexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    if (open < 0 || close < open)
        return false;
    const QStringList patterns = filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
    return std::any_of(patterns.begin(), patterns.end(), [&name](const QString &pattern) {
        return QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(name).hasMatch();
    });
}

} // namespace

TEST_F(PictureSearchTest, TheCameraPanelsSearchReachesThePictureEngines)
{
    putPicture();
    TopBar *bar = delegate->mainWindow()->topBar();
    QTest::mouseClick(bar->field()->cameraButton(), Qt::LeftButton);
    ASSERT_NE(bar->uploadPanel(), nullptr);
    ASSERT_TRUE(bar->uploadPanel()->searchButton()->isEnabled());
    QTest::mouseClick(bar->uploadPanel()->searchButton(), Qt::LeftButton);
    expectPictureEnginesRan();
    EXPECT_EQ(model.query().width, 64);
}

TEST_F(PictureSearchTest, PastingAPictureReachesThePictureEngines)
{
    putPicture();
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_V, Qt::ControlModifier);
    expectPictureEnginesRan();
}

TEST_F(PictureSearchTest, TheSessionBusEntryReachesThePictureEngines)
{
    test::SessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(delegate->services().publish(bus.connect("provider")));
    const QDBusMessage reply = callSearchImage(bus.connect("caller"), {{QStringLiteral("image/png"), png(64, 48)}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    expectPictureEnginesRan();
}

TEST_F(PictureSearchTest, AHeicAvifOrPdfFileChosenInTheCameraPanelIsSearchedByThePictureEngines)
{
    realEngine = QStringLiteral("tineye");
    const auto uploads = serveTinEye();
    QTemporaryDir folder;
    TopBar *bar = delegate->mainWindow()->topBar();
    for (const PictureFile &file : pictureFiles()) {
        SCOPED_TRACE(file.name);
        const QString name = QString::fromLatin1(file.name);
        const QString path = folder.filePath(name);
        ASSERT_TRUE(test::writeSample(file.picture, path));
        asked.clear();
        const qint64 before = model.generation();
        ASSERT_TRUE(test::waitFor([&] { return bar->uploadPanel() == nullptr; }));
        QTest::mouseClick(bar->field()->cameraButton(), Qt::LeftButton);
        ASSERT_NE(bar->uploadPanel(), nullptr);
        QPushButton *choose = bar->uploadPanel()->chooseButton();
        test::whenShown<QFileDialog>(
            delegate->mainWindow(), QStringLiteral("openPicture"),
            [&](QFileDialog *dialog) {
                // The chooser shows its filters by name alone; the filter chosen must still take the file.
                const QStringList filters = dialog->nameFilters();
                const QString chosen = dialog->selectedNameFilter();
                EXPECT_TRUE(std::any_of(filters.begin(), filters.end(), [&](const QString &filter) {
                    return filter.startsWith(chosen) && offers(filter, name);
                })) << chosen.toStdString();
                // Qt's chooser leaves its name field as it is while the field has the keyboard,
                // which it may or may not have yet when the test looks.
                if (auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    nameField->clearFocus();
                dialog->selectFile(path);
                // The dialog checks the chosen file as its own Open button does.
                static_cast<QDialog *>(dialog)->accept();
            },
            [&] {
                QTest::mouseClick(choose, Qt::LeftButton);
                return true;
            });
        expectSearchedBy(file, before, *uploads);
    }
}

TEST_F(PictureSearchTest, HeicAvifAndPdfFilesNamedToTheSessionBusEntryAreSearchedByThePictureEngines)
{
    test::SessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(delegate->services().publish(bus.connect("provider")));
    const QDBusConnection caller = bus.connect("caller");
    realEngine = QStringLiteral("tineye");
    const auto uploads = serveTinEye();
    QTemporaryDir folder;
    for (const PictureFile &file : pictureFiles()) {
        SCOPED_TRACE(file.name);
        const QString path = folder.filePath(QString::fromLatin1(file.name));
        ASSERT_TRUE(test::writeSample(file.picture, path));
        asked.clear();
        const qint64 before = model.generation();
        const QByteArray list = QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        const QDBusMessage reply = callSearchImage(caller, {{QStringLiteral("text/uri-list"), list}});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        expectSearchedBy(file, before, *uploads);
    }
}
