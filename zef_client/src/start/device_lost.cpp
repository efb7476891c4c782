/*
 * Ends the program with exit code 1 when the graphics device is lost for any reason but Destroyed,
 * after a line on standard error and a fatal report in words for the player.
 */
#include "zef/client/start/device_lost.hpp"

#include <unistd.h>

#include <cstdio>

#include "zef/client/start/entry.hpp"

namespace zef::play {

std::string_view reason_name(DeviceLostReason reason) {
  return reason == DeviceLostReason::Destroyed ? "Destroyed" : "Unknown";
}

std::string device_lost_report(std::string_view message) {
  return "The graphics card stopped working for the game (the graphics driver reported: " +
         std::string(message) +
         ").\n\nThis happens when the graphics card runs out of memory or its driver resets. "
         "Turning off HD textures and other graphics options (F10) asks less of it; updating "
         "the graphics card's driver can help too.";
}

void on_device_lost(DeviceLostReason reason, std::string_view message) {
  if (reason == DeviceLostReason::Destroyed) return;
  const std::string line = "renderer: the graphics device was lost (" +
                           std::string(reason_name(reason)) + "): " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  // If another thread has already claimed the fatal report, this call never returns and the ending
  // is left to that thread.
  report_fatal(device_lost_report(message));
  ::_exit(1);
}

}  // namespace zef::play
