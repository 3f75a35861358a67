/*
 * Writes the entries one by one into a new archive on disk with minizip, then hands back the bytes
 * of that file.
 */
#include "ZipFixture.h"

#include "TestKit.h"

#include <minizip/zip.h>

std::string ZipOf(const std::vector<std::pair<std::string, std::string>> &Entries)
{
    static int archives = 0;
    const std::string file = testkit::TempDir() + "/archive" + std::to_string(++archives) + ".zip";
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    for (const auto &[name, text] : Entries) {
        zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, text.size() >= 0xFFFFFFFF);
        zipWriteInFileInZip(zip, text.data(), unsigned(text.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory, so the file must be closed before it is read back.
    zipClose(zip, nullptr);
    return testkit::ReadFile(file);
}
