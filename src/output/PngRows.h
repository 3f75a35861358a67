#pragma once
// PNG pictures coded row by row, for pictures large enough that their coding takes
// seconds: the caller is told how far it is and may stop it between rows.
#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

// Asked between blocks of rows with the rows coded so far and all of them; false stops
// the coding (EncodePngRows throws EOperationCancelled).
using TRowProgress = std::function<bool(int Done, int Rows)>;

// Picture as an 8-bit RGB PNG (no alpha, default compression), top row first. Throws
// std::runtime_error when the coder fails or the memory for the file cannot be had.
std::vector<std::uint8_t> EncodePngRows(const QImage &Picture, const TRowProgress &Progress = {});
