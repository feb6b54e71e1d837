// Child process of UIDGenerator.UniqueAcrossProcesses: prints the UIDs one process makes, one
// "UID <uid>" a line. With an argument it first waits for that second of time(), so that two
// children started together make their first UIDs in the same second.
#include "dicom/uidgen.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc > 1) {
        const std::time_t start = static_cast<std::time_t>(std::strtoll(argv[1], nullptr, 10));
        while (std::time(nullptr) < start) usleep(1000);
    }
    char uid[kUIDBufferSize];
    for (int i = 0; i < 2000; ++i) {
        GenerateUID(uid);
        std::printf("UID %s\n", uid);
    }
    return 0;
}
