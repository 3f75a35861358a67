/*
 * Picks the route for an X file by its header, which is checked on the first 16 bytes and again on
 * the whole stream. Both kinds end in the same text parser, binary data after conversion in
 * memory.
 */
#include "GLXFileReader.h"

#include "GLXFileBinToText.h"
#include "GLXFileTextReader.h"

void LoadXFile(const std::string &FileName, TGLMeshList &Meshes, const TProgressProc &OnProgress, bool Append)
{
    TMemoryStream stream;
    // The 16-byte header decides whether the rest is worth reading.
    stream.LoadFromFile(FileName, 16, [](TMemoryStream &Head) { CheckXFileHeader(Head); });
    ReadXFileStream(stream, Meshes, OnProgress, Append);
}

TXFileInfo CheckXFileHeader(TMemoryStream &Stream)
{
    TXFileInfo info;
    // Rewinding lets the check run again on a stream whose header was already read.
    Stream.Position = 0;
    if (!ReadXFileHeader(Stream, info))
        throw EXFileError("Invalid File");
    if (info.Kind != xkText && info.Kind != xkBinary)
        throw EXFileError("File Type Unsupported: " + XFileKindName(info.Kind));
    return info;
}

void ReadXFileStream(TMemoryStream &Stream, TGLMeshList &Meshes, const TProgressProc &OnProgress, bool Append)
{
    TProgressSetting setting{OnProgress, 100, 0};
    const TXFileInfo info = CheckXFileHeader(Stream);
    switch (info.Kind) {
    case xkText:
        ReadTextXFile(Stream, Meshes, setting, Append);
        break;
    case xkBinary: {
        setting = {OnProgress, 50, 0};
        TMemoryStream text;
        {
            // The inner scope frees this string before parsing, so only the copy in text remains.
            std::string converted;
            BinaryXFileToText(Stream, converted, setting);
            // The scanner takes a zero byte as a blank.
            converted += '\0';
            text.Data.assign(converted.begin(), converted.end());
        }
        // Range stays 50, so halfway through the text reports 50 + 25 = 75.
        setting.Offset = 50;
        ReadTextXFile(text, Meshes, setting, Append);
        break;
    }
    default:
        throw EXFileError("File Type Unsupported: " + XFileKindName(info.Kind));
    }
}
