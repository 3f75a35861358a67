#include "MovieProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>

namespace movieprobe {
namespace {
std::string Run(const std::string &Command)
{
    std::string out;
    FILE *p = ::popen(Command.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    ::pclose(p);
    return out;
}
} // namespace

TProbe Probe(const std::string &File)
{
    TProbe r;
    const std::string out = Run(
        "ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,"
        "nb_read_frames -of default=nw=1 '" +
        File + "' 2>&1");
    std::istringstream lines(out);
    std::string line;
    bool video = false;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            r.Error += line;
            continue;
        }
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name" && r.Codec.empty()) {
            r.Codec = value;
            video = true;
        } else if (key == "codec_type")
            ++r.Streams;
        else if (!video)
            continue;
        else if (key == "width" && r.Width == 0)
            r.Width = std::atoi(value.c_str());
        else if (key == "height" && r.Height == 0)
            r.Height = std::atoi(value.c_str());
        else if (key == "r_frame_rate" && r.FrameRate.empty())
            r.FrameRate = value;
        else if (key == "nb_read_frames" && r.Frames < 0)
            r.Frames = std::atoi(value.c_str());
    }
    return r;
}

std::vector<QImage> Decode(const std::string &File)
{
    std::vector<QImage> frames;
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, File.c_str(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        avformat_close_input(&fmt);
        return frames;
    }
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *sws = nullptr;
    const auto take = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            QImage img(frame->width, frame->height, QImage::Format_RGB32);
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr,
                                       nullptr, nullptr);
            std::uint8_t *dst[4] = {img.bits(), nullptr, nullptr, nullptr};
            const int stride[4] = {int(img.bytesPerLine()), 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
            frames.push_back(img);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index) {
            avcodec_send_packet(ctx, pkt);
            take();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return frames;
}

double Psnr(const QImage &A, const QImage &B)
{
    if (A.size() != B.size() || A.isNull())
        return 0;
    const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(pa[x]) - qRed(pb[x]), dg = qGreen(pa[x]) - qGreen(pb[x]),
                      db = qBlue(pa[x]) - qBlue(pb[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::string> FilesIn(const std::string &Folder)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(Folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace movieprobe
