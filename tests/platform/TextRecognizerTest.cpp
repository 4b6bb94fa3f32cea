/*
 * Draws words into pictures in memory and checks that the recognizer reads the same lines back. A
 * recognizer is made, given its languages, then handed a picture; its optional result tells a
 * picture without text, an empty list, from a reading that couldn't be done, no value. The tests
 * depend on an installed Tesseract with English and Arabic, and on the DejaVu Sans font for the
 * drawn words.
 */
#include "local/GeneratedPictures.h"
#include "local/LocalAnalyzer.h"
#include "platform/TesseractLibrary.h"
#include "platform/TextRecognizer.h"

#include <QFont>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
// Dark words on a light picture of thumbnail size, as a photographed sign or a screenshot.
QImage words(const QStringList &lines, QSize size = QSize(512, 320))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(245, 242, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(34);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 30));
    // y is the baseline of the text. Lines fall at 70, 140, 210 and 280, so the default height of
    // 320 has room for four; a fifth at 350 would be cut off.
    int y = 70;
    for (const QString &line : lines) {
        painter.drawText(30, y, line);
        y += 70;
    }
    return image;
}
} // namespace

TEST(TextRecognizer, SupportsEnglishAndArabic)
{
    const QStringList languages = TextRecognizer::make()->supportedLanguages();
    EXPECT_TRUE(languages.contains(QStringLiteral("en-US"))) << languages.join(u' ').toStdString();
    EXPECT_TRUE(languages.contains(QStringLiteral("ar-SA"))) << languages.join(u' ').toStdString();
}

TEST(TextRecognizer, ReadsRenderedEnglishWordsLineByLine)
{
    auto recognizer = TextRecognizer::make();
    // Arabic is also switched on, and listed first, so English has to be read correctly with both
    // languages in play.
    recognizer->setLanguages({QStringLiteral("ar-SA"), QStringLiteral("en-US")});
    const auto lines = recognizer->recognize(words({"Summer Holiday", "Mountain Lake", "Picture Search"}));
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, QStringList({"Summer Holiday", "Mountain Lake", "Picture Search"}));
}

TEST(TextRecognizer, ReadsArabicWords)
{
    auto recognizer = TextRecognizer::make();
    recognizer->setLanguages({QStringLiteral("ar-SA"), QStringLiteral("en-US")});
    QImage image(QSize(512, 200), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the picture is handed to the recognizer.
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(40);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("مرحبا بالعالم"));
    }
    const auto lines = recognizer->recognize(image);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, QStringList({QString::fromUtf8("مرحبا بالعالم")}));
}

TEST(TextRecognizer, FindsNoTextInPicturesWithoutAny)
{
    auto recognizer = TextRecognizer::make();
    recognizer->setLanguages({QStringLiteral("ar-SA"), QStringLiteral("en-US")});
    QImage plain(400, 300, QImage::Format_RGB32);
    plain.fill(QColor(60, 120, 200));
    // A flat colour and generated scenes: shapes and edges must not be taken for letters.
    const QList<QImage> pictures = {plain, test::scene(1, {512, 384}), test::scene(2, {512, 384}), test::scene(3, {512, 384})};
    for (const QImage &picture : pictures) {
        const auto lines = recognizer->recognize(picture);
        // Finding no text is a success with an empty list, not a missing value.
        ASSERT_TRUE(lines);
        EXPECT_TRUE(lines->isEmpty()) << lines->join(u'|').toStdString();
    }
}

TEST(TextRecognizer, LookStoresTheTextLowerCasedOnlyWhenAsked)
{
    const QImage picture = words({"Summer Holiday", "Mountain Lake"});
    // The lines are joined by single spaces into one lower-case string. When text isn't asked for,
    // it stays empty although the picture has some.
    EXPECT_EQ(LocalAnalyzer::look(picture, true).text, QStringLiteral("summer holiday mountain lake"));
    EXPECT_EQ(LocalAnalyzer::look(picture, false).text, QString());
}

TEST(TextRecognizer, IsUnavailableWithoutTheLibrary)
{
    struct Case {
        const char *what;
        QByteArray name;
    };
    // A library that opens but holds none of the functions stands for a broken install.
    for (const Case &c : {Case{"missing", "libtesseract.so.0"}, Case{"the wrong library", "libz.so.1"}}) {
        SCOPED_TRACE(c.what);
        // The names are replaced for the whole process, so they must be set before the recognizer
        // is made and put back afterwards.
        LibraryInUse<TesseractLibrary>::useNamesForTests(TesseractLibrary::Names{c.name});
        EXPECT_FALSE(TesseractLibrary::get().isLoaded());
        // It keeps the library it was made with.
        auto recognizer = TextRecognizer::make();
        // The usual names return before the recognizer is used. If it looked the library up again
        // at each call, it would now find the working one and the checks below would fail.
        LibraryInUse<TesseractLibrary>::useNamesForTests(std::nullopt);
        EXPECT_TRUE(recognizer->supportedLanguages().isEmpty());
        recognizer->setLanguages({QStringLiteral("en-US")});
        EXPECT_FALSE(recognizer->recognize(words({"Summer Holiday"})));
    }
    // A recognizer made with the library present reads the same picture.
    const auto lines = TextRecognizer::make()->recognize(words({"Summer Holiday"}));
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, QStringList({"Summer Holiday"}));
}
