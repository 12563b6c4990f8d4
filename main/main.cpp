/*
 * Enters the program through run() and passes its result on as exit status.
 */
#include "main/program_main.h"

int main()
{
    return velka::program::run();
}
