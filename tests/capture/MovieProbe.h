#pragma once
// Reading back the movies the program writes, with FFmpeg's own tools: ffprobe for
// what the container says, libavcodec for the decoded pictures.
#include <QImage>
#include <string>
#include <vector>

namespace movieprobe {
struct TProbe {
    std::string Codec;     // codec_name of the first video stream
    std::string FrameRate; // r_frame_rate, e.g. "18/1"
    int Width = 0, Height = 0;
    int Frames = -1;   // frames decoded by ffprobe (-count_frames)
    int Streams = 0;   // streams of any kind in the file
    std::string Error; // ffprobe's complaint, empty when it read the file
};
TProbe Probe(const std::string &File);
// Every frame of the first video stream, as 32-bit pictures.
std::vector<QImage> Decode(const std::string &File);
// Peak signal-to-noise ratio over red, green and blue in dB (infinite when equal).
double Psnr(const QImage &A, const QImage &B);
// Names in Folder (no dot entries), sorted.
std::vector<std::string> FilesIn(const std::string &Folder);
} // namespace movieprobe
