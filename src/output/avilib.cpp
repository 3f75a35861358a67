/*
 * Turns a sequence of pictures into an AVI or MP4 movie: each picture is converted to the
 * encoder's pixel format, coded, and its packets are muxed into a file that is put in place only
 * at the end. TVideoWriter keeps everything about an open movie in one TState, so a movie is open
 * exactly while FState is set. The calls run Open, WriteFrame once per picture, then Close to
 * finish or Abandon to drop the result. TVideoCapture sits on top: it fixes a codable rectangle of
 * the view at Start and crops later pictures to it. FFmpeg and save errors are turned into
 * EVideoError with a one-line message.
 */
#include "avilib.h"

#include "AtomicSave.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
std::string AvError(int Code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(Code, text, sizeof text);
    return text;
}

// The file's own name, printable and short enough for a message.
std::string NameExcerpt(const std::string &FileName)
{
    // Only the part after the last slash is kept. Control bytes become '?' so the message stays on
    // one line, and a name over 60 bytes is cut there and marked with "...".
    const std::size_t slash = FileName.find_last_of('/');
    const std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
    std::string out;
    for (const char c : name) {
        if (out.size() >= 60) {
            out += "...";
            break;
        }
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
    return out;
}

std::string LowerExtension(const std::string &FileName)
{
    // The result includes the dot and is empty when there is none. A dot before the last slash
    // belongs to a folder: "/a.b/movie" has no extension.
    const std::size_t dot = FileName.find_last_of('.');
    const std::size_t slash = FileName.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = FileName.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

const char *KindName(TVideoContainer C)
{
    return C == vcMP4 ? "MP4" : "AVI";
}
} // namespace

TVideoContainer ContainerOfFile(const std::string &FileName)
{
    const std::string ext = LowerExtension(FileName);
    return ext == ".mp4" || ext == ".m4v" ? vcMP4 : vcAVI;
}

bool IsMovieFileName(const std::string &FileName)
{
    const std::string ext = LowerExtension(FileName);
    return ext == ".avi" || ext == ".mp4" || ext == ".m4v";
}

std::string MovieFileExtensions()
{
    return ".avi, .mp4 or .m4v";
}

QSize CodedFrameSize(TVideoContainer Container, int Width, int Height)
{
    // For 643 x 481 this gives 640 x 480 in an AVI and 642 x 480 in an MP4. Negative sides count
    // as 0.
    const int step = Container == vcAVI ? 4 : 2;
    return {std::max(0, Width) / step * step, std::max(0, Height) / step * step};
}

// All that belongs to one open movie. The destructor body frees the FFmpeg objects first; the
// members then go in reverse order of declaration, which makes Save the last.
struct TVideoWriter::TState {
    // Made first and dropped last: an unfinished movie is removed once the library
    // has let go of it.
    std::unique_ptr<TAtomicSave> Save;
    TVideoContainer Container = vcAVI;
    std::string Target, Written; // the chosen name, and the file being written
    AVFormatContext *Format = nullptr;
    AVCodecContext *Codec = nullptr;
    // Owned by Format and freed with it, so the destructor does not touch it.
    AVStream *Stream = nullptr;
    AVFrame *Frame = nullptr;
    AVPacket *Packet = nullptr;
    SwsContext *Scaler = nullptr;
    QSize Size;

    // Also runs on a state that Open left half built: the free functions accept null pointers. The
    // output has to be closed separately because avformat_free_context does not do it; after Close
    // or Abandon pb is already null and is skipped.
    ~TState()
    {
        sws_freeContext(Scaler);
        av_packet_free(&Packet);
        av_frame_free(&Frame);
        avcodec_free_context(&Codec);
        if (Format) {
            if (Format->pb)
                avio_closep(&Format->pb);
            avformat_free_context(Format);
        }
    }

    std::string Context(const char *What) const
    {
        return std::string(What) + " " + KindName(Container) + " file (\"" + NameExcerpt(Target) + "\")";
    }

    // Hands every packet the encoder has ready to the muxer.
    void Drain(const char *Context)
    {
        for (;;) {
            int r = avcodec_receive_packet(Codec, Packet);
            // EAGAIN means the encoder wants another frame first, EOF that it has been flushed and
            // is empty. Both are the normal end of the loop.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                throw EVideoError(std::string(Context) + ": " + AvError(r));
            // The encoder counts in frames (1/rate), but the muxer may have picked a finer stream
            // time base while writing the header. With 1/18 and a stream base of 1/18432,
            // timestamp 1 becomes 1024.
            av_packet_rescale_ts(Packet, Codec->time_base, Stream->time_base);
            Packet->stream_index = Stream->index;
            r = av_interleaved_write_frame(Format, Packet);
            av_packet_unref(Packet);
            if (r < 0)
                throw EVideoError(std::string(Context) + ": " + AvError(r));
        }
    }

    // Writes what the output buffer holds, so a full disk shows at the frame that
    // met it.
    void Flush(const char *Context)
    {
        // avio_flush returns nothing; a failed write is only recorded in the context's error
        // field, so that is checked afterwards.
        avio_flush(Format->pb);
        if (Format->pb->error < 0)
            throw EVideoError(std::string(Context) + ": " + AvError(Format->pb->error));
    }
};

TVideoWriter::TVideoWriter() = default;

TVideoWriter::~TVideoWriter()
{
    // Close can throw, and an exception leaving a destructor would end the program.
    try {
        Close();
    } catch (...) {
        // Close has removed the unfinished file; nobody is left to tell.
    }
}

bool TVideoWriter::IsOpen() const
{
    return FState != nullptr;
}

std::string TVideoWriter::CodecName() const
{
    return FState ? FState->Codec->codec->name : std::string();
}

QSize TVideoWriter::FrameSize() const
{
    return FState ? FState->Size : QSize();
}

void TVideoWriter::Open(const QImage &Bitmap, const std::string &FileName)
{
    Open(Bitmap.width(), Bitmap.height(), FileName);
}

void TVideoWriter::Open(int Width, int Height, const std::string &FileName)
{
    // The log level is global to the process, so it is set once, and only lowered: a quieter
    // setting made elsewhere is kept.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        // The library's notes go to the terminal; only its errors are worth seeing.
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });
    // The movie open until now is dropped, not finished, even if this call then fails. The new
    // state is built in a local and reaches FState on the last line, so any throw before that
    // destroys it and leaves the writer closed.
    Abandon();
    FFrameIndex = 0;
    auto s = std::make_unique<TState>();
    s->Container = ContainerOfFile(FileName);
    s->Target = FileName;
    const std::string context = s->Context("Unable to create");
    if (FileName.empty())
        throw EVideoError("Unable to create movie: no file name");
    if (FFrameRate < MinFrameRate || FFrameRate > MaxFrameRate)
        throw EVideoError(context + ": the frame rate " + std::to_string(FFrameRate) + " is not between " +
                          std::to_string(MinFrameRate) + " and " + std::to_string(MaxFrameRate) +
                          " frames per second");
    const QSize coded = CodedFrameSize(s->Container, Width, Height);
    if (Width < 4 || Height < 4 || Width > MaxFrameSide || Height > MaxFrameSide)
        throw EVideoError(context + ": a frame of " + std::to_string(Width) + " x " + std::to_string(Height) +
                          " pixels is not between 4 and " + std::to_string(MaxFrameSide) + " pixels a side");
    // The size is refused here, not rounded: 642 pixels wide is an error for an AVI, since 640 is
    // the nearest width below that can be coded. Callers round with CodedFrameSize first, as
    // TVideoCapture::Start does.
    if (coded != QSize(Width, Height))
        throw EVideoError(context + ": a frame of " + std::to_string(Width) + " x " + std::to_string(Height) +
                          " pixels cannot be coded; the sides must be multiples of " +
                          (s->Container == vcAVI ? "4" : "2"));
    s->Size = coded;

    // Where the movie goes: a temporary file beside the target that Close puts in
    // place, or the target itself when it is a device. From here on a failure
    // removes the temporary (with the state).
    struct stat st {};
    if (::stat(FileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw EVideoError(context + ": it is a folder");
    // ESaveError is translated so that callers have a single exception type to handle.
    try {
        s->Save = std::make_unique<TAtomicSave>(FileName);
    } catch (const ESaveError &e) {
        throw EVideoError(context + ": " + e.Reason());
    }
    s->Written = s->Save->WritePath();

    // The muxer is named outright, so the choice does not depend on the name of the file being
    // written.
    int r =
        avformat_alloc_output_context2(&s->Format, nullptr, s->Container == vcMP4 ? "mp4" : "avi", nullptr);
    if (r < 0 || !s->Format)
        throw EVideoError(context + ": " + AvError(r));

    const AVCodec *codec = nullptr;
    if (s->Container == vcAVI)
        codec = avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
    else {
        codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    if (!codec)
        throw EVideoError(context + ": Suitable Compressor Not Found");
    s->Codec = avcodec_alloc_context3(codec);
    s->Packet = av_packet_alloc();
    s->Frame = av_frame_alloc();
    if (!s->Codec || !s->Packet || !s->Frame)
        throw EVideoError(context + ": Insufficient memory.");

    AVCodecContext *c = s->Codec;
    c->width = coded.width();
    c->height = coded.height();
    // One tick is one frame, which lets WriteFrame use the frame index directly as the timestamp.
    c->time_base = AVRational{1, FFrameRate};
    c->framerate = AVRational{FFrameRate, 1};
    c->gop_size = KeyFrameEvery;
    c->max_b_frames = 0;
    // Out-of-range values are clamped so the formulas below stay within the encoders' scales. The
    // default 6500 gives crf 51 * 0.35 = 17.85 for libx264, and for MPEG-4 a quantiser of 1 + 30 *
    // 0.35 = 11.5, passed on in lambda units.
    const int quality = std::clamp(FQuality, 0, 10000);
    const std::string name = codec->name;
    if (name == "msvideo1") {
        c->pix_fmt = AV_PIX_FMT_RGB555LE;
        // Video 1 codes a key frame once keyint_min delta frames have followed the
        // last one. Its block decisions use one fixed threshold: the quality has no
        // setting to reach.
        c->keyint_min = KeyFrameEvery - 1;
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // These tags tell players the samples are limited-range BT.601, which is what swscale
        // produces by default when converting RGB to YUV.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
        if (name == "libx264") {
            // Constant quality across the whole scale: 10000 is lossless (crf 0),
            // 0 the coarsest the encoder has (crf 51).
            av_opt_set_double(c->priv_data, "crf", 51.0 * (10000 - quality) / 10000.0, 0);
            av_opt_set(c->priv_data, "preset", "veryfast", 0);
        } else {
            // MPEG-4 part 2: a fixed quantiser from 1 (best) to 31 (coarsest).
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = int((1 + 30.0 * (10000 - quality) / 10000.0) * FF_QP2LAMBDA);
        }
    }
    // Containers such as MP4 keep the codec headers in the file header instead of in the stream.
    // The flag must be set before avcodec_open2, which creates those headers.
    if (s->Format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(c, codec, nullptr);
    if (r < 0)
        throw EVideoError(context + ": Compressor Error: " + AvError(r));

    s->Stream = avformat_new_stream(s->Format, nullptr);
    if (!s->Stream)
        throw EVideoError(context + ": Insufficient memory.");
    s->Stream->time_base = c->time_base;
    s->Stream->avg_frame_rate = c->framerate;
    s->Stream->r_frame_rate = c->framerate;
    // Copied only after avcodec_open2, because opening fills in the headers the muxer needs.
    r = avcodec_parameters_from_context(s->Stream->codecpar, c);
    if (r < 0)
        throw EVideoError(context + ": " + AvError(r));

    r = avio_open(&s->Format->pb, s->Written.c_str(), AVIO_FLAG_WRITE);
    if (r < 0)
        throw EVideoError(context + ": " + AvError(r));
    r = avformat_write_header(s->Format, nullptr);
    if (r < 0)
        throw EVideoError(context + ": " + AvError(r));
    s->Flush(context.c_str());

    // av_frame_get_buffer works out the planes from format and size, so these three come first.
    // This one frame is reused for the whole movie.
    s->Frame->format = c->pix_fmt;
    s->Frame->width = c->width;
    s->Frame->height = c->height;
    r = av_frame_get_buffer(s->Frame, 0);
    if (r < 0)
        throw EVideoError(context + ": Insufficient memory.");
    // Source and target have the same size, so this only converts the pixel format. BGR0 is the
    // byte order of Qt's 32-bit pixels on a little-endian machine.
    s->Scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_BGR0, c->width, c->height, c->pix_fmt,
                               SWS_POINT, nullptr, nullptr, nullptr);
    if (!s->Scaler)
        throw EVideoError(context + ": Insufficient memory.");

    FState = std::move(s);
}

void TVideoWriter::WriteFrame(const QImage &Bitmap)
{
    if (!FState)
        throw EVideoError("File not open");
    TState &s = *FState;
    const std::string context = std::string("Unable to write ") + KindName(s.Container) + " Frame";
    if (Bitmap.size() != s.Size)
        throw EVideoError(context + ": the picture is " + std::to_string(Bitmap.width()) + " x " +
                          std::to_string(Bitmap.height()) + " pixels, the movie's frames " +
                          std::to_string(s.Size.width()) + " x " + std::to_string(s.Size.height()));
    // ARGB32 has the same layout as RGB32 and its alpha byte is ignored, so neither needs a
    // conversion.
    const QImage rgb = Bitmap.format() == QImage::Format_RGB32 || Bitmap.format() == QImage::Format_ARGB32
                           ? Bitmap
                           : Bitmap.convertToFormat(QImage::Format_RGB32);
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    int r = av_frame_make_writable(s.Frame);
    if (r < 0)
        throw EVideoError(context + ": " + AvError(r));
    const std::uint8_t *src[4] = {rgb.constBits(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {int(rgb.bytesPerLine()), 0, 0, 0};
    sws_scale(s.Scaler, src, srcStride, 0, rgb.height(), s.Frame->data, s.Frame->linesize);
    s.Frame->pts = FFrameIndex;
    r = avcodec_send_frame(s.Codec, s.Frame);
    if (r < 0)
        throw EVideoError(context + ": " + AvError(r));
    s.Drain(context.c_str());
    s.Flush(context.c_str());
    // Reached only when coding and writing succeeded, so a frame that threw does not advance the
    // index. A step of 2 gives timestamps 0, 2, 4.
    FFrameIndex += FFrameStep;
}

void TVideoWriter::Close()
{
    if (!FState)
        return;
    // Taking the state out first means the writer counts as closed whether or not the steps below
    // succeed, and a second Close does nothing. The order matters: a null frame flushes the
    // encoder, Drain writes its last packets, the trailer follows them, and the file is closed
    // before Commit puts it in place.
    std::unique_ptr<TState> s = std::move(FState);
    const std::string context = s->Context("Unable to finish");
    // A failure drops the state, which removes the unfinished file.
    int r = avcodec_send_frame(s->Codec, nullptr);
    if (r < 0 && r != AVERROR_EOF)
        throw EVideoError(context + ": " + AvError(r));
    s->Drain(context.c_str());
    r = av_write_trailer(s->Format);
    if (r < 0)
        throw EVideoError(context + ": " + AvError(r));
    s->Flush(context.c_str());
    r = avio_closep(&s->Format->pb);
    if (r < 0)
        throw EVideoError(context + ": " + AvError(r));
    try {
        s->Save->Commit();
    } catch (const ESaveError &e) {
        throw EVideoError(context + ": " + e.Reason());
    }
}

void TVideoWriter::Abandon()
{
    if (!FState)
        return;
    // Save is set in any state that reached FState, so it needs no check. The output is closed
    // before the temporary file is given up.
    std::unique_ptr<TState> s = std::move(FState);
    if (s->Format && s->Format->pb)
        avio_closep(&s->Format->pb);
    s->Save->Abandon();
}

TVideoCapture::~TVideoCapture()
{
    try {
        if (FCapturing)
            Stop();
    } catch (...) {
        // The writer has removed what it could not finish.
    }
}

void TVideoCapture::Start(const std::string &FileName, int Quality, int Rate, const QRect &Rect)
{
    // If finishing the earlier movie throws, the new one is not started.
    if (FCapturing)
        Stop();
    // An odd remainder takes its extra pixel from the right or bottom: a 643 x 481 rectangle at
    // (10, 20) recorded as AVI becomes 640 x 480 at (11, 20).
    const QSize coded = CodedFrameSize(ContainerOfFile(FileName), Rect.width(), Rect.height());
    // Centre the coded frame on the rectangle: what the codec cannot hold is cut
    // equally from both sides.
    FSourceRect = QRect(Rect.x() + (Rect.width() - coded.width()) / 2,
                        Rect.y() + (Rect.height() - coded.height()) / 2, coded.width(), coded.height());
    FFrameRect = QRect(QPoint(0, 0), coded);
    // Kept local until Open succeeds, so a failure leaves FWriter empty and FCapturing false. Rate
    // and quality are set beforehand because Open reads them.
    auto writer = std::make_unique<TVideoWriter>();
    writer->FFrameRate = Rate;
    writer->FFrameStep = 1;
    writer->FQuality = Quality;
    // A rectangle too small to code is reported with its own size.
    if (coded.width() < 4 || coded.height() < 4)
        writer->Open(Rect.width(), Rect.height(), FileName);
    else
        writer->Open(coded.width(), coded.height(), FileName);
    FWriter = std::move(writer);
    FCapturing = true;
}

void TVideoCapture::WriteFrame(const QImage &Bitmap)
{
    if (!FCapturing)
        throw EVideoError("File not open");
    // The rectangle stays where Start put it. A larger view still works, and a smaller one throws
    // but leaves the capture running, so Stop can finish the frames already written.
    if (!QRect(QPoint(0, 0), Bitmap.size()).contains(FSourceRect))
        throw EVideoError("Unable to write Frame: the view is now " + std::to_string(Bitmap.width()) + " x " +
                          std::to_string(Bitmap.height()) + " pixels, smaller than the movie's frames");
    if (FSourceRect == QRect(QPoint(0, 0), Bitmap.size()))
        FWriter->WriteFrame(Bitmap);
    else
        FWriter->WriteFrame(Bitmap.copy(FSourceRect));
}

void TVideoCapture::Stop()
{
    // Both members are reset before Close can throw, so the capture is over in either case and the
    // destructor does not try again.
    std::unique_ptr<TVideoWriter> writer = std::move(FWriter);
    FCapturing = false;
    if (writer)
        writer->Close();
}
