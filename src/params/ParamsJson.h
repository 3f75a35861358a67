#pragma once
// Parameter files (.kestrune): JSON objects with a format name and version, read and
// written through Qt's JSON classes. Reading checks everything before anything is
// used: a file that is no parameter file is refused with one message, and a caller
// that reads all its values into structures first changes nothing on a failure.
//
// The value readers below leave a value as it was when its key is missing (the
// caller starts from the start values), ignore keys they do not ask for, clamp a
// number outside the range a control takes into it, and refuse a value of the wrong
// type or a number no control could take (not whole where a count is asked, or
// beyond +-2^31 for counts and +-1e12 for reals) with EParamsError.
#include "Vectors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

class EParamsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "kestrune-parameters", the value of the root's "format" key.
extern const char *const ParamsFormatName;
// The newest format this program reads and the one it writes.
constexpr int ParamsFormatVersion = 2;
// No parameter file comes near this; a larger file is refused unread.
constexpr std::int64_t MaxParamsFileSize = 1 << 20;
// The largest magnitude a real value may have.
constexpr double MaxParamsReal = 1e12;

// Reads FileName whole and checks that it is a parameter file this program reads:
// a regular file of at most MaxParamsFileSize bytes holding one JSON object whose
// "format" is ParamsFormatName and whose "version" is 1..ParamsFormatVersion.
// Throws EParamsError naming the file (printably) otherwise.
QJsonObject ReadParamsDocument(const std::string &FileName);
// Root with the format name and version added, written as indented JSON through the
// atomic save (ESaveError when it cannot be written; the old file stays whole).
void SaveParamsDocument(const std::string &FileName, QJsonObject Root);

// A place in the file for messages: "mandelbulb" and "grid" give "mandelbulb.grid".
QString ParamsPath(const QString &Where, const QString &Key);

// The object under Key, or an empty object when it is missing.
QJsonObject ReadSection(const QJsonObject &Object, const QString &Where, const QString &Key);
// The array under Key, or an empty array when it is missing.
QJsonArray ReadArray(const QJsonObject &Object, const QString &Where, const QString &Key);

void ReadBool(const QJsonObject &Object, const QString &Where, const QString &Key, bool &Value);
void ReadInt(const QJsonObject &Object, const QString &Where, const QString &Key, std::int64_t Min,
             std::int64_t Max, std::int32_t &Value);
void ReadInt(const QJsonObject &Object, const QString &Where, const QString &Key, std::int64_t Min,
             std::int64_t Max, std::int64_t &Value);
void ReadReal(const QJsonObject &Object, const QString &Where, const QString &Key, double Min, double Max,
              double &Value);
// [x, y, z]
void ReadVector(const QJsonObject &Object, const QString &Where, const QString &Key, T3DVector &Value);
// N numbers in Min..Max, as an array of exactly N.
void ReadFloats(const QJsonObject &Object, const QString &Where, const QString &Key, double Min, double Max,
                float *Values, int N);
void ReadDoubles(const QJsonObject &Object, const QString &Where, const QString &Key, double Min, double Max,
                 double *Values, int N);
// "#rrggbb"
void ReadColor(const QJsonObject &Object, const QString &Where, const QString &Key, TColor &Value);
// One of Names; Value becomes its index.
void ReadChoice(const QJsonObject &Object, const QString &Where, const QString &Key,
                std::initializer_list<const char *> Names, int &Value);

// The writers' side of the same forms.
QJsonArray VectorJson(const T3DVector &V);
QJsonArray FloatsJson(const float *Values, int N);
QJsonArray DoublesJson(const double *Values, int N);
QString ColorJson(TColor C);

// Throws E's message as the refusal of FileName: "NAME" is not a parameter file: ...
[[noreturn]] void RefuseParamsFile(const std::string &FileName, const EParamsError &E);
