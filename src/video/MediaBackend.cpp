/*
 * Sets one environment variable unless it already holds a non-empty value.
 */
#include "video/MediaBackend.h"

#include <cstdlib>

void MediaBackend::select()
{
    const char *chosen = std::getenv("QT_MEDIA_BACKEND");
    if (!chosen || !*chosen)
        setenv("QT_MEDIA_BACKEND", "ffmpeg", 1);
}
