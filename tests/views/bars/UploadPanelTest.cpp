/*
 * Drives a real main window through its camera button and checks how the panel that opens answers
 * to what the clipboard holds. The tests follow one path: the fixture shows the window, openWith
 * fills the clipboard and clicks the button, and the test then reads the panel's labels, buttons
 * and pixels. Key presses and clicks go back in, and their effect is read from the window's
 * showUpload flag and the search model's query. Closing takes two steps, first the flag and then
 * the panel pointer, so tests that go on after a close wait for the pointer to become null.
 */
#include "views/bars/UploadPanel.h"

#include "model/SearchModel.h"
#include "views/bars/SearchField.h"
#include "views/bars/TopBar.h"
#include "views/bars/UploadUI.h"
#include "views/look/MainUI.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray png(int width, int height, const QColor &color)
{
    // A new QImage holds undefined pixels until it is filled.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage can write only to an open device; the bytes land in the array that the buffer points
    // to.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What a person sees of the panel, kept under the test home for looking at.
QImage grabbed(QWidget *panel, const QString &name)
{
    const QImage image = panel->grab().toImage();
    const QString folder = qEnvironmentVariable("MVI_HOME") + QStringLiteral("/grabs");
    QDir().mkpath(folder);
    // The result of the save is ignored, so a folder that can't be written doesn't fail the test;
    // the checks use the image in memory.
    image.save(folder + u'/' + name + QStringLiteral(".png"));
    return image;
}

// Scans row by row and stops at the first match. The area is in image pixels and must lie inside
// the image; an empty area gives false.
bool anyPixel(const QImage &image, const QRect &area, const std::function<bool(QColor)> &wanted)
{
    // QRect's bottom and right are the last row and column inside it, hence <= and not <.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (wanted(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

class UploadPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::silenceEngines();
        window.show();
        // A fatal failure here makes gtest skip the test body, so no test clicks in a window that
        // isn't on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Puts the data on the clipboard and opens the panel with the camera button.
    UploadPanel *openWith(QMimeData *data)
    {
        // The clipboard takes ownership of the data, so callers pass a fresh object and never
        // delete it. It must be set before the click, because the panel reads the clipboard as it
        // opens.
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::mouseClick(bar->field()->cameraButton(), Qt::LeftButton);
        UploadPanel *panel = bar->uploadPanel();
        // gtest's fatal checks need a void function, so a missing panel is returned as null and
        // the callers assert on it.
        if (panel)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
        return panel;
    }

    static QString shownText(UploadPanel *panel)
    {
        QStringList texts;
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            // isVisible is true only when the parents are shown too, so the panel must be on
            // screen first. A label that holds just a pixmap has no text and is left out.
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        }
        return texts.join(u'|');
    }

    // The members are initialised in this order: the window needs the model, and the bar comes
    // from the window.
    SearchModel &model = SearchModel::shared();
    MainWindow window{model};
    TopBar *bar = window.topBar();
};

} // namespace

TEST_F(UploadPanelTest, APictureOnTheClipboardShowsItsPreviewAndReturnSearchesItByPicture)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png(900, 300, QColor(30, 160, 90)));
    UploadPanel *panel = openWith(data);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(window.ui().showUpload());
    EXPECT_TRUE(bar->field()->cameraButton()->isChecked());
    EXPECT_EQ(shownText(panel), QStringLiteral("The picture on the clipboard"));
    EXPECT_TRUE(panel->searchButton()->isEnabled());

    // The 900 × 300 picture fits the 280 × 200 box by its width, keeping its shape.
    const QLabel *preview = panel->findChild<QLabel *>(QStringLiteral("preview"));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isVisible());
    // By height the scale would be 200/300, giving a width of 600, too wide for 280. By width it
    // is 280/900, so the height is 300 × 280 / 900 = 93.3, which becomes 93.
    EXPECT_EQ(preview->pixmap().deviceIndependentSize().toSize(), QSize(280, 93));

    const QImage shot = grabbed(panel, QStringLiteral("upload-picture"));
    const QRect shown(preview->mapTo(panel, QPoint(0, 0)), preview->size());
    // The source colour has green 160 and red 30; the limits leave room for small changes from
    // scaling.
    EXPECT_TRUE(anyPixel(shot, shown, [](QColor c) { return c.green() > 140 && c.red() < 60; }))
        << "the preview's green shows in the panel";

    QTest::keyClick(panel, Qt::Key_Return);
    EXPECT_FALSE(window.ui().showUpload());
    EXPECT_TRUE(test::waitFor([&] { return bar->uploadPanel() == nullptr; }));
    EXPECT_FALSE(model.query().b64.isEmpty()) << "Return searched by the clipboard's picture";
    EXPECT_FALSE(model.photo().isNull());
}

TEST_F(UploadPanelTest, ALinkOnTheClipboardIsShownOnAtMostThreeLines)
{
    // 333 characters without a space, so the text has to be broken inside the word and cut short
    // to fit.
    const QString link = QStringLiteral("https://pictures.example.com/") + QString(300, u'a') + QStringLiteral(".jpg");
    auto *data = new QMimeData;
    data->setText(link);
    UploadPanel *panel = openWith(data);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->state().thing().kind, Clipboard::Thing::Kind::link);
    // The link holds no '|', so splitting gives back exactly the labels' texts.
    const QStringList texts = shownText(panel).split(u'|');
    ASSERT_EQ(texts.size(), 2);
    const QStringList lines = texts[0].split(u'\n');
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("https://pictures.example.com/")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    EXPECT_EQ(texts[1], QStringLiteral("The link on the clipboard: its picture is searched"));
    EXPECT_TRUE(panel->searchButton()->isEnabled());

    const QImage shot = grabbed(panel, QStringLiteral("upload-link"));
    EXPECT_TRUE(anyPixel(shot, shot.rect(), [](QColor c) { return c.lightness() > 200; }))
        << "the link's light text shows on the dark panel";
}

TEST_F(UploadPanelTest, WordsOrNothingShowTheHintAndReturnDoesNothing)
{
    // Functions rather than ready objects, since the clipboard takes over the data it is given;
    // the data is made when its case runs.
    const struct {
        const char *name;
        std::function<QMimeData *()> data;
    } cases[] = {
        {"nothing", [] { return new QMimeData; }},
        {"words", [] {
             auto *data = new QMimeData;
             data->setText(QStringLiteral("red fox"));
             return data;
         }},
        {"an address among words", [] {
             auto *data = new QMimeData;
             data->setText(QStringLiteral("see https://example.com/fox.jpg here"));
             return data;
         }},
        {"a file that is no picture", [] {
             auto *data = new QMimeData;
             data->setUrls({QUrl::fromLocalFile(QStringLiteral(MVI_FIXTURES_DIR "/../CMakeLists.txt"))});
             return data;
         }},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        // The model may still hold a query from an earlier test, so the check is for no change
        // rather than for emptiness.
        const Query before = model.query();
        UploadPanel *panel = openWith(each.data());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(shownText(panel), QStringLiteral("Copy a picture (or a picture's link), or choose a file."));
        EXPECT_FALSE(panel->searchButton()->isEnabled());
        EXPECT_TRUE(panel->chooseButton()->isEnabled());
        const QImage shot = grabbed(panel, QStringLiteral("upload-nothing"));
        // A point near the top edge, halfway across, gives the background that the hint's
        // lightness is measured against.
        const QColor ground = shot.pixelColor(shot.width() / 2, 3);
        const QLabel *hint = panel->findChild<QLabel *>(QStringLiteral("what"));
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(anyPixel(shot, QRect(hint->mapTo(panel, QPoint(0, 0)), hint->size()),
                             [&](QColor c) { return c.lightness() > ground.lightness() + 40; }))
            << "the hint's text shows on the panel's ground";

        QTest::keyClick(panel, Qt::Key_Return);
        EXPECT_TRUE(window.ui().showUpload()) << "Return with nothing to search leaves the panel open";
        EXPECT_EQ(model.query().text, before.text);
        EXPECT_EQ(model.query().b64, before.b64);
        panel->close();
        EXPECT_FALSE(window.ui().showUpload());
        // The next case must get a new panel from openWith, not this one on its way out.
        ASSERT_TRUE(test::waitFor([&] { return bar->uploadPanel() == nullptr; }));
    }
}

TEST_F(UploadPanelTest, ChooseAFileClosesThePanelBeforeAskingForTheFile)
{
    UploadPanel *panel = openWith(new QMimeData);
    ASSERT_NE(panel, nullptr);
    QObject context;
    bool closedFirst = false;
    int asked = 0;
    // The slot runs during the click and records the flag at that moment. The context object ends
    // the connection with the test, as the lambda refers to its locals.
    QObject::connect(&window.ui(), &MainUI::pictureFileWanted, &context, [&] {
        ++asked;
        closedFirst = !window.ui().showUpload();
    });
    QTest::mouseClick(panel->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(closedFirst);
}

TEST_F(UploadPanelTest, EveryOpeningReadsTheClipboardAnew)
{
    UploadPanel *panel = openWith(new QMimeData);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->searchButton()->isEnabled());
    // A change while the panel is open is not seen until it opens again.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png(40, 40, Qt::red));
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_FALSE(panel->searchButton()->isEnabled());
    panel->close();
    // Once the old pointer is gone, a non-null one after the next click must be the new panel.
    ASSERT_TRUE(test::waitFor([&] { return bar->uploadPanel() == nullptr; }));

    // Clicks directly because openWith would set the clipboard again, and the picture put there
    // earlier is what should be found.
    QTest::mouseClick(bar->field()->cameraButton(), Qt::LeftButton);
    ASSERT_NE(bar->uploadPanel(), nullptr);
    EXPECT_TRUE(bar->uploadPanel()->searchButton()->isEnabled());
}
