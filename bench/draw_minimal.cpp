// The yardstick of the draw benchmark: the least a fixed-function program does to show
// a lit, coloured surface with client vertex arrays. One X window with a GLX context,
// one point light, colour material, back faces culled, and every frame one
// glDrawArrays of the whole surface from memory (floats, bytes for colours).
//
//   draw_minimal TRIANGLES [SECONDS [PICTURE.ppm]]
// prints: triangles, frames, seconds, frames per second and triangles per second.
#include "DrawBenchMesh.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Builds the torus into three parallel arrays, times repeated full draws of it and prints one line
// of figures. The window is mapped and the context made current before any GL call, and the arrays
// are complete before GL gets their addresses, since each frame reads them again. Bad arguments
// return 2, a failed X or GL setup returns 1.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_minimal TRIANGLES [SECONDS]\n");
        return 2;
    }
    const std::int64_t asked = std::atoll(argv[1]);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    // Text that atoll cannot read gives 0 and is refused here. The upper limit keeps the corner
    // count, about 300 million, within the GLsizei that glDrawArrays takes.
    if (asked <= 0 || asked > 100000000) {
        std::fprintf(stderr, "draw_minimal: triangles must be 1 .. 100000000\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "draw_minimal: no X display\n");
        return 1;
    }
    // GLX_RGBA and GLX_DOUBLEBUFFER stand alone; each size is followed by its minimum, and None
    // ends the list.
    int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                   8,        GLX_DEPTH_SIZE,   16,           None};
    XVisualInfo *vi = glXChooseVisual(dpy, DefaultScreen(dpy), attrs);
    if (!vi) {
        std::fprintf(stderr, "draw_minimal: no RGBA visual with depth\n");
        return 1;
    }
    const Window root = RootWindow(dpy, vi->screen);
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
    // Without this mask no MapNotify would arrive and the loop below would wait for ever.
    swa.event_mask = StructureNotifyMask;
    const Window win = XCreateWindow(dpy, root, 0, 0, drawbench::ViewWidth, drawbench::ViewHeight, 0,
                                     vi->depth, InputOutput, vi->visual, CWColormap | CWEventMask, &swa);
    XMapWindow(dpy, win);
    for (XEvent e;;) {
        XNextEvent(dpy, &e);
        if (e.type == MapNotify)
            break;
    }
    GLXContext ctx = glXCreateContext(dpy, vi, nullptr, True);
    if (!ctx || !glXMakeCurrent(dpy, win, ctx)) {
        std::fprintf(stderr, "draw_minimal: no GL context\n");
        return 1;
    }

    int U, V;
    // The grid only comes close to the request: 1000 gives V = 14 and U = 36, so 1008 triangles
    // and 6048 corners. The rates use the real count.
    drawbench::GridFor(asked, U, V);
    std::vector<float> pos, nrm;
    std::vector<unsigned char> col;
    const std::size_t corners = std::size_t(6) * U * V;
    pos.reserve(3 * corners);
    nrm.reserve(3 * corners);
    col.reserve(4 * corners);
    drawbench::ForEachTriangle(U, V, [&](const drawbench::TCorner(&t)[3]) {
        for (const drawbench::TCorner &c : t) {
            for (int k = 0; k < 3; ++k) {
                pos.push_back(float(c.P[k]));
                nrm.push_back(float(c.N[k]));
            }
            // Lowest byte first gives red, green, blue: 0x3050E0 becomes 224, 80, 48.
            col.push_back(c.Rgb & 0xFF);
            col.push_back(c.Rgb >> 8 & 0xFF);
            col.push_back(c.Rgb >> 16 & 0xFF);
            col.push_back(255);
        }
    });
    const std::int64_t triangles = std::int64_t(corners / 3);

    glViewport(0, 0, drawbench::ViewWidth, drawbench::ViewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // At distance 1 the view is 0.8 wide, so at the torus's distance of 10 it is 8 units over 800
    // pixels, 100 pixels per unit.
    const double w = drawbench::ViewWidth / 1000.0, h = drawbench::ViewHeight / 1000.0;
    glFrustum(-w / 2, w / 2, -h / 2, h / 2, 1.0, 100000.0);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat light[4] = {8, 8, 16, 1}, specular[4] = {0.5f, 0.5f, 0.5f, 1};
    // GL transforms a light's position by the modelview matrix current at the call, so the
    // identity fixes the light relative to the camera.
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10);
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 0.1f}; // the view's scene ambient
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Only ambient and diffuse follow the colour array; specular keeps the value set above.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // GL keeps just these addresses, so the vectors must not grow or be destroyed while frames are
    // drawn.
    glVertexPointer(3, GL_FLOAT, 0, pos.data());
    glNormalPointer(GL_FLOAT, 0, nrm.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, col.data());

    const auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glTranslated(0, 0, -10);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(3 * triangles));
        // Waits until the drawing is done, so the clock measures finished frames and not merely
        // queued commands.
        glFinish();
    };
    using clock = std::chrono::steady_clock;
    const auto f0 = clock::now();
    frame();
    const double first = std::chrono::duration<double>(clock::now() - f0).count();
    int frames = 0;
    const auto t0 = clock::now();
    double spent = 0;
    // At least three frames run however slow they are: at 0.9 s each with 2 s asked, three frames
    // take 2.7 s, and the rate divides by that real time.
    while (frames < 3 || spent < seconds) {
        frame();
        ++frames;
        spent = std::chrono::duration<double>(clock::now() - t0).count();
    }
    if (argc > 3) {
        // The last frame, for a person to compare with the view's.
        std::vector<unsigned char> rgb(std::size_t(3) * drawbench::ViewWidth * drawbench::ViewHeight);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // No frame swaps the buffers, so the last picture is still in the back one.
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, drawbench::ViewWidth, drawbench::ViewHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        if (FILE *f = std::fopen(argv[3], "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", drawbench::ViewWidth, drawbench::ViewHeight);
            // GL returns the bottom row first, while a PPM starts at the top.
            for (int y = drawbench::ViewHeight - 1; y >= 0; --y)
                std::fwrite(rgb.data() + std::size_t(3) * drawbench::ViewWidth * y, 1,
                            3 * drawbench::ViewWidth, f);
            std::fclose(f);
        }
    }
    // RunMinimal in draw_bench reads this line with sscanf and needs all six values, so names and
    // order must match there.
    std::printf("minimal triangles=%lld frames=%d seconds=%.3f first=%.3f fps=%.3f tps=%.0f\n",
                (long long)triangles, frames, spent, first, frames / spent,
                frames * double(triangles) / spent);
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, ctx);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    return 0;
}
