/*
 * Checks what a dropped or copied item turns into: a picture, a link, words or nothing. Drops go
 * through `Clipboard::load`, which either returns the `Thing` or hands it to a callback later; the
 * clipboard goes through `Clipboard::read`, a task whose flag says whether plain words are wanted.
 * Most tests are tables in which a row fills a fresh `QMimeData` and states the `Thing` it must
 * give. Some inputs stand in both the drop and the read tables with different answers, so the two
 * sets of rules can't be merged. Files are written to a temporary folder and passed as local file
 * URLs.
 */
#include "model/Clipboard.h"

#include "support/Await.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace {

using Kind = Clipboard::Thing::Kind;

// Encodes a small plain picture in memory, with no file needed. The last test compares a read
// result with a fresh call of this function, so two calls must give the same bytes: keep anything
// that varies, such as a time or a random pixel, out of it.
QByteArray png()
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(Clipboard, ReadsTheFirstUsableTypeOfADroppedItem)
{
    QTemporaryDir folder;
    // Writes the bytes under the temporary folder and returns the file's URL. The `QFile` is
    // closed as the lambda returns, so the contents are on hand before `load` opens the same path.
    // `folder` deletes its files when it goes, so it has to outlive the cases.
    const auto file = [&folder](const QString &name, const QByteArray &bytes) {
        QFile out(folder.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    };
    const QUrl picture = file("a.png", png());
    const QUrl notes = file("notes.txt", "words");

    struct Case {
        const char *name;
        // A row holds a function rather than the data itself because `QMimeData` is a `QObject`
        // and can't be copied into a table.
        std::function<void(QMimeData &)> fill;
        Kind kind;
        // Stays empty for pictures and for nothing, so the comparison below also proves that no
        // file name or other text leaks into those answers.
        QString text;
    };
    const Case cases[] = {
        {"a picture file before its text", [&](QMimeData &data) { data.setUrls({picture}); data.setText("cats"); },
         Kind::picture, {}},
        {"a file that is no picture gives nothing, not its name",
         [&](QMimeData &data) { data.setUrls({notes}); data.setText("notes.txt"); }, Kind::nothing, {}},
        {"picture data", [](QMimeData &data) { data.setImageData(QImage::fromData(png())); }, Kind::picture, {}},
        {"raw picture bytes", [](QMimeData &data) { data.setData("image/png", png()); }, Kind::picture, {}},
        {"a web link", [](QMimeData &data) { data.setUrls({QUrl("https://pics.example/a.jpg")}); }, Kind::link,
         "https://pics.example/a.jpg"},
        {"text that is a link", [](QMimeData &data) { data.setText("  http://pics.example/b.png \n"); }, Kind::link,
         "http://pics.example/b.png"},
        {"text with a blank is words", [](QMimeData &data) { data.setText("http pictures of owls"); }, Kind::words,
         "http pictures of owls"},
        {"blank text", [](QMimeData &data) { data.setText(" \n\t"); }, Kind::nothing, {}},
        {"nothing at all", [](QMimeData &) {}, Kind::nothing, {}},
    };
    for (const Case &c : cases) {
        // Made anew for each row: formats left from the row before would otherwise take part in
        // the choice.
        QMimeData data;
        c.fill(data);
        const Clipboard::Thing thing = Clipboard::load(data);
        EXPECT_EQ(thing.kind, c.kind) << c.name;
        EXPECT_EQ(thing.text, c.text) << c.name;
        // Checked by decoding and not byte by byte, since the row with picture data sets a
        // `QImage`, which has no encoded bytes of its own to compare with.
        if (c.kind == Kind::picture) {
            EXPECT_FALSE(QImage::fromData(thing.picture).isNull()) << c.name;
        }
    }
}

TEST(Clipboard, TakesFilesPicturesLinksAndTextOnly)
{
    QMimeData text;
    text.setText("owls");
    EXPECT_TRUE(Clipboard::takes(text));
    QMimeData other;
    // A format that is no file, picture, link or text makes the whole item unwelcome, even though
    // it holds data.
    other.setData("application/x-something", "bytes");
    EXPECT_FALSE(Clipboard::takes(other));
}

TEST(Clipboard, ReadsTheClipboardByItsOwnRules)
{
    QTemporaryDir folder;
    const auto file = [&folder](const QString &name, const QByteArray &bytes) {
        QFile out(folder.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    };
    const QUrl notes = file("notes.txt", "words");
    // Kept in a variable because the same bytes are written to `photo.jpg` and expected back. The
    // row passes only if the file's contents are handed on as they are, without being encoded
    // again.
    const QByteArray jpegBytes = [] {
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }();
    const QUrl photo = file("photo.jpg", jpegBytes);
    const QString address = QStringLiteral("https://pics.example/a.jpg");
    // One unbroken run of 500 letters. With words wanted, the read keeps `left(300)`, so the last
    // 200 are dropped.
    const QString long500 = QString(500, u'w');

    struct Case {
        const char *name;
        std::function<void(QMimeData &)> fill;
        // Passed to `read` as its second argument. It decides about text that is no link: "red
        // fox" gives words with true and nothing with false, while a web address gives a link even
        // with false.
        bool words;
        Kind kind;
        QString text;
        QByteArray picture;
    };
    const Case cases[] = {
        {"a copied text document is nothing, not its icon or name",
         [&](QMimeData &data) {
             // Three formats at once, as a copied document may bring its file, an icon and its
             // name. The file decides: as it is no picture, neither the icon bytes nor the name
             // may step in for it.
             data.setUrls({notes});
             data.setData("image/tiff", "icon");
             data.setText("notes.txt");
         },
         true, Kind::nothing, {}, {}},
        {"the first picture among copied files", [&](QMimeData &data) { data.setUrls({notes, photo}); }, true,
         Kind::picture, {}, jpegBytes},
        {"an empty PNG entry gives way to TIFF data",
         [](QMimeData &data) {
             // The format is present but has no bytes, so asking only whether the item has PNG
             // would stop here with an empty picture. The TIFF entry's bytes aren't a real image,
             // and they are still expected unchanged, so this path doesn't decode them.
             data.setData("image/png", QByteArray());
             data.setData("image/tiff", "tiff bytes");
         },
         true, Kind::picture, {}, "tiff bytes"},
        {"a web address with blanks around it", [&](QMimeData &data) { data.setText(" \n" + address + " \n"); }, false,
         Kind::link, address, {}},
        {"an upper-case scheme is still a link", [](QMimeData &data) { data.setText("HTTPS://pics.example/b.jpg"); }, false,
         Kind::link, "HTTPS://pics.example/b.jpg", {}},
        {"two words as words", [](QMimeData &data) { data.setText("red fox"); }, true, Kind::words, "red fox", {}},
        {"two words without words wanted", [](QMimeData &data) { data.setText("red fox"); }, false, Kind::nothing, {}, {}},
        {"long text is cut to its first 300 characters", [&](QMimeData &data) { data.setText(long500); }, true,
         Kind::words, long500.left(300), {}},
        {"a link on two lines is words", [](QMimeData &data) { data.setText("http://a.example/x\nhttp://b.example/y"); },
         true, Kind::words, "http://a.example/x\nhttp://b.example/y", {}},
        {"an address object that is a web address",
         [](QMimeData &data) { data.setUrls({QUrl("http://pics.example/c.png")}); }, false, Kind::link,
         "http://pics.example/c.png", {}},
        {"an address object of another scheme", [](QMimeData &data) { data.setUrls({QUrl("ftp://pics.example/c.png")}); },
         false, Kind::nothing, {}, {}},
        // An address is no text of its own, even where words are wanted.
        {"an address object of another scheme with words wanted",
         [](QMimeData &data) { data.setUrls({QUrl("ftp://pics.example/c.png")}); }, true, Kind::nothing, {}, {}},
    };
    for (const Case &c : cases) {
        QMimeData data;
        c.fill(data);
        const Clipboard::Thing thing = test::await(Clipboard::read(data, c.words));
        EXPECT_EQ(thing.kind, c.kind) << c.name;
        EXPECT_EQ(thing.text, c.text) << c.name;
        // Checked for every row, not only for pictures: a link, words or nothing must come with no
        // picture bytes. Qt treats a null and an empty `QByteArray` as equal, so either passes for
        // `{}`.
        EXPECT_EQ(thing.picture, c.picture) << c.name;
    }
}

// The same inputs as in the read table, with the answers a drop gives. An upper-case scheme is
// words here and a link there; 500 letters stay 500 here and become 300 there; two addresses on
// two lines are a link here and words there; an address object with the ftp scheme is a link here
// and nothing there.
TEST(Clipboard, DroppedTextAndAddressesFollowTheDropRules)
{
    const QString long500 = QString(500, u'w');
    struct Case {
        const char *name;
        std::function<void(QMimeData &)> fill;
        Kind kind;
        QString text;
    };
    const Case cases[] = {
        {"an upper-case scheme in plain text is words", [](QMimeData &data) { data.setText("HTTPS://pics.example/b.jpg"); },
         Kind::words, "HTTPS://pics.example/b.jpg"},
        {"dropped text keeps all its length", [&](QMimeData &data) { data.setText(long500); }, Kind::words, long500},
        {"text from http with a line feed and no blank is a link",
         [](QMimeData &data) { data.setText("http://a.example/x\nhttp://b.example/y"); }, Kind::link,
         "http://a.example/x\nhttp://b.example/y"},
        {"an address of another scheme is a link all the same",
         [](QMimeData &data) { data.setUrls({QUrl("ftp://pics.example/c.png")}); }, Kind::link, "ftp://pics.example/c.png"},
        {"of three addresses only the first",
         [](QMimeData &data) {
             // The other two addresses are dropped without a sign: a `Thing` carries one text, and
             // it must be the first address alone, not a joined list.
             data.setUrls({QUrl("https://a.example/1.jpg"), QUrl("https://a.example/2.jpg"), QUrl("https://a.example/3.jpg")});
         },
         Kind::link, "https://a.example/1.jpg"},
    };
    for (const Case &c : cases) {
        QMimeData data;
        c.fill(data);
        const Clipboard::Thing thing = Clipboard::load(data);
        EXPECT_EQ(thing.kind, c.kind) << c.name;
        EXPECT_EQ(thing.text, c.text) << c.name;
    }
}

TEST(Clipboard, ADropAnswersOnTheMainThreadAfterItReturns)
{
    QTemporaryDir folder;
    QFile out(folder.filePath("a.png"));
    out.open(QIODevice::WriteOnly);
    out.write(png());
    out.close();
    // One pass with a file and one with plain text. Text needs no file to be read, yet its answer
    // must come late as well, so callers can rely on one order of events.
    for (const bool isFile : {true, false}) {
        QMimeData data;
        if (isFile)
            data.setUrls({QUrl::fromLocalFile(out.fileName())});
        else
            data.setText("owls");
        std::optional<Clipboard::Thing> answer;
        QThread *thread = nullptr;
        // The callback writes to locals of this pass, which is why the pass waits for the answer
        // before it ends.
        Clipboard::load(data, [&](const Clipboard::Thing &thing) {
            answer = thing;
            thread = QThread::currentThread();
        });
        // Checked before the event loop gets a turn: an answer given inside the call would already
        // be set here.
        EXPECT_FALSE(answer) << isFile;
        // `qWaitFor` runs the event loop while it waits, which lets an answer queued for this
        // thread arrive. A plain sleep would block it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
        EXPECT_EQ(answer->kind, isFile ? Kind::picture : Kind::words);
    }
}

// A copied or dropped file is read only when it is a plain file of a picture's size: a pipe
// with no writer, a device that never ends, a folder and a file larger than any picture are
// passed over at once (none of them read), and the picture after them is taken.
TEST(Clipboard, OnlyPlainFilesOfAPicturesSizeAreRead)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath("a.png");
    QFile out(picture);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(png());
    out.close();
    const QString pipe = folder.filePath("pipe.png");
    // Opening a pipe for reading normally blocks until some process opens it for writing, and none
    // does here. A read that opened the path before looking at its type would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString huge = folder.filePath("huge.png");
    QFile sparse(huge);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // A picture's first bytes, then a hole far past the bound: only its size tells it apart.
    sparse.write(png());
    // One byte over the limit is the smallest size that must be refused. `resize` sets the length
    // without the test writing all those bytes.
    ASSERT_TRUE(sparse.resize(Clipboard::kMaxFileBytes + 1));
    sparse.close();

    const struct {
        const char *name;
        QString path;
    } refused[] = {
        {"a pipe that would wait for a writer", pipe},
        {"a device that never ends", QStringLiteral("/dev/zero")},
        {"a folder", folder.path()},
        {"a file larger than any picture", huge},
        {"nothing there", folder.filePath("missing.png")},
    };
    // Each path goes through three checks: alone as a copy, alone as a drop, and ahead of a good
    // picture. The first two must give nothing, the third the picture.
    for (const auto &each : refused) {
        QMimeData alone;
        alone.setUrls({QUrl::fromLocalFile(each.path)});
        EXPECT_EQ(test::await(Clipboard::read(alone, true), 10000).kind, Kind::nothing) << each.name;
        // Dropped, it is the same.
        std::optional<Clipboard::Thing> dropped;
        Clipboard::load(alone, [&](const Clipboard::Thing &thing) { dropped = thing; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return dropped.has_value(); }, 10000)) << each.name;
        EXPECT_EQ(dropped->kind, Kind::nothing) << each.name;

        QMimeData before;
        // The refused path comes first, so the picture is reached only if a refusal skips that one
        // file and the search goes on.
        before.setUrls({QUrl::fromLocalFile(each.path), QUrl::fromLocalFile(picture)});
        const Clipboard::Thing thing = test::await(Clipboard::read(before, true), 10000);
        EXPECT_EQ(thing.kind, Kind::picture) << each.name;
        EXPECT_EQ(thing.picture, png()) << each.name;
    }

    // What the clipboard holds is taken as the read starts: the clipboard may change at once.
    QMimeData copied;
    copied.setUrls({QUrl::fromLocalFile(picture)});
    QCoro::Task<Clipboard::Thing> reading = Clipboard::read(copied, true);
    // Emptied between the start of the task and the wait for it. A read that came back to the mime
    // data later would find no URL left and answer nothing.
    copied.clear();
    // The task is moved because a `QCoro::Task` can't be copied.
    EXPECT_EQ(test::await(std::move(reading)).picture, png());
}
