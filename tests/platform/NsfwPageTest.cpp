// The explicit-content classifier's page over the folder the install step fills: the model
// runs on TensorFlow.js's WebAssembly backend there, and a folder whose WebAssembly files are
// missing or broken still classifies, on another backend, to the same scores.

#include "platform/NsfwPage.h"

#include "support/Await.h"
#include "support/EngineTesting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int kLoadMs = 180'000;
constexpr int kScoreMs = 60'000;

QString installed()
{
    return QStringLiteral(MVI_FIXTURES_DIR "/../../third_party/nsfw");
}

QByteArray png(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Two harmless pictures: a sky over a field, and shapes on paper.
std::vector<QByteArray> pictures()
{
    QImage field(320, 240, QImage::Format_RGB32);
    {
        QPainter painter(&field);
        QLinearGradient sky(0, 0, 0, 150);
        sky.setColorAt(0, QColor(90, 150, 230));
        sky.setColorAt(1, QColor(200, 225, 250));
        painter.fillRect(0, 0, 320, 150, sky);
        painter.fillRect(0, 150, 320, 90, QColor(70, 140, 60));
    }
    QImage shapes(240, 240, QImage::Format_RGB32);
    shapes.fill(QColor(245, 245, 240));
    {
        QPainter painter(&shapes);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 40, 40));
        painter.drawRect(20, 20, 80, 80);
        painter.setBrush(QColor(40, 60, 200));
        painter.drawEllipse(QPointF(170, 170), 50, 50);
    }
    return {png(field), png(shapes)};
}

// Every file of `from`, its folders' too, copied into `to`.
bool copyFolder(const QString &from, const QString &to)
{
    const QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

std::vector<float> scores(NsfwPage &page)
{
    std::vector<float> found;
    for (const QByteArray &picture : pictures()) {
        const std::optional<float> score = test::await(page.score(picture), kScoreMs);
        found.push_back(score.value_or(-1));
    }
    return found;
}

} // namespace

TEST(NsfwPage, TheInstalledFolderRunsTheModelOnWebAssembly)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    for (const QString &file : NsfwPage::kWasmFiles)
        EXPECT_TRUE(QFileInfo(QDir(installed()).filePath(file)).isFile()) << file.toStdString();
    test::useEngineHost();
    NsfwPage page(installed());
    EXPECT_EQ(page.backend(), QString());
    ASSERT_EQ(test::await(page.load(), kLoadMs), QString());
    EXPECT_EQ(page.backend(), NsfwPage::kWasmBackend);
    for (const float score : scores(page)) {
        EXPECT_GE(score, 0.0f);
        EXPECT_LT(score, 0.5f);
    }
}

TEST(NsfwPage, WithoutAWorkingWebAssemblyBackendTheModelRunsOnAnotherToTheSameScores)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    test::useEngineHost();
    NsfwPage fast(installed());
    ASSERT_EQ(test::await(fast.load(), kLoadMs), QString());
    ASSERT_EQ(fast.backend(), NsfwPage::kWasmBackend);
    const std::vector<float> expected = scores(fast);

    const struct {
        const char *name;
        std::function<bool(const QDir &)> change;
    } cases[] = {
        {"the backend's script is missing",
         [](const QDir &dir) { return QFile::remove(dir.filePath(NsfwPage::kWasmFiles.first())); }},
        {"the binaries are not WebAssembly",
         [](const QDir &dir) {
             for (const QString &file : NsfwPage::kWasmFiles.mid(1)) {
                 QFile binary(dir.filePath(file));
                 if (!binary.open(QIODevice::WriteOnly | QIODevice::Truncate) || binary.write("not a module") < 0)
                     return false;
             }
             return true;
         }},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        QTemporaryDir scratch;
        const QString folder = scratch.filePath("nsfw");
        ASSERT_TRUE(copyFolder(installed(), folder));
        ASSERT_TRUE(each.change(QDir(folder)));
        ASSERT_TRUE(NsfwPage::complete(folder));
        NsfwPage page(folder);
        ASSERT_EQ(test::await(page.load(), kLoadMs), QString());
        EXPECT_NE(page.backend(), NsfwPage::kWasmBackend);
        EXPECT_FALSE(page.backend().isEmpty());
        const std::vector<float> found = scores(page);
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], expected[i], 0.01f) << "picture " << i;
    }
}
