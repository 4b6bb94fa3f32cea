/*
 * Puts together an engine folder for tests from an installed runtime library, the repository's
 * merges file and models written by a Python script. makeEngineDir() looks for the library and the
 * merges file before it starts the script, so a missing one is reported without that wait. The
 * reasons for these failures go to standard error.
 */
#include "support/ClipEngine.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace test {

QString ortLibrary()
{
    return QStringLiteral(MVI_ORT_LIBRARY);
}

QString mergesFile()
{
    // It comes with the repository: a clone needs nothing beside it.
    return QDir::cleanPath(QStringLiteral(MVI_FIXTURES_DIR "/../../third_party/clip/bpe_simple_vocab_16e6.txt.gz"));
}

bool haveMerges()
{
    if (QFile::exists(mergesFile()))
        return true;
    std::fprintf(stderr, "no CLIP merges file at %s: it comes with the repository under third_party/clip\n",
                 qPrintable(mergesFile()));
    return false;
}

bool makeModels(const QString &dir)
{
    QProcess python;
    // Debian's own interpreter: the first python3 on PATH may lack the onnx package.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(MVI_FIXTURES_DIR "/clip/make_models.py"), dir});
    // A Python that can't be started, a run longer than two minutes, a crash and a nonzero exit
    // code all count as failure.
    const bool done = python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit
                      && python.exitCode() == 0;
    if (!done)
        std::fprintf(stderr, "making the test models failed: %s\n", python.readAllStandardError().constData());
    return done;
}

bool makeEngineDir(const QString &dir)
{
    if (!QFile::exists(ortLibrary())) {
        std::fprintf(stderr, "no ONNX Runtime at %s: run scripts/install-deps.sh\n", qPrintable(ortLibrary()));
        return false;
    }
    if (!haveMerges())
        return false;
    QDir().mkpath(dir);
    // The library is linked, the merges file copied. Neither call overwrites, so a folder that
    // already holds one of these names gives false.
    return makeModels(dir) && QFile::link(ortLibrary(), dir + QStringLiteral("/libonnxruntime.so"))
           && QFile::copy(mergesFile(), dir + QStringLiteral("/bpe_simple_vocab_16e6.txt.gz"));
}

} // namespace test
