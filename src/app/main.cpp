#include <cstdio>

int main()
{
    std::puts("VLViewer: the core libraries are built; the viewer window is not yet part of this build.");
    return 0;
}
