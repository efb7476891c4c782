// The check tool's upscaler on the HD texture network: each batch is
// prepared (hd::prep), upscaled on the GPU (hd::esrgan) and assembled.
#pragma once

#include "zef/client/hd/esrgan.hpp"
#include "zef/client/hd/hd_check.hpp"

namespace zef::play {

MakeUpscaler esrgan_upscaler(client::hd::esrgan::UpscalerOptions options = {});

}  // namespace zef::play
