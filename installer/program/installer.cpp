/*
 * Hands the arguments to `runInstaller` and returns its exit code.
 */
#include "zef/installer/command_line.hpp"

int main(int argc, char** argv) { return zef::installer::runInstaller(argc, argv); }
