/*
 * Hands the command line to runProgram() and returns its exit status.
 */
#include "Program.h"

int main(int argc, char **argv) {
    return hunde::runProgram(argc, argv);
}
