/*
 * Turns parameter files into checked JSON objects and back, and reads single values out of them.
 * ReadParamsDocument vets the file from its type and size down to its format version and returns
 * the root object. The value readers then take an object, the place it has in the file and a key,
 * and either store a fitting value or end in Refuse, which throws with the dotted path of the key.
 * SaveParamsDocument and the functions that make JSON write the same forms, so what they write can
 * be read back.
 */
#include "ParamsJson.h"

#include "AtomicSave.h"
#include "StreamIO.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <filesystem>
#include <system_error>

const char *const ParamsFormatName = "kestrune-parameters";

namespace {
// The path goes through PrintableExcerpt before it enters the message. Being noreturn, this lets
// callers go on as if their check had passed.
[[noreturn]] void Refuse(const QString &Path, const std::string &What)
{
    throw EParamsError(PrintableExcerpt(Path.toStdString()) + ": " + What);
}

// A number that fits no control: not finite (cannot come from JSON, but from a
// caller) or beyond Limit.
double CheckedNumber(const QJsonValue &V, const QString &Path, double Limit, bool Whole)
{
    if (!V.isDouble())
        Refuse(Path, Whole ? "not a whole number" : "not a number");
    const double d = V.toDouble();
    if (!std::isfinite(d) || std::fabs(d) > Limit)
        Refuse(Path, "the number is too large");
    if (Whole && d != std::floor(d))
        Refuse(Path, "not a whole number");
    return d;
}

// 2^31 - 1, so a double that passes converts exactly to a 64-bit integer, and the clamping can
// follow in integers. It also bounds counts that are stored in 64 bits.
constexpr double IntLimit = 2147483647.0;
} // namespace

QJsonObject ReadParamsDocument(const std::string &FileName)
{
    const std::string name = Quoted(FileName);
    std::error_code ec;
    // Follows symbolic links, so a link to a regular file is accepted. A missing file may show up
    // in ec or in the status, hence both tests.
    const auto status = std::filesystem::status(FileName, ec);
    if (ec || !std::filesystem::exists(status))
        throw EParamsError("Cannot open file " + name + ". No such file");
    // Must come before the open: a directory has no content to parse, and opening a pipe could
    // block until somebody writes to it.
    if (!std::filesystem::is_regular_file(status))
        throw EParamsError(name + " is not a parameter file: not a regular file");
    const auto size = std::filesystem::file_size(FileName, ec);
    if (ec)
        throw EParamsError("Cannot open file " + name + ". " + ec.message());
    if (size > std::uintmax_t(MaxParamsFileSize))
        throw EParamsError(name + " is not a parameter file: " + std::to_string(size) +
                           " bytes, more than a parameter file holds");
    QFile file(QString::fromStdString(FileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EParamsError("Cannot open file " + name + ". " + file.errorString().toStdString());
    // Reading stays bounded even if the file grows after its size was taken.
    const QByteArray data = file.read(MaxParamsFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw EParamsError("Cannot read file " + name + ". " + file.errorString().toStdString());
    if (data.isEmpty())
        throw EParamsError(name + " is not a parameter file: it is empty");
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parse);
    if (parse.error != QJsonParseError::NoError) {
        // Shows the first 24 bytes at most, in printable form, so that a user who picked an image
        // or a program can recognise the mistake.
        const std::string begins = PrintableExcerpt(data.left(24).toStdString());
        throw EParamsError(name + " is not a parameter file (it begins \"" + begins + "\"): " +
                           parse.errorString().toStdString() + " at byte " + std::to_string(parse.offset));
    }
    if (!doc.isObject())
        throw EParamsError(name + " is not a parameter file: it holds no JSON object");
    const QJsonObject root = doc.object();
    // A missing key or a value that is no string gives an empty string here and is refused like a
    // wrong name.
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(ParamsFormatName))
        throw EParamsError(name + " is not a parameter file: its \"format\" is not \"" + ParamsFormatName +
                           "\"");
    const QJsonValue version = root.value(QStringLiteral("version"));
    // Versions 0, 1.5 and "2" as a string all count as no version; 3 passes this test and is
    // refused below as too new.
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) || version.toDouble() < 1)
        throw EParamsError(name + " is not a parameter file: it has no format version");
    if (version.toDouble() > ParamsFormatVersion) {
        // The bound of 1e9 keeps the cast in range, since converting a double beyond the 64-bit
        // range is undefined behaviour.
        const double v = version.toDouble();
        throw EParamsError(name + " was written by a newer Kestrune (format version " +
                           (v < 1e9 ? std::to_string(std::int64_t(v)) : std::string("beyond 1e9")) +
                           "; this one reads up to " + std::to_string(ParamsFormatVersion) + ")");
    }
    return root;
}

void SaveParamsDocument(const std::string &FileName, QJsonObject Root)
{
    // Insert replaces a key that is already there, so a "format" or "version" set by the caller
    // gives way to the current ones. Root is taken by value, which leaves the caller's object
    // alone.
    Root.insert(QStringLiteral("format"), QLatin1String(ParamsFormatName));
    Root.insert(QStringLiteral("version"), ParamsFormatVersion);
    const QByteArray data = QJsonDocument(Root).toJson(QJsonDocument::Indented);
    SaveFileAtomically(FileName, data.constData(), std::size_t(data.size()));
}

QString ParamsPath(const QString &Where, const QString &Key)
{
    return Where.isEmpty() ? Key : Where + '.' + Key;
}

// Only a missing key gives the empty object, from which the value readers then find nothing and
// keep their values. A JSON null is a present value of the wrong type and is refused.
QJsonObject ReadSection(const QJsonObject &Object, const QString &Where, const QString &Key)
{
    const QJsonValue v = Object.value(Key);
    if (v.isUndefined())
        return {};
    if (!v.isObject())
        Refuse(ParamsPath(Where, Key), "not an object");
    return v.toObject();
}

// The elements are not checked here, and a missing array looks the same to the caller as an empty
// one.
QJsonArray ReadArray(const QJsonObject &Object, const QString &Where, const QString &Key)
{
    const QJsonValue v = Object.value(Key);
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        Refuse(ParamsPath(Where, Key), "not an array");
    return v.toArray();
}

void ReadBool(const QJsonObject &Object, const QString &Where, const QString &Key, bool &Value)
{
    const QJsonValue v = Object.value(Key);
    if (v.isUndefined())
        return;
    if (!v.isBool())
        Refuse(ParamsPath(Where, Key), "not true or false");
    Value = v.toBool();
}

// Refusing comes before clamping: with a range of 1..10, 50 becomes 10, while 2.5 or 3e9 throws
// and leaves Value alone.
void ReadInt(const QJsonObject &Object, const QString &Where, const QString &Key, std::int64_t Min,
             std::int64_t Max, std::int64_t &Value)
{
    const QJsonValue v = Object.value(Key);
    if (v.isUndefined())
        return;
    const double d = CheckedNumber(v, ParamsPath(Where, Key), IntLimit, true);
    Value = std::clamp(std::int64_t(d), Min, Max);
}

void ReadInt(const QJsonObject &Object, const QString &Where, const QString &Key, std::int64_t Min,
             std::int64_t Max, std::int32_t &Value)
{
    std::int64_t v = Value;
    // Narrowing the range to 32 bits keeps the cast below lossless. With the key missing, v still
    // holds the old value and is written back unchanged.
    ReadInt(Object, Where, Key, std::max<std::int64_t>(Min, INT32_MIN),
            std::min<std::int64_t>(Max, INT32_MAX), v);
    Value = std::int32_t(v);
}

void ReadReal(const QJsonObject &Object, const QString &Where, const QString &Key, double Min, double Max,
              double &Value)
{
    const QJsonValue v = Object.value(Key);
    if (v.isUndefined())
        return;
    // A value of 5 in a range of 0..1 becomes 1, but 1e13 is refused however wide the range is.
    Value = std::clamp(CheckedNumber(v, ParamsPath(Where, Key), MaxParamsReal, false), Min, Max);
}

// N may be at most 16, the size of the buffer; elements past that are not read or stored.
void ReadDoubles(const QJsonObject &Object, const QString &Where, const QString &Key, double Min, double Max,
                 double *Values, int N)
{
    const QJsonValue v = Object.value(Key);
    if (v.isUndefined())
        return;
    const QString path = ParamsPath(Where, Key);
    if (!v.isArray() || v.toArray().size() != N)
        Refuse(path, "not an array of " + std::to_string(N) + " numbers");
    const QJsonArray a = v.toArray();
    // Collected first and copied afterwards, so a bad third element does not leave the first two
    // already changed in Values.
    double read[16];
    for (int i = 0; i < N && i < 16; ++i)
        read[i] = std::clamp(CheckedNumber(a.at(i), path, MaxParamsReal, false), Min, Max);
    for (int i = 0; i < N && i < 16; ++i)
        Values[i] = read[i];
}

void ReadFloats(const QJsonObject &Object, const QString &Where, const QString &Key, double Min, double Max,
                float *Values, int N)
{
    // Filled with the present values because ReadDoubles leaves the buffer alone when the key is
    // missing. Going from float to double and back loses nothing.
    double read[16];
    for (int i = 0; i < N && i < 16; ++i)
        read[i] = Values[i];
    ReadDoubles(Object, Where, Key, Min, Max, read, N);
    for (int i = 0; i < N && i < 16; ++i)
        Values[i] = float(read[i]);
}

void ReadVector(const QJsonObject &Object, const QString &Where, const QString &Key, T3DVector &Value)
{
    double v[3] = {Value.X, Value.Y, Value.Z};
    ReadDoubles(Object, Where, Key, -MaxParamsReal, MaxParamsReal, v, 3);
    Value = {v[0], v[1], v[2]};
}

void ReadColor(const QJsonObject &Object, const QString &Where, const QString &Key, TColor &Value)
{
    const QJsonValue v = Object.value(Key);
    if (v.isUndefined())
        return;
    const QString s = v.toString();
    bool ok = v.isString() && s.size() == 7 && s[0] == '#';
    const unsigned rgb = ok ? s.mid(1).toUInt(&ok, 16) : 0;
    // toUInt alone is too lenient: it takes a prefix such as in "#0x12ab", so each of the six
    // characters must itself be a hex digit.
    for (int i = 1; ok && i < 7; ++i)
        ok = std::isxdigit((unsigned char)s[i].toLatin1());
    if (!ok)
        Refuse(ParamsPath(Where, Key), "not a colour #rrggbb");
    // Stored as red in the low byte.
    Value = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// The position in Names is the stored value, so their order must match the numbering the caller
// uses. Upper and lower case count as different.
void ReadChoice(const QJsonObject &Object, const QString &Where, const QString &Key,
                std::initializer_list<const char *> Names, int &Value)
{
    const QJsonValue v = Object.value(Key);
    if (v.isUndefined())
        return;
    int i = 0;
    for (const char *n : Names) {
        if (v.isString() && v.toString() == QLatin1String(n)) {
            Value = i;
            return;
        }
        ++i;
    }
    std::string list;
    for (const char *n : Names)
        list += (list.empty() ? "" : ", ") + std::string(n);
    Refuse(ParamsPath(Where, Key), "not one of " + list);
}

QJsonArray VectorJson(const T3DVector &V)
{
    return QJsonArray{V.X, V.Y, V.Z};
}

// Widening to double is exact, so ReadFloats gets the same float back if it lies within the range
// asked for.
QJsonArray FloatsJson(const float *Values, int N)
{
    QJsonArray a;
    for (int i = 0; i < N; ++i)
        a.append(double(Values[i]));
    return a;
}

QJsonArray DoublesJson(const double *Values, int N)
{
    QJsonArray a;
    for (int i = 0; i < N; ++i)
        a.append(Values[i]);
    return a;
}

QString ColorJson(TColor C)
{
    // Swaps red and blue back, the reverse of ReadColor: 0x0080FF becomes "#ff8000". Bits above
    // the low 24 are dropped.
    const unsigned rgb = (C & 0xFF) << 16 | (C & 0xFF00) | (C >> 16 & 0xFF);
    // Padding to six digits matters for colours without red: 0xFF0000 gives "#0000ff", where "#ff"
    // would be refused on reading.
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

void RefuseParamsFile(const std::string &FileName, const EParamsError &E)
{
    throw EParamsError(Quoted(FileName) + " is not a parameter file: " + E.what());
}
