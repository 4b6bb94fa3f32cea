#pragma once

// Qt Multimedia's default backend here crashes on a WebM, its FFmpeg backend plays WebM and
// MP4: the process picks FFmpeg unless the user chose a backend, before Qt Multimedia starts.
class MediaBackend final
{
public:
    MediaBackend() = delete;

    // Sets QT_MEDIA_BACKEND to "ffmpeg" when it is unset or empty. It writes the environment,
    // so it runs in main before the first thread starts.
    static void select();
};
