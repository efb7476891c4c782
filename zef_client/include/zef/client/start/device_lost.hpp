// The report of a lost graphics device: the renderer cannot go on, so the
// player is told what happened and what helps, and the program ends with
// exit code 1. A device the program released itself is no loss to report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zef::play {

enum class DeviceLostReason : std::uint8_t { Unknown = 0, Destroyed = 1 };

std::string_view reason_name(DeviceLostReason reason);

// The report text for the driver's message.
std::string device_lost_report(std::string_view message);

// The device-lost callback: returns for Destroyed; otherwise writes
// "renderer: the graphics device was lost (<reason>): <message>" on standard
// error, makes the fatal report and ends the process with exit code 1.
void on_device_lost(DeviceLostReason reason, std::string_view message);

}  // namespace zef::play
