#pragma once
// GeoTIFF data a TIFF file may carry beside its picture: the key directory, the
// model pixel scale, tie points and the double and ASCII parameters the keys refer
// to. The TIFF reader fills it when asked and the writer stores it when asked;
// nothing else in the program uses it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TGeoKey {
    std::uint16_t KeyID = 0;
    std::uint16_t TIFFTagLocation = 0;
    std::uint16_t Count = 0;
    std::uint16_t ValueOffset = 0;
};

struct TGeoTiffData {
    static constexpr std::size_t MaxItems = 20; // keys, tie points and doubles each

    std::uint16_t Version = 1;
    std::uint16_t Revision = 1;
    std::uint16_t MinorRevision = 0;
    std::vector<TGeoKey> Keys;                    // at most MaxItems
    std::array<double, 3> PixelScale{};           // tag 33550
    std::vector<std::array<double, 6>> TiePoints; // tag 33922, at most MaxItems
    std::vector<double> DoubleParams;             // tag 34736, at most MaxItems
    std::string AsciiParams;                      // tag 34737, without its final zero
};

// Tag numbers of the five GeoTIFF entries.
enum : std::uint16_t {
    tagModelPixelScale = 33550,
    tagModelTiePoint = 33922,
    tagGeoKeyDirectory = 34735,
    tagGeoDoubleParams = 34736,
    tagGeoAsciiParams = 34737,
};
