#pragma once

#include "platform/SharedLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

// The FFmpeg functions the video reader calls, looked up in the libraries when a video is
// first read rather than linked: linked, their libraries and the many they pull in slowed
// every start of the application by a tenth of a second. Types, structs and inline helpers
// still come from the headers, so the library versions must be the ones the headers name.
class FfmpegLibrary final
{
public:
    struct Names {
        QByteArray format, codec, util, scale;
    };
    // The versioned names of the libraries the headers describe.
    [[nodiscard]] static Names defaultNames();
    // The set in use, loaded on its first call.
    [[nodiscard]] static const FfmpegLibrary &get() { return LibraryInUse<FfmpegLibrary>::get(); }

    explicit FfmpegLibrary(const Names &names);

    // Every library opened and every function found.
    [[nodiscard]] bool isLoaded() const { return m_loaded; }

    decltype(&::avformat_open_input) avformat_open_input = nullptr;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype(&::avformat_close_input) avformat_close_input = nullptr;
    decltype(&::av_read_frame) av_read_frame = nullptr;
    decltype(&::av_seek_frame) av_seek_frame = nullptr;

    decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::av_packet_unref) av_packet_unref = nullptr;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
    decltype(&::av_packet_side_data_get) av_packet_side_data_get = nullptr;
#else
    decltype(&::av_stream_get_side_data) av_stream_get_side_data = nullptr;
#endif

    decltype(&::av_dict_set) av_dict_set = nullptr;
    decltype(&::av_dict_free) av_dict_free = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_rescale_q) av_rescale_q = nullptr;
    decltype(&::av_display_rotation_get) av_display_rotation_get = nullptr;

    decltype(&::sws_getContext) sws_getContext = nullptr;
    decltype(&::sws_scale) sws_scale = nullptr;
    decltype(&::sws_freeContext) sws_freeContext = nullptr;

private:
    bool m_loaded = false;
};
