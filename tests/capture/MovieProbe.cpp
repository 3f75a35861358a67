/*
 * Reads movie files back for the tests by two separate routes and measures how close pictures are.
 * Probe runs ffprobe in a shell and sorts its key=value lines into a TProbe; Decode drives
 * libavformat and libavcodec directly and returns RGB pictures, which Psnr can compare with the
 * ones that were sent. A file that cannot be read shows up in the result, as an error text, unset
 * fields or an empty list, and not as an exception. No state is kept between calls.
 */
#include "MovieProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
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
// Returns what the command prints on its standard output, or an empty string if it cannot be
// started. The exit status is dropped, so callers must judge by the text.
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
    // Error output is joined to the normal output so that complaints reach the parser too.
    // Counting frames makes ffprobe decode the whole stream rather than trust the header.
    const std::string out = Run(
        "ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,"
        "nb_read_frames -of default=nw=1 '" +
        File + "' 2>&1");
    std::istringstream lines(out);
    std::string line;
    bool video = false;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        // Lines without an equals sign are taken as complaints and strung together without line
        // breaks.
        if (eq == std::string::npos) {
            r.Error += line;
            continue;
        }
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // Each field is filled only while it holds its starting value (empty, 0 or -1), so a later
        // stream cannot overwrite the first. The codec_type lines are counted for every stream,
        // whatever has been read before.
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
    // On failure this call frees the context itself, so there is nothing to close.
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
    // Hands the decoder what the container stores outside the packets, such as the H.264 parameter
    // sets of an MP4, and so must come before the open.
    avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // The two formats the program writes are turned into RGB here, by their
    // definitions, so the check does not rest on the converter the writer uses.
    const auto take = [&] {
        // One packet may yield no frame or several. The loop ends when the decoder wants more
        // input or has been drained.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            QImage img(frame->width, frame->height, QImage::Format_RGB32);
            // A pixel format other than the two below leaves the picture magenta, which shows up
            // clearly in a comparison.
            img.fill(Qt::magenta);
            for (int y = 0; y < frame->height; ++y) {
                auto *out = reinterpret_cast<QRgb *>(img.scanLine(y));
                for (int x = 0; x < frame->width; ++x) {
                    if (frame->format == AV_PIX_FMT_RGB555LE) {
                        // Rows may be padded, so the row start is found in bytes through linesize
                        // before the pointer is read as 16-bit pixels.
                        const std::uint16_t v = reinterpret_cast<const std::uint16_t *>(
                            frame->data[0] + y * frame->linesize[0])[x];
                        // Repeats the top bits in the low ones so that the full range is reached:
                        // 31 gives 255, 16 gives 132 and 0 stays 0.
                        const auto five = [](int c) { return (c << 3) | (c >> 2); };
                        out[x] = qRgb(five(v >> 10 & 31), five(v >> 5 & 31), five(v & 31));
                    } else if (frame->format == AV_PIX_FMT_YUV420P) {
                        // BT.601, limited range.
                        const double Y = 1.164383 * (frame->data[0][y * frame->linesize[0] + x] - 16);
                        // Chroma has half the resolution both ways, so 2 x 2 pixels share a
                        // sample: pixel (5, 3) reads column 2 of row 1. The value 128 means no
                        // colour.
                        const double U = frame->data[1][(y / 2) * frame->linesize[1] + x / 2] - 128;
                        const double V = frame->data[2][(y / 2) * frame->linesize[2] + x / 2] - 128;
                        // Coded values can lie outside RGB: luma 235 with a red chroma of 240
                        // comes to about 434 and is held at 255.
                        const auto c = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
                        out[x] = qRgb(c(Y + 1.596027 * V), c(Y - 0.391762 * U - 0.812968 * V),
                                      c(Y + 2.017232 * U));
                    }
                }
            }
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
    // A null packet starts the drain. Frames the decoder holds back for reordering come out only
    // now; without this the end of the movie could be missing.
    avcodec_send_packet(ctx, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return frames;
}

double Psnr(const QImage &A, const QImage &B)
{
    // Pictures that cannot be compared get 0, which fails any test for a positive minimum.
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
    // An error of 8 in every channel gives a mean square of 64 and about 30.1 dB. Equal pictures
    // are handled apart, as they would divide by zero.
    return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::string> FilesIn(const std::string &Folder)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(Folder))
        names.push_back(e.path().filename().string());
    // The directory iterator gives no fixed order, and callers compare the result with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace movieprobe
