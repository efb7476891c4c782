// Shell links (.lnk files) on Windows, through the shell's own IShellLinkW
// and IPersistFile.
#pragma once

#include <QString>

namespace zef::installer::platform {

// Writes the link file `link` that starts `target`, with the target's folder
// as its working folder. Both are full paths. False when the shell could not
// make or save the link.
bool writeShellLink(const QString& link, const QString& target);

}  // namespace zef::installer::platform
