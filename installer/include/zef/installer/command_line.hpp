// The installer's entry: without options the wizard; `--list-discs` prints
// the drives that hold a disc; `--batch` probes a source and installs it
// without pages, one output line per event. Exit codes: 0 installed, listed
// or the wizard closed; 1 the installation or its shortcuts failed; 2 the
// source is not the supported disc, or `--batch` lacks `--source` or `--dest`.
#pragma once

namespace zef::installer {

int runInstaller(int argc, char** argv);

}  // namespace zef::installer
