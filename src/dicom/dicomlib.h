#pragma once
// The library object brought up before the application starts. On Windows it
// started sockets and the graphics library; here Qt needs neither, so it only
// keeps its place in the start-up and shut-down order.
#include <cstdint>

class CDicomLib {
public:
    CDicomLib();
    virtual ~CDicomLib();

    uintptr_t m_nGraphicsToken = 0;   // stands for the graphics start-up token; always 0 here
};

extern CDicomLib theDicomLib;
