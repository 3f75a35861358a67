/*
 * Holds the settings of the fixed-function lights and issues them to the current context, one GL
 * light per array slot. Applying an enabled light leaves the modelview at identity, so the scene's
 * own transform has to be loaded afterwards.
 */
#include "GLLights.h"

#include "OpenGL15.h"

void TGLLightSource::Reset()
{
    FAmbientColor = {0, 0, 0, 1};
    FDiffuseColor = {1, 1, 1, 1};
    FSpecularColor = {1, 1, 1, 1};
    FSpotCutoff = 15;
    FLightPosition = {8, 8, 16, 1};
    FSpotDirection = {0, 0, -1};
    FDirection = {0, 0, 1, 0};
    FLightType = ltPoint;
    // Attenuation of 1, 0, 0 divides by 1 at any distance, so the light does not fade.
    FConstantAttenuation = 1;
    FLinearAttenuation = 0;
    FQuadraticAttenuation = 0;
}

void TGLLightSource::Apply()
{
    if (!FEnabled) {
        GL::glDisable(FLightID);
        return;
    }
    GL::glEnable(FLightID);
    GL::glMatrixMode(GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glLightfv(FLightID, GL_AMBIENT, FAmbientColor.data());
    GL::glLightfv(FLightID, GL_DIFFUSE, FDiffuseColor.data());
    GL::glLightfv(FLightID, GL_SPECULAR, FSpecularColor.data());
    GL::glLightf(FLightID, GL_CONSTANT_ATTENUATION, FConstantAttenuation);
    GL::glLightf(FLightID, GL_LINEAR_ATTENUATION, FLinearAttenuation);
    GL::glLightf(FLightID, GL_QUADRATIC_ATTENUATION, FQuadraticAttenuation);
    switch (FLightType) {
    case ltPoint:
        // A cutoff of 180 is GL's special value for a light that shines in all directions; it also
        // undoes an earlier spot setting.
        GL::glLightf(FLightID, GL_SPOT_CUTOFF, 180);
        FLightPosition.W = 1;
        GL::glLightfv(FLightID, GL_POSITION, FLightPosition.data());
        break;
    case ltSpot:
        GL::glLightf(FLightID, GL_SPOT_CUTOFF, FSpotCutoff);
        GL::glLightfv(FLightID, GL_SPOT_DIRECTION, &FSpotDirection.X);
        GL::glLightfv(FLightID, GL_POSITION, FLightPosition.data());
        break;
    case ltDirectional:
        GL::glLightf(FLightID, GL_SPOT_CUTOFF, 180);
        // W = 0 makes GL treat the vector as a direction towards a light at infinity.
        FDirection.W = 0;
        GL::glLightfv(FLightID, GL_POSITION, FDirection.data());
        break;
    }
}

TGLLightArray::TGLLightArray()
{
    for (std::size_t i = 0; i < FSources.size(); ++i) {
        FSources[i] = std::make_unique<TGLLightSource>();
        // GL numbers its light constants consecutively, so slot 3 is GL_LIGHT3.
        FSources[i]->FLightID = GLenum(GL_LIGHT0 + i);
    }
}

void TGLLightArray::ApplyAll()
{
    for (auto &s : FSources)
        s->Apply();
}

void TGLLightArray::ResetAll()
{
    for (auto &s : FSources)
        s->Reset();
}
