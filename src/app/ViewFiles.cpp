#include "ViewFiles.h"

#include "GLXFileReader.h"
#include "GLXFileWriter.h"

namespace {
class TDrawingOff {
  public:
    explicit TDrawingOff(TGLViewer &View) : FView(View), FWas(View.DrawingEnabled())
    {
        View.SetDrawingEnabled(false);
    }
    ~TDrawingOff() { FView.SetDrawingEnabled(FWas); }
    TDrawingOff(const TDrawingOff &) = delete;
    TDrawingOff &operator=(const TDrawingOff &) = delete;

  private:
    TGLViewer &FView;
    bool FWas;
};
} // namespace

void LoadFromXFile(TGLViewer &View, const std::string &FileName, const TProgressProc &OnProgress, bool Append)
{
    TDrawingOff off(View);
    LoadXFile(FileName, *View.FFrame->FMeshes, OnProgress, Append);
}

void SaveToXFile(TGLViewer &View, const std::string &FileName, const TProgressProc &OnProgress)
{
    SaveXFile(FileName, *View.FFrame->FMeshes, OnProgress);
}
