/*
 * Turns a binary X file held in a memory stream into its text form in one forward pass. The
 * converter checks the file header, then reads 16-bit tokens: a template is written out field by
 * field, and a name starts an object whose type picks the method that converts it. Container
 * objects call the methods of their children, and object types without a method of their own
 * shrink to one comment line. Names and number lists go through members that the methods share and
 * overwrite, so each method must write or copy what it needs before it reads on. A length or count
 * is checked against the bytes left before its data are read, and broken input ends in
 * EXFileError.
 */
#include "GLXFileBinToText.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// The values are those stored in the file, 16 bits each. ConvertTemplate also uses tkOpenParen to
// tkSemicolon and tkWord to tkSDWord as index ranges into its tables, so those ends must keep
// matching the tables' first and last entries.
enum : std::uint16_t {
    tkName = 1,
    tkString = 2,
    tkInteger = 3,
    tkGUID = 5,
    tkIntegerList = 6,
    tkFloatList = 7,
    tkOpenBrace = 10,
    tkCloseBrace = 11,
    tkOpenParen = 12,
    tkSemicolon = 20,
    tkTemplate = 31,
    tkWord = 40,
    tkSDWord = 47
};

// Frames nested deeper than this are refused rather than risking the stack.
constexpr int MaxFrameDepth = 200;
// Indentation only helps a reader of the text: past this many spaces a line is not
// indented further, so deep nesting cannot multiply the size of the text.
constexpr int MaxIndent = 4;

// A recursive-descent converter: a block method is entered with the object's type and names
// already read and the stream at the "{", and it returns just past the matching "}". Both the
// stream and the string belong to the caller and must outlive it.
class TBinConverter {
  public:
    TBinConverter(TMemoryStream &S, std::string &Out) : FS(S), FOut(Out) {}

    void Convert(const TProgressSetting &Setting)
    {
        FProgress.Setup(Setting);
        FIndent = 0;
        FOut.clear();
        FS.Position = 0;
        TXFileInfo info;
        if (!ReadXFileHeader(FS, info))
            throw EXFileError("Invalid File");
        if (info.Kind != xkBinary)
            throw EXFileError("Only Binary Files Support");
        // Has to be set before the first object is read, since it decides whether a list of n
        // floats takes 8n or 4n bytes; a wrong width would put every later token out of step.
        FFloat64 = info.Float64;
        // The text header is the same whichever float width the binary file had, because the
        // numbers are written as decimal text.
        EmitLine("xof 0302txt 0064");
        // Each round takes one whole template or object, so the next token read here is again the
        // start of one. Anything but a template or a name at this level is an error.
        while (FProgress.NotAtEnd(FS)) {
            const std::uint16_t t = Token();
            if (t == tkTemplate)
                ConvertTemplate();
            else if (t == tkName) {
                ReadObjectHeader();
                switch (BlockIDFromName(FType)) {
                case xtFrame:
                    ConvertFrame(0);
                    break;
                case xtMesh:
                    ConvertMesh();
                    break;
                case xtMaterial:
                    ConvertMaterial();
                    break;
                case xtHeader:
                    ConvertHeader();
                    break;
                default:
                    SkipObject();
                    break;
                }
            } else
                throw EXFileError("Syntax Error: Object name missing");
        }
    }

  private:
    TMemoryStream &FS;
    std::string &FOut;
    TStreamProgress FProgress;
    bool FFloat64 = false;
    int FIndent = 0;
    // Overwritten by every ReadObjectHeader, including those for nested objects, so a block must
    // write its own header line before it reads a child.
    std::string FType, FInstance;
    // Scratch for the list read last: IntegerList and FloatList replace the contents, and the
    // vectors keep their capacity from one block to the next.
    std::vector<std::uint32_t> FInts;
    std::vector<double> FFloats;

    // ---- output

    void EmitLine(const std::string &Text)
    {
        // The depth itself is not capped, only the spaces written: at FIndent 7 a line gets 4
        // spaces, and the count still falls back correctly as the blocks close.
        FOut.append(std::size_t(std::clamp(FIndent, 0, MaxIndent)), ' ');
        FOut += Text;
        FOut += "\r\n";
    }
    void BlankLine() { EmitLine(""); }
    void HeaderLine() { EmitLine(FType + " " + FInstance + " {"); }
    static std::string Float(double V) { return FormatFloat6(V); }

    // ---- tokens

    // A token, a length or a list the data do not hold means the file is cut short:
    // converting what is there would pass on a part of the file as the whole.
    [[noreturn]] static void CutShort() { throw EXFileError("Unexpected end of file"); }
    // Checks without moving the stream. The size is 64 bits wide so that a count times its element
    // size cannot wrap: 0x40000000 integers are 4 GiB here, but would be 0 in 32 bits and pass.
    void Need(std::uint64_t Bytes) const
    {
        if (Bytes > FS.Remaining())
            CutShort();
    }
    std::uint32_t Long()
    {
        Need(4);
        return ReadLong(FS);
    }
    std::uint16_t Token()
    {
        Need(2);
        return ReadWord(FS);
    }
    std::uint16_t PeekToken() { return PeekWord(FS); }
    std::string ReadNameData()
    {
        const std::uint32_t n = Long();
        Need(n);
        return ReadChars(FS, n);
    }
    // A count, then that many 32-bit values.
    void ReadIntData(std::vector<std::uint32_t> &V)
    {
        V.clear();
        const std::uint32_t n = Long();
        Need(4 * std::uint64_t(n));
        // Reserving only after Need bounds the memory by the bytes really left in the stream,
        // whatever count a damaged file gives.
        V.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            V.push_back(ReadLong(FS));
    }
    void ReadFloatData(std::vector<double> &V)
    {
        V.clear();
        const std::uint32_t n = Long();
        Need((FFloat64 ? 8 : 4) * std::uint64_t(n));
        V.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            V.push_back(FFloat64 ? ReadDouble(FS) : double(ReadSingle(FS)));
    }
    // Steps over the data that follows a record-bearing token.
    void SkipTokenData(std::uint16_t T)
    {
        std::uint64_t n = 0;
        switch (T) {
        case tkName:
        case tkString:
            n = Long();
            break;
        case tkInteger:
            n = 4;
            break;
        case tkGUID:
            n = 16;
            break;
        case tkIntegerList:
            n = 4 * std::uint64_t(Long());
            break;
        case tkFloatList:
            n = (FFloat64 ? 8 : 4) * std::uint64_t(Long());
            break;
        default:
            break;
        }
        Need(n);
        FS.Seek(FS.Position + std::size_t(n));
    }

    void ReadObjectHeader()
    {
        FType = ReadNameData();
        FInstance.clear();
        // The instance name is optional, so the next token is only peeked at: if it is not a name
        // it stays in the stream for the block method, which expects its "{" there.
        if (PeekToken() == tkName) {
            Token();
            FInstance = ReadNameData();
        }
    }

    // Raises the indentation, which exactly one CloseBrace or EndBlock must lower again.
    void OpenBrace()
    {
        if (Token() != tkOpenBrace)
            throw EXFileError("Missing Open Brace");
        ++FIndent;
    }
    void CloseBrace()
    {
        if (Token() != tkCloseBrace)
            throw EXFileError("Syntax Error: } missing");
        --FIndent;
        EmitLine("}");
    }
    // For blocks whose loop has already taken the "}" token to find its end; calling CloseBrace
    // there would demand a second one.
    void EndBlock()
    {
        --FIndent;
        EmitLine("}");
    }
    std::uint32_t SingleInteger()
    {
        if (Token() != tkIntegerList)
            throw EXFileError("Syntax Error: Integer List missing");
        if (Long() > 1)
            throw EXFileError("Syntax Error: Expected Single Integer");
        return Long();
    }
    void IntegerList()
    {
        if (Token() != tkIntegerList)
            throw EXFileError("Syntax Error: Integer List missing");
        ReadIntData(FInts);
    }
    void FloatList()
    {
        if (Token() != tkFloatList)
            throw EXFileError("Syntax Error: Real List missing");
        ReadFloatData(FFloats);
    }
    [[noreturn]] static void NameOrBraceExpected()
    {
        throw EXFileError("Syntax Error: Name or \"}\" expected");
    }

    // ---- blocks

    // Declared count (unused), the vectors as triples, then the faces; written with
    // the numbers as read (the text parser mirrors and rewinds).
    void ConvertVertexList()
    {
        SingleInteger();
        FloatList();
        // The count comes from the values present, and a rest of one or two is dropped: 9 floats
        // give 3 vectors, 10 give 3 as well. With none, only "0;" is written.
        const std::size_t n = FFloats.size() / 3;
        EmitLine(std::to_string(n) + ";");
        std::string line;
        for (std::size_t i = 0; i < n; ++i) {
            line.clear();
            for (int k = 0; k < 3; ++k) {
                AppendFloat6(line, FFloats[3 * i + std::size_t(k)]);
                line += ';';
            }
            line += i + 1 == n ? ';' : ',';
            EmitLine(line);
            FProgress.NotAtEnd(FS);
        }
        IntegerList();
        // The list holds the face count, then for each face its corner count and indices. For 2,
        // 3,0,1,2, 3,0,2,3 the loop starts at p = 1, makes "3;0,1,2", goes on at p = 5 and makes
        // "3;0,2,3". The reference stays valid because nothing refills FInts until the faces are
        // done.
        const std::vector<std::uint32_t> &v = FInts;
        const std::uint32_t declared = v.empty() ? 0 : v[0];
        // A face list that holds fewer faces or indices than it declares is broken.
        const auto tooShort = [] { throw EXFileError("Syntax Error: Integer List too short"); };
        std::vector<std::string> faces;
        std::size_t p = 1;
        for (std::uint32_t f = 0; f < declared; ++f) {
            if (p >= v.size())
                tooShort();
            const std::size_t k = v[p++];
            // p is at most v.size() here, so the subtraction cannot wrap, whereas p + k could with
            // a huge corner count on a 32-bit build.
            if (k > v.size() - p)
                tooShort();
            // A face without corners keeps its empty index list ("0;;"), which the
            // text reader takes.
            line = std::to_string(k) + ";";
            for (std::size_t j = 0; j < k; ++j) {
                if (j)
                    line += ',';
                line += std::to_string(v[p++]);
            }
            faces.push_back(line);
        }
        EmitLine(std::to_string(faces.size()) + ";");
        for (std::size_t f = 0; f < faces.size(); ++f) {
            // Closes the index list with ";" and then separates faces with "," or ends the whole
            // list with a second ";".
            EmitLine(faces[f] + (f + 1 == faces.size() ? ";;" : ";,"));
            FProgress.NotAtEnd(FS);
        }
    }

    void ConvertFrame(int Depth)
    {
        // Convert starts at depth 0, so 200 nested levels (0 to 199) pass and the next one throws
        // before anything of it is written.
        if (Depth >= MaxFrameDepth)
            throw EXFileError("Syntax Error");
        // Written before the children are read, as their headers replace FType and FInstance;
        // EndBlock needs neither.
        HeaderLine();
        OpenBrace();
        for (;;) {
            const std::uint16_t t = Token();
            if (t == tkCloseBrace)
                break;
            if (t != tkName)
                NameOrBraceExpected();
            ReadObjectHeader();
            switch (BlockIDFromName(FType)) {
            case xtFrameTransformMatrix:
                ConvertMatrix();
                break;
            case xtFrame:
                ConvertFrame(Depth + 1);
                break;
            case xtMesh:
                ConvertMesh();
                break;
            default:
                SkipObject();
                break;
            }
        }
        EndBlock();
    }

    void ConvertMatrix()
    {
        // OpenBrace leaves the names alone, so the header can follow it; the header line is then
        // indented with the contents.
        OpenBrace();
        BlankLine();
        HeaderLine();
        // The matrix may be split over several float lists, such as four of 4 values. Each
        // FloatList replaces FFloats, so the values are gathered here until there are at least 16.
        std::vector<double> values;
        while (values.size() < 16) {
            FloatList();
            if (FFloats.empty() && FS.AtEnd())
                throw EXFileError("Syntax Error: Real List missing");
            values.insert(values.end(), FFloats.begin(), FFloats.end());
        }
        std::string line;
        for (const double v : values) {
            AppendFloat6(line, v);
            line += ',';
        }
        EmitLine(line + ";");
        CloseBrace();
    }

    void ConvertMesh()
    {
        HeaderLine();
        OpenBrace();
        ConvertVertexList();
        for (;;) {
            const std::uint16_t t = Token();
            if (t == tkCloseBrace)
                break;
            if (t != tkName)
                NameOrBraceExpected();
            ReadObjectHeader();
            switch (BlockIDFromName(FType)) {
            case xtMeshTextureCoords:
                ConvertTextureCoords();
                break;
            case xtMeshMaterialList:
                ConvertMaterialList();
                break;
            case xtMeshNormals:
                ConvertNormals();
                break;
            case xtMeshVertexColors:
                ConvertVertexColors();
                break;
            default:
                SkipObject();
                break;
            }
        }
        EndBlock();
    }

    void ConvertNormals()
    {
        BlankLine();
        HeaderLine();
        OpenBrace();
        ConvertVertexList();
        CloseBrace();
    }

    void ConvertTextureCoords()
    {
        OpenBrace();
        BlankLine();
        HeaderLine();
        SingleInteger();
        FloatList();
        // The count written is the number of pairs present, so the text stays in step.
        const std::size_t n = FFloats.size() / 2;
        EmitLine(std::to_string(n) + ";");
        for (std::size_t i = 0; i < n; ++i) {
            EmitLine(Float(FFloats[2 * i]) + ";" + Float(FFloats[2 * i + 1]) + ";" +
                     (i + 1 == n ? ";" : ","));
            FProgress.NotAtEnd(FS);
        }
        CloseBrace();
    }

    void ConvertMaterialList()
    {
        BlankLine();
        HeaderLine();
        OpenBrace();
        IntegerList();
        for (const std::uint32_t v : FInts) {
            EmitLine(std::to_string(v) + ";");
            FProgress.NotAtEnd(FS);
        }
        for (;;) {
            const std::uint16_t t = Token();
            if (t == tkCloseBrace)
                break;
            if (t == tkName) {
                ReadObjectHeader();
                if (BlockIDFromName(FType) == xtMaterial)
                    ConvertMaterial();
                else
                    SkipObject();
            } else if (t == tkOpenBrace) {
                // The "{" token is already taken, so the indentation is raised by hand; CloseBrace
                // below reads the matching "}" and lowers it.
                ++FIndent;
                EmitLine("{");
                const std::uint16_t r = Token();
                if (r != tkName && r != tkString)
                    throw EXFileError("Syntax Error: String missing");
                EmitLine(ReadNameData());
                CloseBrace();
            } else
                NameOrBraceExpected();
        }
        EndBlock();
    }

    void ConvertVertexColors()
    {
        OpenBrace();
        BlankLine();
        HeaderLine();
        if (Token() != tkIntegerList)
            throw EXFileError("Syntax Error: Integer List missing");
        // The first integer list carries both the number of colors and the first index, while
        // every later index has a list of its own. That is why the loop reads a list token and
        // count only when i > 0.
        Long(); // the list's count
        const std::uint32_t n = Long();
        EmitLine(std::to_string(n) + ";");
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i > 0) {
                if (Token() != tkIntegerList)
                    throw EXFileError("Syntax Error: Integer List missing");
                Long();
            }
            const std::uint32_t index = Long();
            FloatList();
            // A color is written with exactly four components: missing ones become 0 and extra
            // ones are dropped.
            FFloats.resize(4, 0.0);
            std::string line = std::to_string(index) + "; ";
            for (int k = 0; k < 4; ++k) {
                AppendFloat6(line, FFloats[std::size_t(k)]);
                line += ';';
            }
            line += i + 1 == n ? ';' : ',';
            EmitLine(line);
            FProgress.NotAtEnd(FS);
        }
        CloseBrace();
    }

    void ConvertMaterial()
    {
        OpenBrace();
        BlankLine();
        HeaderLine();
        FloatList();
        if (FFloats.size() != 11)
            throw EXFileError("Error: Insufficient Reals in material");
        // Writes FFloats[From] to FFloats[To], both included, on one line with ";" after each. The
        // ending adds the ";" that closes a group: values(0, 3, ";") gives "a;b;c;d;;", while the
        // single value at 4 ends in just one.
        const auto values = [&](std::size_t From, std::size_t To, const char *End) {
            std::string line;
            for (std::size_t i = From; i <= To; ++i) {
                AppendFloat6(line, FFloats[i]);
                line += ';';
            }
            EmitLine(line + End);
        };
        values(0, 3, ";");
        values(4, 4, "");
        values(5, 7, ";");
        values(8, 10, ";");
        for (;;) {
            const std::uint16_t t = Token();
            if (t == tkCloseBrace)
                break;
            if (t != tkName)
                NameOrBraceExpected();
            ReadObjectHeader();
            if (BlockIDFromName(FType) == xtTextureFilename)
                ConvertTextureFilename();
            else
                SkipObject();
        }
        EndBlock();
    }

    void ConvertTextureFilename()
    {
        OpenBrace();
        HeaderLine();
        if (Token() != tkString)
            throw EXFileError("Syntax Error: String missing");
        EmitLine("\"" + ReadNameData() + "\"");
        if (Token() != tkSemicolon)
            throw EXFileError("Syntax Error: Semicolon missing");
        CloseBrace();
    }

    void ConvertHeader()
    {
        HeaderLine();
        OpenBrace();
        IntegerList();
        for (const std::uint32_t v : FInts)
            EmitLine(std::to_string(v) + ";");
        CloseBrace();
    }

    void ConvertTemplate()
    {
        if (Token() != tkName)
            throw EXFileError("Syntax Error: Name Missing");
        // Written before OpenBrace so that the line keeps the outer indentation.
        EmitLine("template " + ReadNameData() + " {");
        OpenBrace();
        if (Token() != tkGUID)
            throw EXFileError("Syntax Error: GUID Missing");
        std::uint8_t g[16] = {};
        Need(16);
        FS.Read(g, 16);
        char guid[40];
        // The first three groups are stored little-endian, so their bytes are printed in reverse:
        // 78 56 34 12 becomes 12345678. The last eight bytes are printed in stored order. The text
        // takes 38 characters and the terminator, which fits the 40.
        std::snprintf(
            guid, sizeof guid, "<%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X>", g[3],
            g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
        EmitLine(guid);
        static const char *const types[] = {"WORD", "DWORD", "FLOAT", "DOUBLE",
                                            "CHAR", "UCHAR", "SWORD", "SDWORD"};
        static const char punctuation[] = "()[]<>.,;";
        std::string buffer;
        const auto word = [&](const std::string &W) {
            // Puts a space between words but none after an opening bracket, so an array size stays
            // tight: FLOAT, m, [, 4, ], ; becomes "FLOAT m[4];".
            if (!buffer.empty() && buffer.back() != '(' && buffer.back() != '<' && buffer.back() != '[')
                buffer += ' ';
            buffer += W;
        };
        for (;;) {
            FProgress.NotAtEnd(FS);
            const std::uint16_t t = Token();
            if (t == tkCloseBrace)
                break;
            if (t == tkName)
                word(ReadNameData());
            else if (t == tkInteger)
                word(std::to_string(Long())); // an array's fixed size
            else if (t >= tkWord && t <= tkSDWord)
                word(types[t - tkWord]);
            else if (t >= tkOpenParen && t <= tkSemicolon) {
                const char c = punctuation[t - tkOpenParen];
                buffer += c;
                // A "]" ends the line only if the line began with "[", as in "[...]", which has no
                // semicolon. In "FLOAT m[4];" the buffer starts with "F", so the line runs on to
                // the ";".
                if (c == ';' || (c == ']' && buffer[0] == '[')) {
                    EmitLine(buffer);
                    buffer.clear();
                }
            } else
                SkipTokenData(t);
        }
        --FIndent;
        EmitLine("}");
        BlankLine();
    }

    // Everything up to the object's "{", then tokens until its "}"; a file that
    // ends first is cut short.
    void SkipObject()
    {
        while (Token() != tkOpenBrace) {
        }
        // FType and FInstance still name the skipped object, since names inside it are stepped
        // over and not stored.
        EmitLine("//Skipping: " + FType + " " + FInstance);
        int depth = 1;
        while (depth > 0) {
            FProgress.NotAtEnd(FS);
            const std::uint16_t t = Token();
            if (t == tkOpenBrace)
                ++depth;
            else if (t == tkCloseBrace)
                --depth;
            else
                SkipTokenData(t);
        }
    }
};
} // namespace

void BinaryXFileToText(TMemoryStream &Stream, std::string &Text, const TProgressSetting &Setting)
{
    // The text is built apart and moved over only at the end, so Text keeps its old contents if
    // the conversion throws.
    std::string out;
    TByteOrderGuard order(Stream, false); // binary X data is little-endian
    TBinConverter(Stream, out).Convert(Setting);
    Text = std::move(out);
}
