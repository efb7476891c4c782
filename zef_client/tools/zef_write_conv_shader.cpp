// Build step: writes the upscaler's convolution shader for glslc.
#include <cstdio>
#include <string>

#include "zef/client/hd/esrgan.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zef_write_conv_shader OUTPUT\n", stderr);
    return 2;
  }
  const std::string text = zef::client::hd::esrgan::conv_shader_source();
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, because buffered bytes may fail only then.
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
