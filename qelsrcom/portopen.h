// How the library opens a port by name: the serial platform layer, or in the test variant a
// function a test installs.
#pragma once

#include "Platform/serial/serialport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qelsrcom {

using PortOpener = std::unique_ptr<zk::serial::Port> (*)(const char* name, bool readWrite,
                                                         uint32_t* error);

// Opens NAME for exclusive access (READ_WRITE false: the line status only). Null with *ERROR.
std::unique_ptr<zk::serial::Port> OpenPortByName(const std::string& name, bool readWrite,
                                                 uint32_t* error);
// Replaces the way ports are opened by name (null: the platform layer's).
void SetPortOpener(PortOpener opener);

} // namespace qelsrcom
