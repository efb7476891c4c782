/*
 * Builds a shell link in memory through COM and saves it to disk. `writeShellLink` starts COM for
 * the thread, sets the target and its folder on an IShellLinkW, then asks the same object for
 * IPersistFile to save it. A failed step returns false, and the scope objects release what was
 * taken so far.
 */
#include "platform/shell_link.hpp"

#include <QDir>
#include <QFileInfo>

#include <objbase.h>
#include <shobjidl.h>

namespace zef::installer::platform {

namespace {

// Apartment COM for this thread while the object lives; a thread that has
// COM already (the GUI thread of a QApplication) keeps it as it is.
class ComScope {
 public:
  ComScope() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // S_FALSE (COM already started in this mode) also counts as success and needs its own
    // CoUninitialize. RPC_E_CHANGED_MODE took nothing, so there is nothing to undo.
    ownsInit = SUCCEEDED(hr);
    usable = ownsInit || hr == RPC_E_CHANGED_MODE;
  }
  ~ComScope() {
    if (ownsInit) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  bool usable = false;

 private:
  bool ownsInit = false;
};

// Releases one interface pointer.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (ptr != nullptr) ptr->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* operator->() const { return ptr; }
  // For an empty reference: a pointer already held would be overwritten without a Release.
  void** out() { return reinterpret_cast<void**>(&ptr); }

 private:
  T* ptr = nullptr;
};

// The result points into `text`, so the QString must outlive its use.
const wchar_t* wide(const QString& text) { return reinterpret_cast<const wchar_t*>(text.utf16()); }

}  // namespace

bool writeShellLink(const QString& link, const QString& target) {
  // Declared first so that it is destroyed last: both interface pointers must be released before
  // CoUninitialize.
  const ComScope com;
  if (!com.usable) return false;
  ComRef<IShellLinkW> shellLink;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              shellLink.out()))) {
    return false;
  }
  const QString nativeTarget = QDir::toNativeSeparators(target);
  const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
  if (FAILED(shellLink->SetPath(wide(nativeTarget))) ||
      FAILED(shellLink->SetWorkingDirectory(wide(folder)))) {
    return false;
  }
  ComRef<IPersistFile> file;
  if (FAILED(shellLink->QueryInterface(IID_IPersistFile, file.out()))) return false;
  const QString nativeLink = QDir::toNativeSeparators(link);
  return SUCCEEDED(file->Save(wide(nativeLink), TRUE));
}

}  // namespace zef::installer::platform
