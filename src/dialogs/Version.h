#pragma once
// The program's version strings. They are fixed when the build is configured (CMake
// writes them from the project's version) and read back here by key, the way a
// version resource is read: a key the table lacks leaves its string empty.
#include <QString>
#include <array>
#include <utility>
#include <vector>

enum TVersionType {
    vtCompanyName,
    vtFileDescription,
    vtFileVersion,
    vtInternalName,
    vtLegalCopyright,
    vtLegalTradeMark,
    vtOriginalFileName,
    vtProductName,
    vtProductVersion,
    vtComments
};
constexpr int VersionTypeCount = vtComments + 1;

// Key and value pairs of a version table.
using TVersionTable = std::vector<std::pair<QString, QString>>;

// The key under which each string is stored: "CompanyName", "FileDescription",
// "FileVersion", "InternalName", "LegalCopyright", "LegalTrademarks",
// "OriginalFilename", "ProductName", "ProductVersion", "Comments".
QString VersionKey(TVersionType Type);
// This build's table.
const TVersionTable &BuildVersionTable();

class TVersionInfo {
  public:
    // Reads Table (this build's by default); an empty table leaves every string empty.
    explicit TVersionInfo(TVersionTable Table = BuildVersionTable());
    virtual ~TVersionInfo() = default;

    virtual QString GetVersionString(TVersionType Index) const;
    // Fills the ten strings from the table, each by its key.
    virtual void ReadVersionInfo();

    QString CompanyName() const { return GetVersionString(vtCompanyName); }
    QString FileDescription() const { return GetVersionString(vtFileDescription); }
    QString FileVersion() const { return GetVersionString(vtFileVersion); }
    QString InternalName() const { return GetVersionString(vtInternalName); }
    QString LegalCopyright() const { return GetVersionString(vtLegalCopyright); }
    QString LegalTradeMark() const { return GetVersionString(vtLegalTradeMark); }
    QString OriginalFileName() const { return GetVersionString(vtOriginalFileName); }
    QString ProductName() const { return GetVersionString(vtProductName); }
    QString ProductVersion() const { return GetVersionString(vtProductVersion); }
    QString Comments() const { return GetVersionString(vtComments); }

  private:
    TVersionTable FTable;
    std::array<QString, VersionTypeCount> FStrings;
};

// The build number of a file version: the text after its last '.', the whole text
// when there is no dot, empty for an empty version.
QString BuildNumberOf(const QString &FileVersion);
