/*
 * Pins down how text becomes a row of 77 ids, first with the real merges file and then with small
 * gzip files written on the spot. The RealMerges tests share one tokenizer for the whole suite, so
 * the word cache it fills is carried from test to test. The ClipTokenizer tests write their own
 * merges to a temporary folder and check which lines count, how many are needed and how ids follow
 * from a line's position.
 */
#include "clip/ClipTokenizer.h"

#include "support/ClipEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Pads the expected ids with zeros to the full row: three ids become those three and 74 zeros.
std::vector<std::int32_t> ids(std::initializer_list<std::int32_t> start)
{
    std::vector<std::int32_t> all(start);
    all.resize(77, 0);
    return all;
}

class RealMerges : public ::testing::Test
{
protected:
    // The raw pointer takes over ownership from the unique_ptr, so TearDownTestSuite has to delete
    // it.
    static void SetUpTestSuite() { tokenizer = ClipTokenizer::fromGz(test::mergesFile()).release(); }
    static void TearDownTestSuite()
    {
        delete tokenizer;
        tokenizer = nullptr;
    }
    // A fatal failure here keeps the test body from running, so the bodies may use the pointer
    // without a null check.
    void SetUp() override { ASSERT_NE(tokenizer, nullptr) << "no merges at " << qPrintable(test::mergesFile()); }

    static ClipTokenizer *tokenizer;
};

ClipTokenizer *RealMerges::tokenizer = nullptr;

// A merges file of our own: a header line and then `lines`.
QString mergesFile(const QTemporaryDir &dir, const std::vector<std::string> &lines)
{
    // The name is fixed, so a second call with the same folder replaces the earlier file.
    const QString path = dir.path() + QStringLiteral("/merges.txt.gz");
    gzFile file = gzopen(path.toLocal8Bit().constData(), "wb1");
    std::string text = "#version: 0.2\n";
    for (const std::string &line : lines)
        text += line + '\n';
    gzwrite(file, text.data(), unsigned(text.size()));
    // Closing writes out what zlib still buffers; before that the file can't be read back whole.
    gzclose(file);
    return path;
}

} // namespace

// A clone of the repository alone has everything the tests read: the merges file comes with
// it, unchanged, rather than from a folder beside it.
TEST(ClipMergesFile, comesWithTheRepositoryUnchanged)
{
    // The slash at the end keeps a sibling folder whose name merely begins with the repository's
    // name from passing as inside it.
    const QString inside = QFileInfo(QStringLiteral(MVI_SOURCE_DIR)).canonicalFilePath() + u'/';
    const QFileInfo merges(test::mergesFile());
    ASSERT_TRUE(merges.exists()) << "no merges at " << qPrintable(test::mergesFile());
    EXPECT_TRUE(merges.canonicalFilePath().startsWith(inside)) << qPrintable(merges.canonicalFilePath());
    EXPECT_TRUE(QFileInfo::exists(merges.dir().filePath(QStringLiteral("LICENSE"))));
    QFile file(merges.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The digest is of the compressed bytes, so even packing the same text again would fail here.
    EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex(),
              "924691ac288e54409236115652ad4aa250f48203de50a9e4722a6ecd48d6804a");
}

TEST_F(RealMerges, aPhotoOfACat)
{
    EXPECT_EQ(tokenizer->tokens(QStringLiteral("a photo of a cat")), ids({49406, 320, 1125, 539, 320, 2368, 49407}));
}

TEST_F(RealMerges, theVocabularyHasItsFullSize)
{
    // The marks come after 512 single pieces and the merges: 49406 - 512 = 48894 merges.
    EXPECT_EQ(tokenizer->id(QStringLiteral("<start_of_text>")), 49406);
    EXPECT_EQ(tokenizer->id(QStringLiteral("<end_of_text>")), 49407);
    // A single letter is one piece: the letter and the end-of-word mark.
    EXPECT_EQ(tokenizer->id(QStringLiteral("a</w>")), 320);
    EXPECT_EQ(tokenizer->tokens(QStringLiteral("a")), ids({49406, 320, 49407}));
}

TEST_F(RealMerges, textsThatReadAlike)
{
    struct Case {
        const char *text;
        const char *same;
    };
    // "&amp;lt;" takes two rounds of decoding, to "&lt;" and then "<". The last literals are split
    // before "dog" because d is a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {"", "   "},
        {" \n\t ", ""},
        {"A  Dog", "a dog"},
        {"a\t\ndog ", "a dog"},
        {"&amp;lt;", "<"},
        {"&quot;x&quot; &#39;s &gt;", "\"x\" 's >"},
        {"CAT", "cat"},
        // No-break and ideographic spaces are white space too.
        {"a\xc2\xa0" "dog", "a dog"},
        {"a\xe3\x80\x80" "dog", "a dog"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tokenizer->tokens(QString::fromUtf8(c.text)), tokenizer->tokens(QString::fromUtf8(c.same)))
            << c.text;
    }
    EXPECT_EQ(tokenizer->tokens(QString()), ids({49406, 49407}));
}

// 90 times "cat" and one "dog" are 91 ids; the first 75 stay, and the last place still goes to the
// end mark.
TEST_F(RealMerges, moreThan75IdsKeepTheFirst75)
{
    QString text;
    for (int i = 0; i < 90; ++i)
        text += QStringLiteral("cat ");
    const std::vector<std::int32_t> got = tokenizer->tokens(text + QStringLiteral("dog"));
    ASSERT_EQ(got.size(), 77u);
    EXPECT_EQ(got.front(), 49406);
    for (int i = 1; i <= 75; ++i)
        EXPECT_EQ(got[i], 2368) << i;
    EXPECT_EQ(got.back(), 49407);
}

TEST_F(RealMerges, otherScriptsAndPunctuationStillGiveIds)
{
    const std::vector<std::int32_t> got = tokenizer->tokens(QStringLiteral("قطة, 42!"));
    EXPECT_EQ(got.front(), 49406);
    // The start mark sits at index 0, so the end mark's index less one is the number of ids
    // between them.
    const auto end = std::find(got.begin(), got.end(), 49407);
    ASSERT_NE(end, got.end());
    // Arabic letters fall back to byte pieces, ',' '4' '2' '!' are pieces of their own.
    EXPECT_GE(end - got.begin() - 1, 5);
}

TEST_F(RealMerges, theCacheIsEmptiedAfter4097Words)
{
    int made = 0;
    // Writes n in base 26, lowest digit first: 0 is "aaa", 1 is "baa", 26 is "aba". Numbers below
    // 17576 give different words.
    const auto word = [](int n) {
        QString w;
        for (int i = 0; i < 3; ++i, n /= 26)
            w += QChar(u'a' + n % 26);
        return w;
    };
    const qsizetype before = tokenizer->cacheSize();
    // Runs until the size is reached, not for a fixed count, because a word already in the shared
    // cache adds nothing.
    for (; tokenizer->cacheSize() < 4097; ++made)
        (void)tokenizer->tokens(word(made));
    EXPECT_GE(made, 4097 - before);
    (void)tokenizer->tokens(word(made - 1)); // a word it holds: nothing changes
    EXPECT_EQ(tokenizer->cacheSize(), 4097);
    (void)tokenizer->tokens(word(made));
    // The new word finds the cache full, so the cache is emptied and then holds that word alone.
    EXPECT_EQ(tokenizer->cacheSize(), 1);
}

TEST(ClipTokenizer, aMissingOrDamagedFileGivesNoTokenizer)
{
    QTemporaryDir dir;
    EXPECT_EQ(ClipTokenizer::fromGz(dir.path() + QStringLiteral("/missing.gz")), nullptr);
    EXPECT_EQ(ClipTokenizer::fromGz(mergesFile(dir, {"a b", "c d"})), nullptr);
}

TEST(ClipTokenizer, fortyThousandMergesAreTooFewAndOneMoreIsEnough)
{
    QTemporaryDir dir;
    std::vector<std::string> lines(40000, "a b");
    EXPECT_EQ(ClipTokenizer::fromGz(mergesFile(dir, lines)), nullptr);

    // A line of three pieces and one of two pieces two blanks apart are skipped; two pieces
    // with a blank after them are a merge.
    lines.insert(lines.begin(), {"x y z", "q  r", "h i</w> "});
    const std::unique_ptr<ClipTokenizer> tokenizer = ClipTokenizer::fromGz(mergesFile(dir, lines));
    ASSERT_NE(tokenizer, nullptr);
    EXPECT_EQ(tokenizer->id(QStringLiteral("hi</w>")), 512);
    // The 40000 equal lines each take an id, and of the three added lines only one counts, so the
    // start mark is 40513.
    EXPECT_EQ(tokenizer->id(QStringLiteral("<start_of_text>")), 256 + 256 + 40001);
    EXPECT_FALSE(tokenizer->id(QStringLiteral("xy")).has_value());
    EXPECT_FALSE(tokenizer->id(QStringLiteral("qr")).has_value());
    // The row still carries 49406 and 49407, although this smaller vocabulary numbers its own
    // start mark 40513.
    EXPECT_EQ(tokenizer->tokens(QStringLiteral("hi")), ids({49406, 512, 49407}));
    // "q r</w>" has no merge: two byte pieces.
    const std::vector<std::int32_t> qr = tokenizer->tokens(QStringLiteral("qr"));
    EXPECT_EQ(qr[0], 49406);
    EXPECT_EQ(qr[3], 49407);
}

// "h i</w>" is the 48895th line and gets no id, so the end mark stays at 512 + 48894 + 1 = 49407.
TEST(ClipTokenizer, mergesAfterThe48894thAreIgnored)
{
    QTemporaryDir dir;
    std::vector<std::string> lines(48894, "a b");
    lines.push_back("h i</w>");
    const std::unique_ptr<ClipTokenizer> tokenizer = ClipTokenizer::fromGz(mergesFile(dir, lines));
    ASSERT_NE(tokenizer, nullptr);
    EXPECT_FALSE(tokenizer->id(QStringLiteral("hi</w>")).has_value());
    EXPECT_EQ(tokenizer->id(QStringLiteral("<end_of_text>")), 49407);
    // The end mark at index 3 shows that "hi" stayed two pieces.
    EXPECT_EQ(tokenizer->tokens(QStringLiteral("hi"))[3], 49407);
}
