// Frames, sizes and durations of local videos, read with FFmpeg's libraries: synchronous,
// callable from any thread, and without an event loop, which a media player would need.
#include "local/FfmpegLibrary.h"
#include "local/LocalAnalyzer.h"

#include <QTransform>

#include <cmath>

namespace {
// Only the QuickTime family that the video extensions name, and only the local file: a file
// that merely calls itself .mp4 can't make the demuxer open playlists or network addresses.
constexpr const char *kFormats = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char *kProtocols = "file";

struct Input {
    const FfmpegLibrary &ff;
    AVFormatContext *context = nullptr;
    ~Input() { ff.avformat_close_input(&context); }
};

struct Decoder {
    const FfmpegLibrary &ff;
    AVCodecContext *context = nullptr;
    ~Decoder() { ff.avcodec_free_context(&context); }
};

struct Packet {
    const FfmpegLibrary &ff;
    AVPacket *packet = ff.av_packet_alloc();
    ~Packet() { ff.av_packet_free(&packet); }
};

struct Picture {
    const FfmpegLibrary &ff;
    AVFrame *frame = ff.av_frame_alloc();
    ~Picture() { ff.av_frame_free(&frame); }
};

// The clockwise turn, in degrees, that the track's display matrix asks for.
double turn(const FfmpegLibrary &ff, const AVStream *stream)
{
    const uint8_t *matrix = nullptr;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
    const AVPacketSideData *side = ff.av_packet_side_data_get(stream->codecpar->coded_side_data,
                                                              stream->codecpar->nb_coded_side_data,
                                                              AV_PKT_DATA_DISPLAYMATRIX);
    if (side && side->size >= 9 * sizeof(int32_t))
        matrix = side->data;
#else
    size_t size = 0;
    matrix = ff.av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (size < 9 * sizeof(int32_t))
        matrix = nullptr;
#endif
    if (!matrix)
        return 0;
    const double angle = -ff.av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (!std::isfinite(angle))
        return 0;
    const double quarter = std::fmod(std::round(angle / 90.0) * 90.0 + 360.0, 360.0);
    return quarter;
}

double duration(const AVFormatContext *input, const AVStream *stream)
{
    double seconds = 0;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        seconds = double(input->duration) / AV_TIME_BASE;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        seconds = double(stream->duration) * av_q2d(stream->time_base);
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// The first frame the decoder gives from where the input stands.
bool decodeOne(const FfmpegLibrary &ff, AVFormatContext *input, int index, AVCodecContext *decoder, AVFrame *frame)
{
    Packet packet{ff};
    if (!packet.packet)
        return false;
    while (ff.av_read_frame(input, packet.packet) >= 0) {
        const bool ours = packet.packet->stream_index == index;
        const int sent = ours ? ff.avcodec_send_packet(decoder, packet.packet) : 0;
        ff.av_packet_unref(packet.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            continue;
        if (ours && ff.avcodec_receive_frame(decoder, frame) == 0)
            return true;
    }
    // The end of the file: the decoder may still hold frames.
    ff.avcodec_send_packet(decoder, nullptr);
    return ff.avcodec_receive_frame(decoder, frame) == 0;
}

QImage toImage(const FfmpegLibrary &ff, const AVFrame *frame, int side)
{
    QSize box(frame->width, frame->height);
    // Fits inside side × side, never enlarged.
    if (box.width() > side || box.height() > side)
        box = box.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    SwsContext *scaler = ff.sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), box.width(),
                                           box.height(), AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    QImage image(box, QImage::Format_RGB888);
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = ff.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    ff.sws_freeContext(scaler);
    return rows > 0 ? image : QImage();
}
} // namespace

std::optional<LocalAnalyzer::Frame> LocalAnalyzer::videoFrame(const QUrl &file, int side)
{
    // Without FFmpeg a video reads as an unreadable file does.
    const FfmpegLibrary &ff = FfmpegLibrary::get();
    if (!ff.isLoaded())
        return std::nullopt;
    Input input{ff};
    AVDictionary *options = nullptr;
    ff.av_dict_set(&options, "format_whitelist", kFormats, 0);
    ff.av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    const QByteArray address = "file:" + file.toLocalFile().toUtf8();
    const int opened = ff.avformat_open_input(&input.context, address.constData(), nullptr, &options);
    ff.av_dict_free(&options);
    if (opened < 0 || ff.avformat_find_stream_info(input.context, nullptr) < 0)
        return std::nullopt;

    int index = -1;
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
        const AVStream *stream = input.context->streams[i];
        // Cover art rides in a video stream of its own; it is no track to play.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            index = int(i);
            break;
        }
    }
    if (index < 0)
        return std::nullopt;
    AVStream *stream = input.context->streams[index];

    Frame out;
    const double degrees = turn(ff, stream);
    const bool sideways = degrees == 90 || degrees == 270;
    out.w = sideways ? stream->codecpar->height : stream->codecpar->width;
    out.h = sideways ? stream->codecpar->width : stream->codecpar->height;
    out.dur = duration(input.context, stream);

    const AVCodec *codec = ff.avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return std::nullopt;
    Decoder decoder{ff};
    decoder.context = ff.avcodec_alloc_context3(codec);
    if (!decoder.context || ff.avcodec_parameters_to_context(decoder.context, stream->codecpar) < 0)
        return std::nullopt;
    // Callers already read many files side by side.
    decoder.context->thread_count = 1;
    if (ff.avcodec_open2(decoder.context, codec, nullptr) < 0)
        return std::nullopt;

    // Any frame near the time will do, so the key frame at or before it serves.
    if (const double at = frameTime(out.dur); at > 0) {
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        const int64_t target = start + ff.av_rescale_q(int64_t(at * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
        ff.av_seek_frame(input.context, index, target, AVSEEK_FLAG_BACKWARD);
    }
    Picture picture{ff};
    if (!picture.frame || !decodeOne(ff, input.context, index, decoder.context, picture.frame))
        return std::nullopt;
    QImage image = toImage(ff, picture.frame, side);
    if (image.isNull())
        return std::nullopt;
    if (degrees != 0)
        image = image.transformed(QTransform().rotate(degrees));
    out.image = image;
    return out;
}
