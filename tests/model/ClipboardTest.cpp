#include "model/Clipboard.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Kind = Clipboard::Thing::Kind;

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
        std::function<void(QMimeData &)> fill;
        Kind kind;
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
        QMimeData data;
        c.fill(data);
        const Clipboard::Thing thing = Clipboard::load(data);
        EXPECT_EQ(thing.kind, c.kind) << c.name;
        EXPECT_EQ(thing.text, c.text) << c.name;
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
    other.setData("application/x-something", "bytes");
    EXPECT_FALSE(Clipboard::takes(other));
}
