/*
 * Passes the arguments to theApp and returns its exit code.
 */
#include "app/varlodicomapp.h"

int main(int argc, char** argv)
{
    return theApp.Run(argc, argv);
}
