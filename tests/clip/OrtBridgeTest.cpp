/*
 * Drives the C functions around ONNX Runtime: mvort_load, then mvort_open, mvort_run and
 * mvort_close, with mvort_gunzip standing apart from them. A failed step answers 0, null or -1 and
 * puts a text in the caller's buffer that starts with its stage, such as "session: ". The loaded
 * library is state of the whole process, so tests that need it absent go on only when
 * inFreshProcess() agrees. The fixture loads the runtime and makes the models before each of its
 * tests.
 */
#include "clip/OrtBridge.h"

#include "support/ClipEngine.h"
#include "support/FreshProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The runtime loads once per process and stays loaded: the tests of a failed load and of calls
// before any load need an unloaded bridge, and each runs in a new process unless it is the
// first of its own.

namespace {

// The memory from mvort_gunzip belongs to the caller and is given back with free(), not delete.
struct Freed {
    void operator()(char *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char, Freed>;

// Closes the session when the test ends, also when an ASSERT leaves it early. A unique_ptr skips
// its deleter for null, so a failed open needs no care.
struct Closed {
    void operator()(mvort_model *m) const { mvort_close(m); }
};
using Model = std::unique_ptr<mvort_model, Closed>;

// Expects the load to fail and returns its message. The buffer starts as "untouched", so a failure
// that writes nothing shows up as that word in the caller's comparison.
std::string loadError(const QString &path)
{
    char err[512] = "untouched";
    EXPECT_EQ(mvort_load(path.toLocal8Bit().constData(), err, sizeof err), 0);
    return err;
}

class OrtBridgeRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps gtest from running the test body, so the tests can count
        // on a loaded runtime and on their models.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::makeModels(dir.path()));
        char err[512] = "";
        ASSERT_EQ(mvort_load(test::ortLibrary().toLocal8Bit().constData(), err, sizeof err), 1) << err;
    }

    // Opens a model of the fixture's directory with one thread. A failure gives an empty Model,
    // which is why the tests check it before calling get(); the message is passed on only when
    // asked for.
    Model open(const char *name, std::string *error = nullptr)
    {
        char err[512] = "";
        Model model(mvort_open((dir.path() + u'/' + QLatin1String(name)).toLocal8Bit().constData(), 1, err, sizeof err));
        if (error)
            *error = err;
        return model;
    }

    QTemporaryDir dir;
};

} // namespace

TEST(OrtBridge, loadsTheRealLibraryOnceForTheWholeProcess)
{
    char err[512] = "";
    ASSERT_EQ(mvort_load(test::ortLibrary().toLocal8Bit().constData(), err, sizeof err), 1) << err;
    // Marks the buffer, so the next call proves two things: once loaded, any path answers 1, and
    // success leaves the error text alone.
    std::strcpy(err, "untouched");
    EXPECT_EQ(mvort_load("/nowhere/libonnxruntime.so", err, sizeof err), 1);
    EXPECT_STREQ(err, "untouched");
}

TEST(OrtBridge, aMissingFileIsTheLoadersError)
{
    if (!test::inFreshProcess())
        return;
    const std::string err = loadError(QStringLiteral("/nowhere/libonnxruntime.so"));
    // rfind() with position 0 looks only at the start of the text, so this holds just when the
    // message begins with the prefix.
    EXPECT_EQ(err.rfind("dlopen: ", 0), 0u) << err;
    EXPECT_NE(err.find("/nowhere/libonnxruntime.so"), std::string::npos) << err;
}

TEST(OrtBridge, aFileThatIsNotALibraryIsTheLoadersError)
{
    if (!test::inFreshProcess())
        return;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/libonnxruntime.so");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a shared library\n");
    // Closing flushes the text to disk; the loader reads the file by its path and must find it
    // complete.
    file.close();
    const std::string err = loadError(path);
    EXPECT_EQ(err.rfind("dlopen: ", 0), 0u) << err;
    EXPECT_GT(err.size(), std::strlen("dlopen: ?")) << err;
}

TEST(OrtBridge, aLibraryWithoutTheEntryPointIsRefused)
{
    if (!test::inFreshProcess())
        return;
    // zlib is a real shared library of this process that has no OrtGetApiBase.
    Dl_info where{};
    // dladdr() answers 0 on failure, and otherwise names the file that holds the given address, so
    // no library path has to be fixed here.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&gzopen), &where), 0);
    EXPECT_EQ(loadError(QString::fromLocal8Bit(where.dli_fname)), "api: OrtGetApiBase missing");
}

TEST(OrtBridge, aLibraryThatOffersNoVersion19IsRefusedAndLeavesTheBridgeUnloaded)
{
    if (!test::inFreshProcess())
        return;
    EXPECT_EQ(loadError(QStringLiteral(MVI_FAKE_ORT)), "api: version not offered");
    char err[512] = "";
    // The refused load must leave nothing behind: opening still reports an unloaded runtime, not a
    // session error.
    EXPECT_EQ(mvort_open("/nowhere/model.onnx", 1, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "open: runtime not loaded");
    // A later load starts again and can succeed.
    EXPECT_EQ(mvort_load(test::ortLibrary().toLocal8Bit().constData(), err, sizeof err), 1) << err;
}

TEST(OrtBridge, callsBeforeAnyLoadAnswerWithTheirStage)
{
    if (!test::inFreshProcess())
        return;
    char err[512] = "";
    EXPECT_EQ(mvort_open("/nowhere/model.onnx", 1, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "open: runtime not loaded");
    const float in[1] = {1};
    const std::int64_t shape[1] = {1};
    float out[1] = {};
    // The missing model is reported even though no runtime is loaded either, so that check comes
    // first.
    EXPECT_EQ(mvort_run(nullptr, in, 0, shape, 1, out, 1, err, sizeof err), -1);
    EXPECT_STREQ(err, "run: no model");
    // Closing null must return quietly, with or without a runtime.
    mvort_close(nullptr);
}

TEST(OrtBridge, theErrorBufferIsWrittenOnlyWhenGivenAndCutToItsSize)
{
    if (!test::inFreshProcess())
        return;
    char err[8];
    std::memset(err, 'x', sizeof err);
    // A size of zero and a null buffer each mean that no message is wanted; the call must still
    // answer null.
    EXPECT_EQ(mvort_open("/nowhere/model.onnx", 1, err, 0), nullptr);
    EXPECT_EQ(std::string(err, sizeof err), std::string(sizeof err, 'x'));
    EXPECT_EQ(mvort_open("/nowhere/model.onnx", 1, nullptr, 512), nullptr);
    EXPECT_EQ(mvort_open("/nowhere/model.onnx", 1, err, sizeof err), nullptr);
    // Eight bytes hold seven characters and the closing zero, so "open: runtime not loaded" is cut
    // to "open: r".
    EXPECT_STREQ(err, "open: r");
}

TEST_F(OrtBridgeRun, runsAFloatModel)
{
    const Model model = open("double.onnx");
    ASSERT_TRUE(model);
    const float in[3] = {1.5f, -2.0f, 0.25f};
    const std::int64_t shape[1] = {3};
    float out[3] = {};
    char err[512] = "";
    // The 0 after the input says that it holds floats; 1 would mean 32-bit integers. The answer is
    // the number of output values.
    EXPECT_EQ(mvort_run(model.get(), in, 0, shape, 1, out, 3, err, sizeof err), 3) << err;
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{3.0f, -4.0f, 0.5f}));
}

TEST_F(OrtBridgeRun, runsAnInt32ModelWithTheTextEncodersShape)
{
    const Model model = open("clip_text.onnx");
    ASSERT_TRUE(model);
    std::vector<std::int32_t> ids(2 * 77, 0);
    // The rows differ, 49000 to 49076 and 0 to 228 in steps of three, so swapped or repeated rows
    // would be noticed.
    for (int k = 0; k < 77; ++k) {
        ids[k] = 49000 + k;
        ids[77 + k] = k * 3;
    }
    const std::int64_t shape[2] = {2, 77};
    std::vector<float> out(2 * 512, -1.0f);
    char err[512] = "";
    ASSERT_EQ(mvort_run(model.get(), ids.data(), 1, shape, 2, out.data(), out.size(), err, sizeof err), 1024) << err;
    for (int row = 0; row < 2; ++row) {
        for (int j = 0; j < 512; ++j) {
            // This model returns each row's 77 ids as floats and fills the rest of its 512 values
            // with ones: column 2 of the second row is 6, column 77 is 1.
            const float expected = j < 77 ? float(ids[row * 77 + j]) : 1.0f;
            ASSERT_EQ(out[row * 512 + j], expected) << row << ' ' << j;
        }
    }
}

TEST_F(OrtBridgeRun, anOutputLargerThanTheRoomIsCutAndItsFullCountAnswered)
{
    const Model model = open("wide.onnx");
    ASSERT_TRUE(model);
    const float in[2] = {7.0f, 8.0f};
    const std::int64_t shape[1] = {2};
    // One element more than the bridge is told about; it must keep its -1, or the copy ran past
    // the room given.
    std::vector<float> out(513, -1.0f);
    char err[512] = "";
    // The answer is the full count, 1024, not the 512 copied, so a caller sees a cut output by an
    // answer above its room.
    EXPECT_EQ(mvort_run(model.get(), in, 0, shape, 1, out.data(), 512, err, sizeof err), 1024) << err;
    for (int j = 0; j < 512; ++j)
        ASSERT_EQ(out[j], j % 2 ? 8.0f : 7.0f) << j;
    EXPECT_EQ(out[512], -1.0f);
}

TEST_F(OrtBridgeRun, anOutputOfAnotherTypeIsNotRead)
{
    const Model model = open("bytes.onnx");
    ASSERT_TRUE(model);
    const float in[4] = {1, 2, 3, 4};
    const std::int64_t shape[1] = {4};
    std::vector<float> out(4, -1.0f);
    char err[512] = "";
    EXPECT_EQ(mvort_run(model.get(), in, 0, shape, 1, out.data(), 4, err, sizeof err), -1);
    EXPECT_EQ(std::string(err).rfind("type: ", 0), 0u) << err;
    // A refused output type leaves the caller's buffer as it was.
    EXPECT_EQ(out, std::vector<float>(4, -1.0f));
}

TEST_F(OrtBridgeRun, aRunTheModelRefusesIsTheRunStage)
{
    const Model model = open("clip_text.onnx");
    ASSERT_TRUE(model);
    // Floats where the model takes 32-bit integers.
    std::vector<float> in(77, 1.0f);
    const std::int64_t shape[2] = {1, 77};
    std::vector<float> out(512);
    char err[512] = "";
    // The session opens without complaint; the mismatch of types comes out only when the model
    // runs.
    EXPECT_EQ(mvort_run(model.get(), in.data(), 0, shape, 2, out.data(), out.size(), err, sizeof err), -1);
    EXPECT_EQ(std::string(err).rfind("run: ", 0), 0u) << err;
    EXPECT_GT(std::strlen(err), std::strlen("run: ?")) << err;
}

TEST_F(OrtBridgeRun, aShapeTheRuntimeCannotWrapIsTheInputStage)
{
    const Model model = open("double.onnx");
    ASSERT_TRUE(model);
    const float in[1] = {1};
    // A negative dimension fails while the input is being wrapped, before any run, hence the
    // "input: " stage.
    const std::int64_t shape[1] = {-1};
    float out[1] = {-1};
    char err[512] = "";
    EXPECT_EQ(mvort_run(model.get(), in, 0, shape, 1, out, 1, err, sizeof err), -1);
    EXPECT_EQ(std::string(err).rfind("input: ", 0), 0u) << err;
    EXPECT_EQ(out[0], -1.0f);
}

TEST_F(OrtBridgeRun, aMissingModelIsTheSessionStage)
{
    std::string err;
    // SetUp has loaded the runtime, so the error comes from creating the session and not from the
    // "runtime not loaded" check.
    EXPECT_FALSE(open("missing.onnx", &err));
    EXPECT_EQ(err.rfind("session: ", 0), 0u) << err;
}

TEST_F(OrtBridgeRun, anyThreadCountOpensASession)
{
    // Zero and negative counts are no error: the open must succeed for them too.
    for (const int threads : {0, 1, -4, 2}) {
        char err[512] = "";
        const Model model(mvort_open((dir.path() + QStringLiteral("/double.onnx")).toLocal8Bit().constData(), threads,
                                     err, sizeof err));
        EXPECT_TRUE(model) << threads << ' ' << err;
    }
}

namespace {

// Writes the content as a gzip file at the fastest level and returns it for comparison. It goes in
// pieces of at most 1 MiB, as gzwrite() takes an unsigned length and answers with an int.
std::string gzipped(const QString &path, const std::string &content)
{
    gzFile file = gzopen(path.toLocal8Bit().constData(), "wb1");
    EXPECT_NE(file, nullptr);
    std::size_t at = 0;
    while (at < content.size()) {
        const unsigned piece = unsigned(std::min<std::size_t>(content.size() - at, 1 << 20));
        EXPECT_EQ(gzwrite(file, content.data() + at, piece), int(piece));
        at += piece;
    }
    // The file is complete only after gzclose(), which writes out what zlib still holds.
    gzclose(file);
    return content;
}

// Each byte follows from its position, so lost or misplaced data shows. Index 1 gives 'h'; the
// second term shifts the letters every 4096 bytes, so index 4096 gives 'v' and the 26-letter cycle
// is broken.
std::string pattern(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = char('a' + (i * 7 + i / 4096) % 26);
    return content;
}

} // namespace

TEST(OrtBridgeGunzip, readsWholeFilesUpToTheBound)
{
    QTemporaryDir dir;
    const std::size_t MiB = std::size_t(1) << 20;
    // Empty, one piece, two doublings, and exactly the bound.
    for (const std::size_t size : {std::size_t(0), std::size_t(1000), 10 * MiB, kGunzipLimit}) {
        const QString path = dir.path() + QStringLiteral("/f%1.gz").arg(size);
        const std::string content = gzipped(path, pattern(size));
        // A marker value, so that a length of 0 for the empty file is seen to have been written.
        std::size_t length = 12345;
        const Buffer read(mvort_gunzip(path.toLocal8Bit().constData(), &length));
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(length, size);
        // A zero follows the data, so the buffer is one byte longer than the length. An empty file
        // gives such a buffer too, and not null, which is kept for failure.
        EXPECT_EQ(read.get()[size], '\0');
        EXPECT_TRUE(std::memcmp(read.get(), content.data(), size) == 0) << size;
    }
}

TEST(OrtBridgeGunzip, refusesToInflatePastTheBound)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/big.gz");
    // One byte past the bound is enough: the result is null, not a shortened text, and the length
    // isn't written.
    gzipped(path, pattern(kGunzipLimit + 1));
    std::size_t length = 12345;
    EXPECT_EQ(mvort_gunzip(path.toLocal8Bit().constData(), &length), nullptr);
    EXPECT_EQ(length, 12345u);
}

TEST(OrtBridgeGunzip, aMissingFileGivesNothing)
{
    EXPECT_EQ(mvort_gunzip("/nowhere/file.gz", nullptr), nullptr);
}

TEST(OrtBridgeGunzip, readsTheRealMergesFile)
{
    std::size_t length = 0;
    const Buffer read(mvort_gunzip(test::mergesFile().toLocal8Bit().constData(), &length));
    ASSERT_TRUE(read);
    EXPECT_GT(length, 3000000u);
    EXPECT_LT(length, 4000000u);
    // Equal only if the text holds no zero byte of its own, so it may be read as a C string.
    EXPECT_EQ(std::strlen(read.get()), length);
    EXPECT_NE(std::string(read.get(), 64).find("#version"), std::string::npos);
}
