/*
 * Checks the "--clip" mode in two ways: by running the whole application on small made-up folders,
 * and by calling the parts behind EngineTestDelegate directly. The fixture only fixes the paths;
 * each test fills in the engine folder, pictures and lists it needs, starts the application with
 * arguments(), then compares the printed lines, the exit code and the JSON read by written(). The
 * expected numbers are worked out here in the same float arithmetic, because vectors and scores
 * are compared exactly.
 */
#include "diagnostics/EngineTestDelegate.h"

#include "clip/Clip.h"
#include "diagnostics/AppRun.h"
#include "support/ClipEngine.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

const QString kRefusal = QStringLiteral("these tests run only in a test copy (MVI_HOME)");
const QString kUsage =
    QStringLiteral("usage: --clip <engine dir> <pictures dir> <out.json> <words.txt> <phrases.txt>");

// Scales a colour byte to 0..1, then shifts and divides it as the model's input is expected to be.
// A byte of 30 becomes 0.1176, and (0.1176 - 0.4815) / 0.2686 is about -1.354. The steps stay in
// float, since the results are compared for equality.
float normalisedRed(int byte)
{
    return (float(byte) / 255.0f - 0.48145467f) / 0.26862955f;
}

// A failed assertion here leaves only this helper; the calling test goes on with the failure
// recorded. The file is closed, and so flushed, when the helper returns, before the application
// can read it.
void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The suffix of the path picks the format, and quality 100 keeps a JPEG's colour close to the one
// asked for, though not always equal to it.
void solid(const QString &path, QColor colour)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(path, nullptr, 100));
}

// JSON holds doubles, so each number is narrowed to float again before comparing. A value that is
// not an array gives an empty vector, which then fails against 512 expected values.
std::vector<float> floats(const QJsonValue &value)
{
    std::vector<float> all;
    for (const QJsonValue &number : value.toArray())
        all.push_back(float(number.toDouble()));
    return all;
}

// The pattern must cover the whole line, so extra text before or after it is a mismatch.
bool matches(const QString &pattern, const QString &line)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(line).hasMatch();
}

class ClipModeTest : public ::testing::Test
{
protected:
    // The engine folder is left unmade on purpose: one test fills it with a tiny engine, another
    // makes it empty. Only the pictures folder is needed by both.
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        engine = work.filePath(QStringLiteral("engine"));
        pictures = work.filePath(QStringLiteral("pictures"));
        out = work.filePath(QStringLiteral("out.json"));
        words = work.filePath(QStringLiteral("words.txt"));
        phrases = work.filePath(QStringLiteral("phrases.txt"));
        ASSERT_TRUE(QDir().mkpath(pictures));
    }

    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. A missing or
    // unreadable file ends up as an empty object.
    QJsonObject written() const
    {
        QFile file(out);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The order is that of the usage line; tests that swap the mode replace the first entry.
    [[nodiscard]] QStringList arguments() const { return {QStringLiteral("--clip"), engine, pictures, out, words, phrases}; }

    // Owns the folder that the paths below point into, and deletes it with the fixture.
    QTemporaryDir work;
    QString engine, pictures, out, words, phrases;
};

} // namespace

TEST_F(ClipModeTest, measuresPicturesWordsAndPhrases)
{
    ASSERT_TRUE(test::makeEngineDir(engine));
    solid(pictures + QStringLiteral("/b.jpg"), QColor(200, 40, 40));
    solid(pictures + QStringLiteral("/a.png"), QColor(30, 90, 200));
    // A valid picture, so its absence from the results can only come from its hidden name.
    solid(pictures + QStringLiteral("/.hidden.png"), Qt::white);
    // This one is listed like the pictures but cannot be read as one, which gives the FAIL line
    // expected below.
    write(pictures + QStringLiteral("/notes.txt"), "not a picture");
    // Thirty letters, longer than the 22 columns a word gets in the printed lines, while the JSON
    // must keep the word whole.
    const QString longWord = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcd");
    // Blank lines are to be skipped and the repeated "cat" kept, so five lines make three words.
    write(words, "cat\n\n" + longWord.toUtf8() + "\n\ncat\n");
    write(phrases, "a photo of a cat\nA  Dog\n");

    const test::AppRun run = test::runApp(arguments());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();

    // The expected vectors: the tiny image model hands back the first 512 red input values.
    const int redA = 30;
    // JPEG may shift the colour slightly, so the red is read back from the saved file. PNG is
    // lossless, and the 30 painted above can be used as it is.
    const int redB = QImage(pictures + QStringLiteral("/b.jpg")).pixelColor(20, 15).red();
    const QJsonObject json = written();
    // QJsonObject gives its keys sorted, so this and the key lists below do not depend on the
    // order of writing.
    EXPECT_EQ(json.keys(), QStringList({"queries", "scores", "tokens", "vectors"}));
    const QJsonObject vectors = json.value(QStringLiteral("vectors")).toObject();
    EXPECT_EQ(vectors.keys(), QStringList({"a.png", "b.jpg"}));
    // A picture of one colour has the same red at every point, hence 512 equal values.
    EXPECT_EQ(floats(vectors.value(QStringLiteral("a.png"))), std::vector<float>(512, normalisedRed(redA)));
    EXPECT_EQ(floats(vectors.value(QStringLiteral("b.jpg"))), std::vector<float>(512, normalisedRed(redB)));

    // The query vectors are the encoders' own; the scores are their dot products.
    Clip clip(engine);
    const QJsonObject queries = json.value(QStringLiteral("queries")).toObject();
    EXPECT_EQ(queries.keys(), QStringList({longWord, "cat"}));
    const QJsonObject scores = json.value(QStringLiteral("scores")).toObject();
    QStringList expectedLines = {QStringLiteral("FAIL picture notes.txt")};
    for (const QString &word : {QStringLiteral("cat"), longWord}) {
        const std::vector<float> query = *clip.query(word);
        EXPECT_EQ(floats(queries.value(word)), query) << word.toStdString();
        float a = 0, b = 0;
        // The sums run in float and in index order: doubles or another order could round
        // differently and break the exact comparison below.
        for (int j = 0; j < 512; ++j) {
            a += query[j] * normalisedRed(redA);
            b += query[j] * normalisedRed(redB);
        }
        const QJsonObject wordScores = scores.value(word).toObject();
        EXPECT_EQ(wordScores.keys(), QStringList({"a.png", "b.jpg"}));
        EXPECT_EQ(float(wordScores.value(QStringLiteral("a.png")).toDouble()), a);
        EXPECT_EQ(float(wordScores.value(QStringLiteral("b.jpg")).toDouble()), b);
        // The higher score is printed first, and names appear without their suffix.
        const QString first = a > b ? QStringLiteral("a") : QStringLiteral("b");
        const QString second = a > b ? QStringLiteral("b") : QStringLiteral("a");
        // The word is cut to 22 characters and then padded to 22, so the scores start in the same
        // column for "cat" and for the long word.
        expectedLines.append(word.left(22).leftJustified(22) + u' ' + first
                             + QString::asprintf(":%+.3f", double(std::max(a, b))) + QStringLiteral("  ") + second
                             + QString::asprintf(":%+.3f", double(std::min(a, b))));
    }

    const QJsonObject tokens = json.value(QStringLiteral("tokens")).toObject();
    // The phrase stays the key exactly as written, with its capitals and its double space.
    EXPECT_EQ(tokens.keys(), QStringList({"A  Dog", "a photo of a cat"}));
    // Seven values, filled up with 70 zeros to the fixed length of 77.
    QJsonArray cat = {49406, 320, 1125, 539, 320, 2368, 49407};
    while (cat.size() < 77)
        cat.append(0);
    EXPECT_EQ(tokens.value(QStringLiteral("a photo of a cat")).toArray(), cat);

    const QStringList lines = run.lines();
    // One failed picture, the picture total, three word lines and the word total make six.
    ASSERT_EQ(lines.size(), 6) << run.out.toStdString();
    EXPECT_EQ(lines[0], expectedLines[0]);
    EXPECT_TRUE(matches(QStringLiteral("pictures: 2 in \\d+\\.\\d\\d s \\(first includes starting the model\\)"), lines[1]))
        << lines[1].toStdString();
    // "cat" twice in the list: measured twice, one entry in the tables.
    EXPECT_EQ(lines[2], expectedLines[1]);
    EXPECT_EQ(lines[3], expectedLines[2]);
    EXPECT_EQ(lines[4], expectedLines[1]);
    EXPECT_TRUE(matches(QStringLiteral("words: 3 in \\d+\\.\\d\\d s \\(first includes starting the model\\)"), lines[5]))
        << lines[5].toStdString();
}

TEST_F(ClipModeTest, anEngineFolderThatCannotRunFailsEveryPictureAndWord)
{
    // The folder exists but is empty, so it holds no engine to start.
    ASSERT_TRUE(QDir().mkpath(engine));
    solid(pictures + QStringLiteral("/a.png"), Qt::red);
    write(words, "cat\n");
    write(phrases, "a photo of a cat\n");
    const test::AppRun run = test::runApp(arguments());
    ASSERT_TRUE(run.finished);
    // Failures of single pictures and words do not change the exit code; they show only in the
    // lines.
    EXPECT_EQ(run.code, 0);
    const QStringList lines = run.lines();
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    // The two totals count differently: the failed picture is left out of "pictures: 0", while the
    // failed word is still counted in "words: 1".
    EXPECT_EQ(lines[0], QStringLiteral("FAIL picture a.png"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("pictures: 0 in ")));
    EXPECT_EQ(lines[2], QStringLiteral("FAIL words cat"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("words: 1 in ")));
    // The log echo is off: the encoders' lines stay in the log.
    EXPECT_FALSE(run.err.contains(QStringLiteral("photo search: ")));
    const QJsonObject json = written();
    for (const char *key : {"vectors", "scores", "queries", "tokens"})
        EXPECT_EQ(json.value(QLatin1String(key)).toObject(), QJsonObject()) << key;
}

TEST_F(ClipModeTest, fewerThanFiveArgumentsIsAUsageError)
{
    // Four paths after the switch, with the phrases file left out. The mode must stop before it
    // creates the output file.
    const test::AppRun run = test::runApp({QStringLiteral("--clip"), engine, pictures, out, words});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.lines(), QStringList{kUsage});
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ClipModeTest, everyEngineSwitchRefusesOutsideATestHome)
{
    // Built from the system environment rather than with test::appEnvironment, which would set the
    // very variable that has to be missing here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("MVI_HOME"));
    // Nothing may reach the real home of whoever runs the tests.
    environment.insert(QStringLiteral("HOME"), work.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), work.filePath(QStringLiteral("cache")));
    for (const QString &mode : {QStringLiteral("--clip"), QStringLiteral("--engine"), QStringLiteral("--draw-engines"),
                                QStringLiteral("--draw-home")}) {
        QStringList arguments = this->arguments();
        // The other modes get the same paths, whatever they would make of them: the refusal must
        // come before any usage line.
        arguments[0] = mode;
        const test::AppRun run = test::runAppWith(environment, arguments);
        ASSERT_TRUE(run.finished) << mode.toStdString();
        EXPECT_EQ(run.code, 2) << mode.toStdString();
        EXPECT_EQ(run.lines(), QStringList{kRefusal}) << mode.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}

TEST(ClipModeParts, wordLinesArePaddedOrCutAndCarrySignedScores)
{
    using D = EngineTestDelegate;
    // "cat" is padded to 22 characters and followed by one space. Only the last suffix is cut, so
    // "b.c.jpg" becomes "b.c", and a positive score carries its plus sign.
    EXPECT_EQ(D::wordLine(QStringLiteral("cat"), {{QStringLiteral("a.png"), 0.25f}, {QStringLiteral("b.c.jpg"), -0.031f}}),
              QStringLiteral("cat                    a:+0.250  b.c:-0.031"));
    EXPECT_EQ(D::wordLine(QStringLiteral("abcdefghijklmnopqrstuvwxyzabcd"), {{QStringLiteral("noext"), 1.0f}}),
              QStringLiteral("abcdefghijklmnopqrstuv noext:+1.000"));
    // Without scores the padded word and the separating space remain.
    EXPECT_EQ(D::wordLine(QStringLiteral("dog"), {}), QStringLiteral("dog                    "));
}

// Every ordering comparison with NaN is false, so sorting by a plain "greater than" would lack the
// consistent order std::sort requires. These cases put NaN in different places to check that it
// ranks below every number, even minus infinity.
TEST(ClipModeParts, theBestPicturesComeHighestFirstAndAScoreThatIsNoNumberLast)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Scores = QList<QPair<QString, float>>;
    // Each row holds the scores in the order given and the names expected from the top three.
    const struct {
        const char *what;
        Scores scored;
        QStringList best;
    } cases[] = {
        {"in order already", {{"a", 0.9f}, {"b", 0.5f}, {"c", 0.1f}, {"d", -0.2f}}, {"a", "b", "c"}},
        {"reversed", {{"d", -0.2f}, {"c", 0.1f}, {"b", 0.5f}, {"a", 0.9f}}, {"a", "b", "c"}},
        {"no number first", {{"n", nan}, {"c", 0.1f}, {"a", 0.9f}}, {"a", "c", "n"}},
        {"no number between", {{"c", 0.1f}, {"n", nan}, {"a", 0.9f}, {"b", 0.5f}}, {"a", "b", "c"}},
        {"infinities", {{"n", nan}, {"low", -inf}, {"high", inf}, {"a", 0.9f}}, {"high", "a", "low"}},
        {"fewer than three", {{"n", nan}, {"a", 0.2f}}, {"a", "n"}},
        {"none", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList names;
        for (const auto &[name, score] : EngineTestDelegate::best(c.scored, 3))
            names << name;
        EXPECT_EQ(names, c.best);
    }
    // Many pictures that score no number sort without harm and never come before a number.
    Scores many;
    // Every third score is NaN, from 0 up to 198. That takes 198 out of the running, so the best
    // three are 199, 197 and 196.
    for (int i = 0; i < 200; ++i)
        many.append({QString::number(i), i % 3 == 0 ? nan : float(i)});
    const Scores top = EngineTestDelegate::best(many, 3);
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0].second, 199.0f);
    EXPECT_EQ(top[1].second, 197.0f);
    EXPECT_EQ(top[2].second, 196.0f);
}

TEST(ClipModeParts, picturesAreListedHiddenOnesDroppedInScalarOrder)
{
    QTemporaryDir dir;
    // Opening for writing creates empty files, which is enough since only names are listed.
    // "B.png" comes before "a.png" because capitals have the smaller code points.
    for (const char *name : {"b.jpg", "a.png", ".hidden.png", "\xef\xbd\x81.png", "\xf0\x9f\x90\xb1.png", "B.png"})
        QFile(dir.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    // U+FF41 sorts before U+1F431 by scalar value, though its UTF-16 unit is the larger one.
    EXPECT_EQ(EngineTestDelegate::pictureNames(dir.path()),
              QStringList({"B.png", "a.png", "b.jpg", QString::fromUtf8("\xef\xbd\x81.png"),
                           QString::fromUtf8("\xf0\x9f\x90\xb1.png")}));
}
