/*
 * Binds the FFmpeg functions at run time from four shared libraries, whose default file names
 * follow the major versions of the headers used for the build. The constructor tries each lookup
 * and sets one flag, which is true only when all of them succeeded; otherwise it logs what the
 * libraries reported.
 */
#include "local/FfmpegLibrary.h"

#include <QDebug>
#include <QStringList>

namespace {
// A stem of "libavutil" and a major of 59 give "libavutil.so.59".
QByteArray soname(const char *stem, int major)
{
    return QByteArray(stem) + ".so." + QByteArray::number(major);
}
} // namespace

FfmpegLibrary::Names FfmpegLibrary::defaultNames()
{
    // FFmpeg may change struct layouts between major versions, so the library opened has to match
    // the major version of the headers compiled in.
    return {soname("libavformat", LIBAVFORMAT_VERSION_MAJOR), soname("libavcodec", LIBAVCODEC_VERSION_MAJOR),
            soname("libavutil", LIBAVUTIL_VERSION_MAJOR), soname("libswscale", LIBSWSCALE_VERSION_MAJOR)};
}

FfmpegLibrary::FfmpegLibrary(const Names &names)
{
    SharedLibrary format(names.format);
    SharedLibrary codec(names.codec);
    SharedLibrary util(names.util);
    SharedLibrary scale(names.scale);
    // Every lookup runs, so the note below names the first missing piece of each library.
    bool found = true;
    // Unlike &&, the &= operator still evaluates its right side after a failure, and once found is
    // false no later success can turn it back.
    found &= format.resolve(avformat_open_input, "avformat_open_input");
    found &= format.resolve(avformat_find_stream_info, "avformat_find_stream_info");
    found &= format.resolve(avformat_close_input, "avformat_close_input");
    found &= format.resolve(av_read_frame, "av_read_frame");
    found &= format.resolve(av_seek_frame, "av_seek_frame");
    found &= codec.resolve(avcodec_find_decoder, "avcodec_find_decoder");
    found &= codec.resolve(avcodec_alloc_context3, "avcodec_alloc_context3");
    found &= codec.resolve(avcodec_free_context, "avcodec_free_context");
    found &= codec.resolve(avcodec_parameters_to_context, "avcodec_parameters_to_context");
    found &= codec.resolve(avcodec_open2, "avcodec_open2");
    found &= codec.resolve(avcodec_send_packet, "avcodec_send_packet");
    found &= codec.resolve(avcodec_receive_frame, "avcodec_receive_frame");
    // The packet functions are exported by libavcodec, while the frame functions further down come
    // from libavutil.
    found &= codec.resolve(av_packet_alloc, "av_packet_alloc");
    found &= codec.resolve(av_packet_free, "av_packet_free");
    found &= codec.resolve(av_packet_unref, "av_packet_unref");
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
    // Newer headers read side data through a libavcodec function, older ones through a libavformat
    // function, so the library asked changes along with the name.
    found &= codec.resolve(av_packet_side_data_get, "av_packet_side_data_get");
#else
    found &= format.resolve(av_stream_get_side_data, "av_stream_get_side_data");
#endif
    found &= util.resolve(av_dict_set, "av_dict_set");
    found &= util.resolve(av_dict_free, "av_dict_free");
    found &= util.resolve(av_frame_alloc, "av_frame_alloc");
    found &= util.resolve(av_frame_free, "av_frame_free");
    found &= util.resolve(av_rescale_q, "av_rescale_q");
    found &= util.resolve(av_display_rotation_get, "av_display_rotation_get");
    found &= scale.resolve(sws_getContext, "sws_getContext");
    found &= scale.resolve(sws_scale, "sws_scale");
    found &= scale.resolve(sws_freeContext, "sws_freeContext");
    // One missing function is enough to leave this false, even if the rest were resolved.
    m_loaded = found;
    if (m_loaded)
        return;
    QStringList errors;
    // Libraries without an error are left out, so the warning lists only those that reported one,
    // in this fixed order.
    for (const SharedLibrary *library : {&format, &codec, &util, &scale}) {
        if (!library->error().isEmpty())
            errors << library->error();
    }
    // Once per process: every video read after this one answers without a frame.
    qWarning().noquote() << "Local videos can't be read, FFmpeg is missing:" << errors.join(QStringLiteral("; "));
}
