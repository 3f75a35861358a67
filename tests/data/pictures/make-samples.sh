#!/usr/bin/env bash
# Makes the sample pictures the picture tests read, with the peers themselves
# (ImageMagick, libtiff tools, netpbm). Run once at development time; the results
# are committed. Every picture is 13 x 7 pixels (an odd width on purpose) drawn from
# one seeded source.
set -euo pipefail
cd "$(dirname "$0")"
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT
src=source.png
convert -seed 7 -size 13x7 plasma:fractal -alpha off -depth 8 "$src"
convert "$src" -colors 16 "$t/16.png"
convert "$src" -colors 4 "$t/4.png"

# TIFF
convert "$src" -type TrueColor -define tiff:predictor=1 -compress lzw tiff-rgb-lzw.tif
tiffcp -B -c packbits tiff-rgb-lzw.tif tiff-rgb-packbits-be.tif
tiffcp -c none -r 2 tiff-rgb-lzw.tif tiff-rgb-strips.tif
tiffcp -c lzw:2 -r 3 tiff-rgb-lzw.tif tiff-rgb-predictor.tif
convert "$t/16.png" ppm:- | pnmtotiff -indexbits=4 -none > tiff-palette4.tif
convert "$src" -colors 100 -type palette -compress lzw tiff-palette8.tif
convert "$src" -colorspace gray -depth 16 -compress none "$t/grey16.tif"
tiffcp -B "$t/grey16.tif" tiff-grey16-be.tif
convert "$src" -colorspace gray -depth 8 pgm:- | pnmtotiff -miniswhite -none > tiff-grey8-miniswhite.tif
convert "$src" -colorspace gray -depth 4 -compress none tiff-grey4.tif
convert "$src" -monochrome pbm:- | pnmtotiff -packbits > tiff-bilevel.tif
convert "$src" \( "$src" -colorspace gray \) -alpha off -compose copy-opacity -composite -compress lzw tiff-rgba.tif
# CMYK pixels with known ink bytes: (0,0,0,0) (255,0,0,0) (0,128,0,64) (10,20,30,240)
printf '\x00\x00\x00\x00\xff\x00\x00\x00\x00\x80\x00\x40\x0a\x14\x1e\xf0' > "$t/cmyk.raw"
convert -size 4x1 -depth 8 "cmyk:$t/cmyk.raw" -compress none tiff-cmyk.tif

# PCX
convert "$src" -type TrueColor pcx-rgb24.pcx
convert "$src" -colors 100 -type palette pcx-palette8.pcx
convert "$src" -monochrome pbm:- | ppmtopcx > pcx-bilevel.pcx
convert "$src" -colors 4 -depth 8 ppm:- | ppmtopcx -packed > pcx-packed2.pcx
convert "$t/16.png" ppm:- | ppmtopcx -planes 4 > pcx-planes4.pcx
convert "$src" -colors 8 ppm:- | ppmtopcx -planes 3 > pcx-planes3.pcx

# IFF
convert "$t/16.png" ppm:- | ppmtoilbm > ilbm-16.lbm
convert "$src" ppm:- | ppmtoilbm -24force > ilbm-24.lbm
convert "$t/4.png" ppm:- | ppmtoilbm -nocompress > ilbm-4-raw.lbm

# TGA
convert "$src" -type TrueColor -compress none tga-rgb24.tga
convert "$src" -type TrueColor -compress rle tga-rgb24-rle.tga
convert "$src" -colors 16 -type palette -compress none tga-mapped.tga
convert "$src" -colors 16 -type palette -compress rle tga-mapped-rle.tga
convert "$src" -colorspace gray -compress none tga-grey.tga
convert "$src" -colorspace gray -compress rle tga-grey-rle.tga
convert tiff-rgba.tif -compress none tga-rgba32.tga
convert "$src" -type TrueColor -orient TopLeft -compress none tga-rgb24-topdown.tga
