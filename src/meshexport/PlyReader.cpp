/*
 * Parses a PLY file held in memory, as text or as binary of either byte order, into flat arrays of
 * positions, colours and face corners. ReadPly turns the header into a list of elements and their
 * properties, checks the counts against the size of the body, then walks the body in exactly the
 * header's order, because nothing in the data itself marks where an item begins. TValues is the
 * cursor of that walk: each value must be taken from it, wanted or not, or those after it would be
 * read from the wrong place. Malformed data ends in std::runtime_error and a mesh beyond the
 * limits in EPlyTooLarge.
 */
#include "PlyReader.h"

#include "DigitGrouping.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
enum class TType { I8, U8, I16, U16, I32, U32, F32, F64 };

// One column of an element. A list holds in each item a count of type CountType and then that many
// values of Type.
struct TProperty {
    std::string Name;
    TType Type = TType::F32;
    bool List = false;
    TType CountType = TType::U8; // of a list
};

// Count items, each with its properties in the order the header gives them, which is also their
// order in the body.
struct TElement {
    std::string Name;
    std::uint64_t Count = 0;
    std::vector<TProperty> Properties;
};

[[noreturn]] void Fail(const std::string &Why)
{
    throw std::runtime_error("the file is malformed: " + Why);
}

// Takes both spellings of a type, "uchar" as well as "uint8". Type is left alone when the name is
// unknown.
bool TypeOf(std::string_view Name, TType &Type)
{
    static const struct {
        const char *Name;
        TType Type;
    } names[] = {
        {"char", TType::I8},   {"int8", TType::I8},     {"uchar", TType::U8},   {"uint8", TType::U8},
        {"short", TType::I16}, {"int16", TType::I16},   {"ushort", TType::U16}, {"uint16", TType::U16},
        {"int", TType::I32},   {"int32", TType::I32},   {"uint", TType::U32},   {"uint32", TType::U32},
        {"float", TType::F32}, {"float32", TType::F32}, {"double", TType::F64}, {"float64", TType::F64}};
    for (const auto &n : names)
        if (Name == n.Name) {
            Type = n.Type;
            return true;
        }
    return false;
}

std::size_t SizeOf(TType T)
{
    switch (T) {
    case TType::I8:
    case TType::U8:
        return 1;
    case TType::I16:
    case TType::U16:
        return 2;
    case TType::I32:
    case TType::U32:
    case TType::F32:
        return 4;
    case TType::F64:
        return 8;
    }
    return 1;
}

// List counts must be of such a type, and text values of such a type must be whole numbers.
bool Integral(TType T)
{
    return T != TType::F32 && T != TType::F64;
}

// The largest value of an integral type, what a colour channel of it is divided by.
double FullScale(TType T)
{
    switch (T) {
    case TType::I8:
        return 127;
    case TType::U8:
        return 255;
    case TType::I16:
        return 32767;
    case TType::U16:
        return 65535;
    case TType::I32:
        return 2147483647.0;
    case TType::U32:
        return 4294967295.0;
    default:
        // Colours given as floats are taken as fractions already, so they are divided by 1; a
        // uchar of 255 and a float of 1.0 both come out as 1.
        return 1;
    }
}

// A value as a float: beyond the floats' range it is infinite (and refused later).
float ToFloat(double V)
{
    // The range is tested first because converting a double outside it to float is undefined. NaN
    // fails both comparisons and stays NaN.
    constexpr double Largest = std::numeric_limits<float>::max();
    return V > Largest    ? std::numeric_limits<float>::infinity()
           : V < -Largest ? -std::numeric_limits<float>::infinity()
                          : float(V);
}

std::vector<std::string_view> Words(std::string_view Line)
{
    // The words are views into Line and are not copied, so they hold only as long as the file's
    // data does. '\r' counts as a separator, which lets headers with Windows line ends through.
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < Line.size()) {
        at = Line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos)
            break;
        // The last word has no separator after it; npos is then cut down to the line's length.
        const std::size_t end = std::min(Line.find_first_of(" \t\r", at), Line.size());
        words.push_back(Line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The values of the body, one at a time, in the file's encoding.
class TValues {
  public:
    enum TFormat { Ascii, Little, Big };
    TValues(std::string_view Body, TFormat Format) : FBody(Body), FFormat(Format) {}

    double Next(TType T) { return FFormat == Ascii ? NextText(T) : NextBinary(T); }
    std::size_t Pos() const { return FAt; }

  private:
    double NextText(TType T)
    {
        // Line ends are skipped like blanks, so the values of one item may be spread over several
        // lines.
        while (FAt < FBody.size() &&
               (FBody[FAt] == ' ' || FBody[FAt] == '\t' || FBody[FAt] == '\r' || FBody[FAt] == '\n'))
            ++FAt;
        if (FAt >= FBody.size())
            Fail("it is cut short");
        const char *first = FBody.data() + FAt;
        std::size_t end = FAt;
        while (end < FBody.size() && FBody[end] != ' ' && FBody[end] != '\t' && FBody[end] != '\r' &&
               FBody[end] != '\n')
            ++end;
        const char *last = FBody.data() + end;
        FAt = end;
        double v = 0;
        // from_chars does not depend on the locale's decimal point. The test of ptr below refuses
        // text with something left over, such as "12abc".
        const auto [ptr, error] = std::from_chars(first, last, v);
        if (error != std::errc() || ptr != last) {
            if (error == std::errc::result_out_of_range)
                return std::numeric_limits<double>::infinity();
            Fail("a value is not a number");
        }
        // "3.0" passes as a whole number and "3.5" does not. from_chars also reads "inf" and
        // "nan", hence the test for a finite value.
        if (Integral(T) && (!std::isfinite(v) || v != std::floor(v)))
            Fail("a whole number is not one");
        return v;
    }
    template <class TValue> TValue Take()
    {
        TValue v;
        // Copied byte by byte because a value in the body may start at an address its type is not
        // aligned to. NextBinary has checked that enough bytes are left.
        std::memcpy(&v, FBody.data() + FAt, sizeof v);
        FAt += sizeof v;
        return v;
    }
    template <class TValue, class TUnsigned> double TakeOrdered()
    {
        auto bits = Take<TUnsigned>();
        // True when the order of the file and that of the machine differ: big on little, or little
        // on big. The bytes are swapped as an unsigned number and only then copied into the real
        // type, so that no float ever holds a scrambled pattern.
        if ((FFormat == Big) == (std::endian::native == std::endian::little))
            bits = Swapped(bits);
        TValue v;
        std::memcpy(&v, &bits, sizeof v);
        return double(v);
    }
    template <class TUnsigned> static TUnsigned Swapped(TUnsigned V)
    {
        TUnsigned out = 0;
        // Takes the lowest byte off V and pushes it into out from below: 0x1234 gives 0x34, then
        // 0x3412.
        for (std::size_t i = 0; i < sizeof V; ++i, V >>= 8)
            out = TUnsigned(out << 8 | (V & 0xFF));
        return out;
    }
    double NextBinary(TType T)
    {
        // FAt moves only after this test, so it stays within the body and the subtraction cannot
        // wrap below zero.
        if (FBody.size() - FAt < SizeOf(T))
            Fail("it is cut short");
        switch (T) {
        case TType::I8:
            return Take<std::int8_t>();
        case TType::U8:
            return Take<std::uint8_t>();
        case TType::I16:
            return TakeOrdered<std::int16_t, std::uint16_t>();
        case TType::U16:
            return TakeOrdered<std::uint16_t, std::uint16_t>();
        case TType::I32:
            return TakeOrdered<std::int32_t, std::uint32_t>();
        case TType::U32:
            return TakeOrdered<std::uint32_t, std::uint32_t>();
        case TType::F32:
            return TakeOrdered<float, std::uint32_t>();
        case TType::F64:
            return TakeOrdered<double, std::uint64_t>();
        }
        return 0;
    }

    std::string_view FBody;
    TFormat FFormat;
    std::size_t FAt = 0;
};
} // namespace

TPlyMesh ReadPly(std::string_view Data, std::int64_t MaxTriangles, std::int64_t MaxVertices,
                 const TProgressProc &OnProgress, const TCancelCheck &OnCancel)
{
    // The header, line by line, up to "end_header".
    std::vector<TElement> elements;
    TValues::TFormat format = TValues::Ascii;
    bool haveFormat = false, ended = false;
    std::size_t at = 0;
    for (int line = 0; at < Data.size() && !ended; ++line) {
        std::size_t end = Data.find('\n', at);
        // The last line may lack its line end.
        if (end == std::string_view::npos)
            end = Data.size();
        const std::vector<std::string_view> w = Words(Data.substr(at, end - at));
        // Steps over the line end, but not past the data. After "end_header" this is the first
        // byte of the body, which must be exact for a binary file.
        at = std::min(end + 1, Data.size());
        if (line == 0) {
            if (w.size() != 1 || w[0] != "ply")
                throw std::runtime_error(
                    "the file is malformed: no PLY file (it does not start with \"ply\")");
            continue;
        }
        if (w.empty() || w[0] == "comment" || w[0] == "obj_info")
            continue;
        if (w[0] == "end_header") {
            ended = true;
        } else if (w[0] == "format" && w.size() >= 2) {
            if (w[1] == "ascii")
                format = TValues::Ascii;
            else if (w[1] == "binary_little_endian")
                format = TValues::Little;
            else if (w[1] == "binary_big_endian")
                format = TValues::Big;
            else
                Fail("an unknown format");
            haveFormat = true;
        } else if (w[0] == "element" && w.size() == 3) {
            TElement e;
            e.Name = std::string(w[1]);
            // Count is unsigned, so "-1" is refused here; "12x" is refused because ptr stops
            // before the end of the word.
            const auto [ptr, error] = std::from_chars(w[2].data(), w[2].data() + w[2].size(), e.Count);
            if (error != std::errc() || ptr != w[2].data() + w[2].size())
                Fail("an element's count is not a number");
            elements.push_back(std::move(e));
        } else if (w[0] == "property" && !elements.empty()) {
            TProperty p;
            if (w.size() == 5 && w[1] == "list") {
                p.List = true;
                if (!TypeOf(w[2], p.CountType) || !Integral(p.CountType) || !TypeOf(w[3], p.Type))
                    Fail("a list property of an unknown type");
                p.Name = std::string(w[4]);
            } else if (w.size() == 3 && TypeOf(w[1], p.Type)) {
                p.Name = std::string(w[2]);
            } else
                Fail("a property of an unknown type");
            // A property belongs to the element line last read, which is why one that comes before
            // the first element is refused.
            elements.back().Properties.push_back(std::move(p));
        } else if (w[0] == "ply" || w[0] == "format" || w[0] == "element" || w[0] == "property")
            Fail("its header has a line it does not know");
        // Any other line is free text some exporters write (as the other readers of
        // PLY files take it): a comment.
    }
    if (!ended)
        Fail("its header has no end (end_header)");
    if (!haveFormat)
        Fail("its header names no format");

    // Every item takes at least a byte per value (a separator in text, the value's
    // size in binary): the counts are checked against the data before room is made.
    const std::string_view body = Data.substr(at);
    std::uint64_t least = 0, items = 0;
    // A ceiling for the sums below: two numbers of at most this size still add up within 64 bits,
    // however large the counts in the header are.
    constexpr std::uint64_t Huge = std::uint64_t(1) << 62;
    for (const TElement &e : elements) {
        // Such items would take no bytes, so no size of body could contradict their count.
        if (e.Count > 0 && e.Properties.empty())
            Fail("an element has no properties");
        std::uint64_t bytes = 0;
        // Text needs a digit and a separator per value. A list counts with its count alone, since
        // it may be empty.
        for (const TProperty &p : e.Properties)
            bytes += format == TValues::Ascii ? 2 : SizeOf(p.List ? p.CountType : p.Type);
        // The count is capped before it is multiplied, so the product cannot overflow. A thousand
        // binary vertices of three floats need 1000 * 12 = 12000 bytes.
        least = std::min(Huge, least + std::min(Huge / std::max<std::uint64_t>(bytes, 1), e.Count) * bytes);
        items = std::min(Huge, items + e.Count);
    }
    // For instance "0 0 1" without a line end holds three values in 5 bytes, while the estimate
    // asks for 6.
    if (least > body.size() + 1) // the last value of a text file may end without a separator
        Fail("its header counts " + WithThousands((long long)items) + " items, more than the " +
             WithThousands((long long)body.size()) + " bytes after it hold");

    TPlyMesh out;
    TValues values(body, format);
    const std::uint64_t every = std::max<std::uint64_t>(1, items / 100);
    std::uint64_t done = 0;
    for (const TElement &e : elements) {
        const bool vertex = e.Name == "vertex", face = e.Name == "face";
        // The place of each wanted property among the element's properties, -1 while it has not
        // been found.
        int x = -1, y = -1, z = -1, r = -1, g = -1, b = -1, corners = -1;
        for (int i = 0; i < int(e.Properties.size()); ++i) {
            const TProperty &p = e.Properties[std::size_t(i)];
            if (vertex && !p.List) {
                const std::string &n = p.Name;
                // corners stands in here for "none of these", since a vertex has no use for it.
                // The test below compares addresses, so a property of another name changes
                // nothing.
                int &slot = n == "x"                               ? x
                            : n == "y"                             ? y
                            : n == "z"                             ? z
                            : n == "red" || n == "diffuse_red"     ? r
                            : n == "green" || n == "diffuse_green" ? g
                            : n == "blue" || n == "diffuse_blue"   ? b
                                                                   : corners;
                if (&slot != &corners)
                    slot = i;
            } else if (face && p.List && (p.Name == "vertex_indices" || p.Name == "vertex_index"))
                corners = i;
        }
        if (vertex) {
            // The corners of the faces count into a single list of vertices; a second one would
            // leave their numbers without a clear meaning.
            if (!out.Positions.empty())
                Fail("it has two vertex elements");
            if (x < 0 || y < 0 || z < 0)
                Fail("its vertices have no x, y and z");
            // Tested before the room is reserved.
            if (e.Count > std::uint64_t(MaxVertices))
                throw EPlyTooLarge("the mesh is too large: more than " + WithThousands(MaxVertices) +
                                   " vertices");
            out.Positions.reserve(std::size_t(e.Count) * 3);
            if (r >= 0 && g >= 0 && b >= 0)
                out.Colours.reserve(std::size_t(e.Count) * 3);
        }
        // Colours need all three channels. With only one or two of them Colours stays empty, and
        // the corners become white later.
        const bool colours = vertex && r >= 0 && g >= 0 && b >= 0;
        // Slots 0..2 hold the position and 3..5 the colour. The array is reused from item to item;
        // x, y and z are known to be present, so each vertex overwrites them.
        float v[6] = {};
        for (std::uint64_t item = 0; item < e.Count; ++item) {
            for (int i = 0; i < int(e.Properties.size()); ++i) {
                const TProperty &p = e.Properties[std::size_t(i)];
                if (!p.List) {
                    const double value = values.Next(p.Type);
                    if (vertex) {
                        const int slot = i == x   ? 0
                                         : i == y ? 1
                                         : i == z ? 2
                                         : i == r ? 3
                                         : i == g ? 4
                                         : i == b ? 5
                                                  : -1;
                        // A colour is scaled by its own type: a uchar of 51 gives 51 / 255 = 0.2,
                        // and a ushort is divided by 65535.
                        if (slot >= 3)
                            v[slot] = ToFloat(value / FullScale(p.Type));
                        else if (slot >= 0)
                            v[slot] = ToFloat(value);
                    }
                    continue;
                }
                const double count = values.Next(p.CountType);
                // The count may be of a signed type; a negative one must not reach the cast to
                // unsigned below.
                if (count < 0)
                    Fail("a list has fewer than no values");
                // Each value takes at least a byte (a digit, or its size): a count is
                // checked against the bytes left before it becomes a number of items.
                const double left = double(body.size() - values.Pos()) /
                                    double(format == TValues::Ascii ? 1 : SizeOf(p.Type));
                if (count > left)
                    Fail("it is cut short");
                const auto n = std::uint64_t(count);
                if (face && i == corners) {
                    // A face of fewer than three corners gives no triangle. Its indices are still
                    // read, to move the cursor on, but neither its size nor its corners are kept,
                    // so Sizes and Corners stay in step.
                    if (n >= 3) {
                        // A fan over n corners has n - 2 triangles: a quad adds 2. The limit is
                        // tested before the corners of the face are stored.
                        out.Triangles += std::int64_t(n - 2);
                        if (out.Triangles > MaxTriangles)
                            throw EPlyTooLarge("the mesh is too large: more than " +
                                               WithThousands(MaxTriangles) + " triangles");
                        out.Sizes.push_back(std::uint32_t(n));
                    }
                    for (std::uint64_t k = 0; k < n; ++k) {
                        // One face may hold most of the file: the cancel check is asked within it too.
                        if ((k + 1) % (1u << 20) == 0 && OnCancel && OnCancel())
                            throw EOperationCancelled();
                        const double index = values.Next(p.Type);
                        // The range is tested while the index is still a double, because casting
                        // one outside 32 bits is undefined. Whether the vertex exists is not yet
                        // known: the faces may come before the vertices.
                        if (index < 0 || index > 4294967295.0)
                            Fail("a face refers to a missing vertex");
                        if (n >= 3)
                            out.Corners.push_back(std::uint32_t(index));
                    }
                } else
                    for (std::uint64_t k = 0; k < n; ++k)
                        values.Next(p.Type);
            }
            if (vertex) {
                out.Positions.insert(out.Positions.end(), v, v + 3);
                if (colours)
                    out.Colours.insert(out.Colours.end(), v + 3, v + 6);
            }
            // Items of each element count here, vertices and faces alike, while the percentage
            // comes from the bytes read, as faces may differ in length.
            if (++done % every == 0) {
                if (OnCancel && OnCancel())
                    throw EOperationCancelled();
                if (OnProgress)
                    OnProgress(int(100 * values.Pos() / std::max<std::size_t>(1, body.size())));
            }
        }
    }
    // Now that the whole body is read, the number of vertices is final and the corners can be held
    // against it. CopyPly relies on this when it reads the positions. With no vertex element the
    // number is 0, so the first corner kept is refused.
    const auto vertices = std::uint64_t(out.VertexCount());
    for (std::uint32_t c : out.Corners)
        if (c >= vertices)
            Fail("a face refers to a missing vertex");
    if (OnProgress)
        OnProgress(100);
    return out;
}
