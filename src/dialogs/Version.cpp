/*
 * Looks up the program's version strings by key. The table is built once from build-time macros;
 * TVersionInfo keeps its own table and copies one string per enum value out of it, which the
 * accessors then return.
 */
#include "Version.h"

#include "KestruneBuildInfo.h"

QString VersionKey(TVersionType Type)
{
    // Indexed by the enum value, so a new TVersionType entry needs its key at the same position.
    static const std::array<const char *, VersionTypeCount> Keys{
        "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
        "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};
    return QString::fromLatin1(Keys[std::size_t(Type)]);
}

const TVersionTable &BuildVersionTable()
{
    // LegalTrademarks and Comments have no entry, so those strings stay empty.
    static const TVersionTable Table{
        {QStringLiteral("CompanyName"), QStringLiteral(KESTRUNE_COMPANY_NAME)},
        {QStringLiteral("FileDescription"), QStringLiteral(KESTRUNE_FILE_DESCRIPTION)},
        {QStringLiteral("FileVersion"), QStringLiteral(KESTRUNE_FILE_VERSION)},
        {QStringLiteral("InternalName"), QStringLiteral("kestrune")},
        {QStringLiteral("LegalCopyright"), QStringLiteral(KESTRUNE_LEGAL_COPYRIGHT)},
        {QStringLiteral("OriginalFilename"), QStringLiteral("kestrune")},
        {QStringLiteral("ProductName"), QStringLiteral(KESTRUNE_PRODUCT_NAME)},
        {QStringLiteral("ProductVersion"), QStringLiteral(KESTRUNE_FILE_VERSION)},
    };
    return Table;
}

TVersionInfo::TVersionInfo(TVersionTable Table) : FTable(std::move(Table))
{
    // Called from a constructor, this runs TVersionInfo's own version even when a derived class
    // overrides it.
    ReadVersionInfo();
}

QString TVersionInfo::GetVersionString(TVersionType Index) const
{
    return FStrings[std::size_t(Index)];
}

void TVersionInfo::ReadVersionInfo()
{
    for (int t = 0; t < VersionTypeCount; ++t) {
        const QString key = VersionKey(TVersionType(t));
        // Clearing first keeps a repeated read from leaving old values.
        FStrings[std::size_t(t)].clear();
        for (const auto &[k, v] : FTable)
            if (k == key) {
                FStrings[std::size_t(t)] = v;
                break;
            }
    }
}

QString BuildNumberOf(const QString &FileVersion)
{
    const qsizetype dot = FileVersion.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? FileVersion : FileVersion.mid(dot + 1);
}
