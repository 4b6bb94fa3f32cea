/*
 * Hands problem texts to a replaceable sink; with none set they are dropped.
 */
#include "platform/formats/PictureProblems.h"

#include <atomic>

namespace {
std::atomic<PictureProblems::Sink> g_sink{nullptr};
} // namespace

void PictureProblems::setSink(Sink sink)
{
    g_sink.store(sink);
}

void PictureProblems::report(const QString &problem)
{
    // The text lives only for the call, so a sink that keeps it must copy it.
    if (const Sink sink = g_sink.load())
        sink(problem.toUtf8().constData());
}
