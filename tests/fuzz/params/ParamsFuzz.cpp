// libFuzzer target: any bytes as a parameter file, read as the window and the mesher
// read one. A file that is not a parameter file must be refused with EParamsError;
// anything else (a crash, another exception, a sanitizer report) is a finding.
#include "FractalSettings.h"
#include "ParamsJson.h"
#include "WindowParams.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    static const std::string file = "/tmp/kestrune-params-fuzz-" + std::to_string(getpid()) + ".kestrune";
    if (FILE *f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(Data, 1, Size, f);
        std::fclose(f);
    } else
        return 0;
    try {
        const QJsonObject root = ReadParamsDocument(file);
        TFractalSettings fractal;
        ReadFractalSettings(root, fractal);
        TWindowParams window;
        ReadWindowParams(root, window);
    } catch (const EParamsError &) {
    }
    return 0;
}
