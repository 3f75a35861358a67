// Makes the program's eight stroke fonts, in the BGI stroked-font (CHR) format,
// from the Hershey fonts (Debian's hershey-fonts-data, .jhf files).
//
//   kestrune-strokefonts HERSHEY_FOLDER OUTPUT_FOLDER
//
// A .jhf line holds one glyph: a 5-digit number, a 3-digit count of coordinate
// pairs, then pairs of letters, each coordinate being its letter minus 'R'; the
// first pair is the glyph's left and right edge, " R" lifts the pen. Long glyphs
// run on over several lines. Hershey's Y runs down with the baseline at 9; CHR's
// runs up from the baseline, X from the glyph's left edge.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
struct TPoint {
    int X, Y;
    bool PenUp;
};
struct TGlyph {
    int Left = 0, Right = 0;
    std::vector<TPoint> Points;
};

bool ReadJhf(const std::string &File, std::vector<TGlyph> &Glyphs)
{
    std::ifstream in(File);
    if (!in)
        return false;
    std::string all, line;
    while (std::getline(in, line))
        all += line + "\n";
    std::size_t p = 0;
    while (p + 8 <= all.size()) {
        if (all[p] == '\n') {
            ++p;
            continue;
        }
        const int pairs = std::stoi(all.substr(p + 5, 3));
        p += 8;
        std::string data;
        while (int(data.size()) < 2 * pairs && p < all.size()) {
            if (all[p] != '\n')
                data += all[p];
            ++p;
        }
        if (int(data.size()) < 2 * pairs)
            return false;
        TGlyph g;
        g.Left = data[0] - 'R';
        g.Right = data[1] - 'R';
        bool up = true;
        for (int i = 1; i < pairs; ++i) {
            if (data[2 * i] == ' ' && data[2 * i + 1] == 'R') {
                up = true;
                continue;
            }
            g.Points.push_back({data[2 * i] - 'R', data[2 * i + 1] - 'R', up});
            up = false;
        }
        Glyphs.push_back(g);
    }
    return true;
}

void Put16(std::vector<std::uint8_t> &B, int V)
{
    B.push_back(std::uint8_t(V & 0xFF));
    B.push_back(std::uint8_t(V >> 8 & 0xFF));
}
void Stroke(std::vector<std::uint8_t> &B, int Op, int X, int Y)
{
    B.push_back(std::uint8_t((Op >> 1) << 7 | (X & 0x7F)));
    B.push_back(std::uint8_t((Op & 1) << 7 | (Y & 0x7F)));
}

// Glyphs 0..95 of a Hershey ASCII font are the characters 32..127.
std::vector<std::uint8_t> MakeChr(const std::vector<TGlyph> &Glyphs, const std::string &Name,
                                  const std::string &Tag)
{
    constexpr int First = 32, Baseline = 9;
    const int count = int(Glyphs.size());
    std::vector<std::vector<std::uint8_t>> strokes(static_cast<std::size_t>(count));
    std::vector<int> widths(static_cast<std::size_t>(count));
    int top = 0, bottom = 0;
    for (int i = 0; i < count; ++i) {
        const TGlyph &g = Glyphs[std::size_t(i)];
        widths[std::size_t(i)] = std::min(255, std::max(1, g.Right - g.Left));
        for (const TPoint &p : g.Points) {
            const int x = p.X - g.Left, y = Baseline - p.Y;
            if (x < -64 || x > 63 || y < -64 || y > 63)
                continue; // outside what seven bits hold; no Hershey text glyph comes here
            Stroke(strokes[std::size_t(i)], p.PenUp ? 2 : 3, x, y);
            const char c = char(First + i);
            if (c >= 'A' && c <= 'Z')
                top = std::max(top, y);
            if (c == 'g' || c == 'p' || c == 'y' || c == 'q' || c == 'j')
                bottom = std::min(bottom, y);
        }
        Stroke(strokes[std::size_t(i)], 0, 0, 0);
    }
    std::vector<std::uint8_t> b = {'P', 'K', 0x08, 0x08};
    // The acknowledgement of the Hershey data travels in README next to the fonts;
    // the description must leave room for the fixed header fields before offset 128.
    const std::string description =
        "BGI Stroked Font V1.1 - Kestrune " + Name + " (Hershey fonts, see README)";
    b.insert(b.end(), description.begin(), description.end());
    b.push_back(0x1A);
    Put16(b, 0x80);
    b.insert(b.end(), Tag.begin(), Tag.end());
    const std::size_t sizeAt = b.size();
    Put16(b, 0);
    b.push_back(1);
    b.push_back(0);
    b.resize(128, 0);
    b.push_back('+');
    Put16(b, count);
    b.push_back(0);
    b.push_back(First);
    Put16(b, 16 + 3 * count);
    b.push_back(0);
    b.push_back(std::uint8_t(std::int8_t(top)));
    b.push_back(0);
    b.push_back(std::uint8_t(std::int8_t(bottom)));
    b.insert(b.end(), 5, 0);
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        Put16(b, offset);
        offset += int(strokes[std::size_t(i)].size());
    }
    for (int w : widths)
        b.push_back(std::uint8_t(w));
    for (const auto &s : strokes)
        b.insert(b.end(), s.begin(), s.end());
    const int dataSize = int(b.size()) - 0x80;
    b[sizeAt] = std::uint8_t(dataSize & 0xFF);
    b[sizeAt + 1] = std::uint8_t(dataSize >> 8 & 0xFF);
    return b;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrune-strokefonts HERSHEY_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    // The eight fonts by index, their Hershey sources and four-letter tags.
    const struct {
        const char *File, *Name, *Source, *Tag;
    } fonts[] = {
        {"ROMAN", "Roman", "rowmans", "ROMN"},           {"ROMANB", "Roman Bold", "rowmant", "ROMB"},
        {"ROMANI", "Roman Italic", "timesi", "ROMI"},    {"SANS", "Sans-Serif", "futural", "SANS"},
        {"SANSB", "Sans-Serif Bold", "futuram", "SANB"}, {"SMALL", "Small", "rowmand", "SMAL"},
        {"SCRIPT", "Script", "scripts", "SCRI"},         {"GOTHIC", "Gothic", "gothiceng", "GOTH"},
    };
    for (const auto &f : fonts) {
        std::vector<TGlyph> glyphs;
        const std::string in = std::string(argv[1]) + "/" + f.Source + ".jhf";
        if (!ReadJhf(in, glyphs) || glyphs.size() != 96) {
            std::fprintf(stderr, "kestrune-strokefonts: %s is not a 96-glyph Hershey font\n", in.c_str());
            return 1;
        }
        const std::vector<std::uint8_t> chr = MakeChr(glyphs, f.Name, f.Tag);
        const std::string out = std::string(argv[2]) + "/" + f.File + ".CHR";
        std::ofstream o(out, std::ios::binary);
        o.write(reinterpret_cast<const char *>(chr.data()), std::streamsize(chr.size()));
        if (!o) {
            std::fprintf(stderr, "kestrune-strokefonts: cannot write %s\n", out.c_str());
            return 1;
        }
    }
    return 0;
}
