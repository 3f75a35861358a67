#pragma once
// What the X-file reader, the binary-to-text converter and the writer share: the
// 16-byte header and its kinds, the table of block keywords the reader knows, the
// vertex/face container, progress by stream position, and the number formats.
#include "HugeArry.h"
#include "Progress.h"
#include "StreamIO.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// The order is fixed: dispatch code relies on the numbers.
enum TXFileKind : std::uint8_t { xkText, xkBinary, xkCompressed, xkBZip, xkTZip, xkUnknown };

// A decoded header: "xof " + version + format code + float width.
struct TXFileInfo {
    TXFileKind Kind = xkUnknown;
    bool Float64 = false; // "0064": binary floats are 8 bytes wide, else 4
    std::string Version;  // the four version characters as read
};

// What the text scanner sees next: 0..5 lexical, 6..21 the rows of BlockTable.
enum TXToken : std::uint8_t {
    xtSpace,
    xtComment,
    xtOpenBrace,
    xtCloseBrace,
    xtError,
    xtUnknown,
    xtTemplate,
    xtFrameTransformMatrix,
    xtFrame,
    xtXSkinMeshHeader,
    xtMeshTextureCoords,
    xtMeshMaterialList,
    xtMeshNormals,
    xtMesh,
    xtMeshVertexColors,
    xtMaterial,
    xtSkinWeights,
    xtTextureFilename,
    xtAnimationSet,
    xtAnimationKey,
    xtAnimation,
    xtHeader
};

struct TBlockID {
    const char *Name;
    TXToken ID;
};
extern const TBlockID BlockTable[16];

// Reads 16 bytes from the position. False (and nothing read) when the magic is not
// exactly "xof " or fewer than 16 bytes are left. A float width other than
// "0032"/"0064" leaves Float64 alone.
bool ReadXFileHeader(TMemoryStream &Stream, TXFileInfo &Info);
// "Text", "Binary", "Compressed", "BZip", "TZip", "Unknown"; empty for other values.
std::string XFileKindName(int Kind);
// The first BlockTable row equal to Word ignoring ASCII case, else xtUnknown.
TXToken BlockIDFromName(const std::string &Word);

// Points in file order and the faces one after the other, each as its index count n
// followed by its n zero-based indices.
class TVertexList {
  public:
    TVertexList();
    // Empties both arrays; FaceCount is left as it was.
    void Clear();
    std::unique_ptr<THuge3DVector> Vertices;
    std::unique_ptr<THugeInteger> Faces;
    int FaceCount = 0;
};

// What a caller hands a reader so that progress covers a part of 0..100.
struct TProgressSetting {
    TProgressProc OnProgress;
    int Range = 100;
    int Offset = 0;
};

// Progress by stream position: readers call NotAtEnd once per loop turn and every
// hundredth call reports Offset + Range * Position / Size.
class TStreamProgress {
  public:
    void Setup(const TProgressSetting &Setting);
    bool NotAtEnd(const TMemoryStream &Stream)
    {
        const bool more = Stream.Position < Stream.Size();
        if (++FCallCount % 100 == 0)
            ReportPosition(Stream);
        return more;
    }
    void Report(int Percent)
    {
        if (OnProgress)
            OnProgress(Percent);
    }

    TProgressProc OnProgress;
    int Range = 100;
    int Offset = 0;
    int FCallCount = 0;

  private:
    void ReportPosition(const TMemoryStream &Stream);
};

// A * B / C in 64 bits, rounded to the nearest with halves away from zero; 0 when C is 0.
int MulDiv(std::int64_t A, std::int64_t B, std::int64_t C);

// Fixed notation with six decimals and "." whatever the locale, halves away from zero,
// no minus sign on a value that rounds to zero. Appended to Out.
void AppendFloat6(std::string &Out, double V);
std::string FormatFloat6(double V);

// A bad X file: the message is meant for the user as it stands.
class EXFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// A number field that is no number: "'1,x' is not a valid integer value".
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
